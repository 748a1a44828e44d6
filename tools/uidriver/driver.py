"""Drives the real fablemoor program as a person would.

A Session owns everything one scenario needs: a virtual X display (Xvfb,
1280x1024, no window manager), the story service stand-in on the port the
program was built for, a loop-mounted story box, and the program itself. The
scenario clicks canvas points and types text through xdotool, and reads the
outcome from the screen (screenshots, pixel probes, OCR) and from the box.
Nothing looks inside the program.

Run inside tools/in-private-mounts.sh: the box and its label link then live
in a mount namespace of their own.

The parts live beside this module (base, frames, services, atspi); every
name of theirs is also a name of this module, so a scenario needs only
"driver".
"""

import contextlib
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from . import base
from .atspi import SYSTEM_PYTHON, AtSpi  # noqa: F401
from .base import (CANVAS_H, CANVAS_W, PATIENCE, POLL, SCREEN_H, SCREEN_W,  # noqa: F401
                   SOURCE_DIR, TOOLS, Failure, configure, log, wait_for)
from .frames import (Frame, Texts, blend, decode_png, hex_colour, near,  # noqa: F401
                     normalise, similar)
from .services import Box, StandIn, md5_of  # noqa: F401


def __getattr__(name):
    # The service settings change with configure(): always base's values.
    if name in ("PORT", "ORIGIN", "TLS_DIR"):
        return getattr(base, name)
    raise AttributeError(name)


# ---------------------------------------------------------------- X display

class Display:
    def __init__(self, workdir):
        self.workdir = workdir
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             "%dx%dx24" % (SCREEN_W, SCREEN_H), "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, "xvfb.log"), "wb"))
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as r:
            while not number.endswith(b"\n"):
                b = r.read(1)
                if not b:
                    break
                number += b
        if not number.strip():
            raise Failure("Xvfb did not start (see xvfb.log)")
        self.name = ":" + number.decode().strip()
        # A session of its own: programs of scenarios run side by side never
        # find each other's single-copy socket. In the private /tmp of
        # tools/in-private-mounts.sh, short enough for a socket's path.
        runtime = tempfile.mkdtemp(prefix="runtime-", dir="/tmp")
        self.env = dict(os.environ, DISPLAY=self.name, XDG_RUNTIME_DIR=runtime)
        log("X display", self.name)

    def run(self, *args, check=True, capture=True):
        res = subprocess.run(list(args), env=self.env, check=False,
                             stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
        if check and res.returncode != 0:
            raise Failure("%s failed: %s" % (" ".join(args), res.stderr.decode(errors="replace")))
        return res.stdout

    def grab(self):
        return Frame.from_ppm(self.run("import", "-display", self.name, "-window", "root",
                                       "-depth", "8", "ppm:-"))

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.env["XDG_RUNTIME_DIR"], ignore_errors=True)


def send_window_close(display_name, window):
    """Asks the window to close, as a window manager does when its close
    button is pressed (a WM_DELETE_WINDOW client message)."""
    from Xlib import X, display as xdisplay, error as xerror, protocol
    try:
        dpy = xdisplay.Display(display_name)
    except (xerror.DisplayError, OSError) as e:
        raise Failure("cannot open display %s: %s" % (display_name, e))
    try:
        target = dpy.create_resource_object("window", window)
        message = protocol.event.ClientMessage(
            window=target, client_type=dpy.intern_atom("WM_PROTOCOLS"),
            data=(32, [dpy.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(message, event_mask=X.NoEventMask)
        # A round trip: the server has taken the request before the
        # connection goes.
        dpy.sync()
    finally:
        dpy.close()


# ---------------------------------------------------------------- program

class Program:
    def __init__(self, binary, display, workdir, name):
        self.binary, self.display = binary, display
        self.log_path = os.path.join(workdir, "%s.program.log" % name)
        self.proc = None
        self.window = None
        self.origin = None
        self.closing_time = None

    def start(self):
        env = dict(self.display.env)
        env["QT_QPA_PLATFORM"] = "xcb"
        self.proc = subprocess.Popen([self.binary], env=env, stdin=subprocess.DEVNULL,
                                     stdout=open(self.log_path, "wb"), stderr=subprocess.STDOUT)
        log("program started, pid", self.proc.pid)

        def window():
            self.check_alive()
            out = self.display.run("xdotool", "search", "--onlyvisible", "--pid",
                                   str(self.proc.pid), check=False)
            ids = out.split()
            return ids[0].decode() if ids else None

        self.window = wait_for("the program's window", window)
        geometry = self.display.run("xdotool", "getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in geometry.decode().split())
        self.origin = (int(values["X"]), int(values["Y"]))
        self.size = (int(values["WIDTH"]), int(values["HEIGHT"]))
        log("window", self.window, "at", self.origin, "size", self.size)

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def check_alive(self):
        if self.proc is not None and self.proc.poll() is not None:
            raise Failure("the program ended unexpectedly with %s:\n%s"
                          % (self.proc.returncode, self.output()[-4000:]))

    def output(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def close(self, timeout=60):
        """Closes the window as a user does and returns the exit code; the
        seconds from the close to the end of the process are kept in
        closing_time."""
        if not self.alive():
            return self.proc.returncode if self.proc else None
        closed = time.monotonic()
        send_window_close(self.display.name, int(self.window))
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the program did not end within %d s of closing its window" % timeout)
        self.closing_time = time.monotonic() - closed
        log("program ended with", code, "%.2f s after its window was closed" % self.closing_time)
        return code

    def kill(self):
        if self.alive():
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()


SANITIZER_ERRORS = ("ERROR: AddressSanitizer", "runtime error:", "ThreadSanitizer",
                    "SUMMARY: UndefinedBehaviorSanitizer")
LEAK_REPORT = "ERROR: LeakSanitizer"


def mapped_size(binary):
    """How far the binary's loaded segments reach from its base address (the
    end of its last PT_LOAD segment), read from its ELF header; None when it
    cannot be read."""
    try:
        with open(binary, "rb") as f:
            header = f.read(64)
            if header[:4] != b"\x7fELF" or header[4] != 2 or header[5] != 1:
                return None  # not a 64-bit little-endian ELF file
            phoff = struct.unpack_from("<Q", header, 0x20)[0]
            phentsize, phnum = struct.unpack_from("<HH", header, 0x36)
            f.seek(phoff)
            table = f.read(phentsize * phnum)
    except OSError:
        return None
    end = 0
    for i in range(phnum):
        p_type, _, _, vaddr, _, _, memsz = struct.unpack_from("<IIQQQQQ", table, i * phentsize)
        if p_type == 1:  # PT_LOAD
            end = max(end, vaddr + memsz)
    return end or None


def frame_is_ours(frame, binary, size):
    """Whether a frame of a sanitizer's stack is the program's own code: it
    names one of our sources, or an address inside the binary. An address
    past the binary's end that the report still puts in it belongs to a
    library unloaded before the report (Mesa's software OpenGL driver under
    Xvfb), which the report can only place by the nearest module it knows."""
    if SOURCE_DIR + os.sep in frame:
        return True
    if binary not in frame:
        return False
    offset = re.search(re.escape(binary) + r"\+0x([0-9a-f]+)\)", frame)
    return not (offset and size and int(offset.group(1), 16) >= size)


def leaks_of_our_own(report, binary):
    """The blocks of a leak report whose allocation passes through the
    program's own code (its binary or its sources). Under Xvfb, Mesa's
    software OpenGL driver leaks a little at exit and is unloaded before the
    report names it; such blocks do not count."""
    blocks = re.split(r"\n(?=(?:Direct|Indirect) leak of )", report)
    size = mapped_size(binary)
    ours = []
    for block in blocks[1:]:
        frames = [l for l in block.splitlines() if re.match(r"\s+#\d+ ", l)]
        if any(frame_is_ours(f, binary, size) for f in frames):
            ours.append(block.split("\n\n")[0])
    return ours


def judged_exit(code, out, binary):
    """The exit code of a program whose output is out, as the tests judge
    it: a sanitizer's error fails the test, and the leak checker's exit code
    counts as a clean end when its report holds no block of our own code."""
    errors = [m for m in SANITIZER_ERRORS if m in out]
    if errors:
        raise Failure("sanitizer reports (%s):\n%s" % (", ".join(errors), out[-8000:]))
    if LEAK_REPORT in out:
        ours = leaks_of_our_own(out, binary)
        if ours:
            raise Failure("the program leaks:\n%s" % "\n\n".join(ours)[-8000:])
        log("leak report without the program's own code")
        if code == 1:  # the leak checker's exit code
            code = 0
    return code


# ---------------------------------------------------------------- session

class Session:
    """One scenario: display, stand-in, box and program, torn down in reverse."""

    def __init__(self, name, binary, build_dir):
        self.name = name
        self.binary = binary
        self.build_dir = build_dir
        self.shots_dir = os.path.join(build_dir, "e2e-screens")
        self.state_dir = os.path.join(build_dir, "e2e-state")
        self.workdir = os.path.join(self.state_dir, name)
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        os.makedirs(self.shots_dir, exist_ok=True)
        for old in os.listdir(self.shots_dir):
            if old.startswith(name + "-"):
                os.remove(os.path.join(self.shots_dir, old))
        self.texts = Texts()
        self.display = None
        self.standin = StandIn(os.path.join(self.state_dir, "standin-data"), self.workdir,
                               base.TLS_DIR)
        self.box = Box(self.workdir)
        self.program = None
        self.atspi = None
        # A sanitizer build (its runtime is linked in).
        ldd = subprocess.run(["ldd", binary], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.sanitized = b"libasan" in ldd.stdout or b"libubsan" in ldd.stdout
        self.step = 0
        self.last = None

    # -- set-up and tear-down

    def __enter__(self):
        self.display = Display(self.workdir)
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and self.display is not None:
            with contextlib.suppress(Exception):
                self.shot("failure")
        try:
            if self.program is not None:
                self.program.kill()
        finally:
            if self.atspi is not None:
                self.atspi.stop()
            self.standin.stop()
            if self.box.plugged:
                with contextlib.suppress(Exception):
                    self.box.unplug()
            self.display.close()
        return False

    def enable_atspi(self):
        """Before start_program(): the program will run in a private D-Bus
        session with its accessibility switched on."""
        self.atspi = AtSpi(self.display, self.workdir)
        return self.atspi

    def start_program(self):
        self.program = Program(self.binary, self.display, self.workdir, self.name)
        self.program.start()
        if self.program.origin != (128, 128) or self.program.size != (CANVAS_W, CANVAS_H):
            raise Failure("window at %s size %s; expected (128, 128) and 1024x768"
                          % (self.program.origin, self.program.size))

    def finish(self, within=None):
        """Closes the window and checks that the program ended cleanly (and,
        when given, within that many seconds)."""
        code = self.program.close(timeout=max(60, within or 0))
        out = self.program.output()
        code = judged_exit(code, out, self.binary)
        if code != 0:
            raise Failure("the program ended with %s:\n%s" % (code, out[-6000:]))
        if within is not None and self.program.closing_time > within:
            raise Failure("the program ended %.2f s after its window was closed; at most %.1f s"
                          % (self.program.closing_time, within))

    # -- screen

    def canvas_to_screen(self, x, y):
        ox, oy = self.program.origin
        return int(round(ox + x)), int(round(oy + y))

    def grab(self):
        self.program.check_alive()
        frame = self.display.grab()
        ox, oy = self.program.origin
        self.last = frame.crop(ox, oy, CANVAS_W, CANVAS_H)
        return self.last

    def shot(self, label):
        """Saves the current screen as <scenario>-<nn>-<label>.png."""
        self.step += 1
        frame = self.display.grab()
        path = os.path.join(self.shots_dir, "%s-%02d-%s.png" % (self.name, self.step, label))
        with open(path, "wb") as f:
            f.write(frame.png())
        log("screenshot", os.path.relpath(path, self.build_dir))
        return path

    def pixel(self, x, y, frame=None):
        return (frame or self.last or self.grab()).pixel(x, y)

    def wait_screen(self, what, test, timeout=PATIENCE):
        """Polls screenshots until test(frame) holds; returns the frame."""
        def look():
            frame = self.grab()
            return frame if test(frame) else None
        return wait_for(what, look, timeout=timeout, on_fail=lambda: self.shot("timeout"))

    def ocr(self, x, y, w, h, ink, paper=(255, 255, 255), language="eng", frame=None,
            line=False):
        frame = frame or self.last or self.grab()
        image = frame.crop(x, y, w, h).ink(hex_colour(ink) if isinstance(ink, str) else ink,
                                          paper)
        with tempfile.NamedTemporaryFile(suffix=".png", dir=self.workdir, delete=False) as f:
            f.write(image.png())
            path = f.name
        try:
            langs = "ell+eng" if language == "el" else "eng"
            res = subprocess.run(["tesseract", path, "stdout", "-l", langs,
                                  "--psm", "7" if line else "6"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return res.stdout.decode("utf-8", errors="replace").strip()
        finally:
            os.remove(path)

    # -- input

    def click(self, x, y, button=1):
        sx, sy = self.canvas_to_screen(x, y)
        # No --sync: it waits for a motion that never comes when the pointer
        # is already there. The X server keeps the motion before the click.
        self.display.run("xdotool", "mousemove", str(sx), str(sy), "click", str(button))

    def hover(self, x, y):
        sx, sy = self.canvas_to_screen(x, y)
        self.display.run("xdotool", "mousemove", str(sx), str(sy))

    def move_away(self):
        """Parks the pointer outside the window, so no hover effect lingers."""
        self.display.run("xdotool", "mousemove", "5", "5")

    def type_text(self, text):
        self.display.run("xdotool", "type", "--delay", "40", "--", text)

    def key(self, *keys):
        self.display.run("xdotool", "key", "--", *keys)
