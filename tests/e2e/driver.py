"""Drives the real fablemoor program as a person would.

A Session owns everything one scenario needs: a virtual X display (Xvfb,
1280x1024, no window manager), the story service stand-in on the port the
program was built for, a loop-mounted story box, and the program itself. The
scenario clicks canvas points and types text through xdotool, and reads the
outcome from the screen (screenshots, pixel probes, OCR) and from the box.
Nothing looks inside the program.

Run inside tools/in-private-mounts.sh: the box and its label link then live
in a mount namespace of their own.
"""

import contextlib
import ctypes
import difflib
import hashlib
import json
import os
import re
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unicodedata
import urllib.request
import xml.etree.ElementTree as ET
import zlib

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOLS = os.path.join(SOURCE_DIR, "tools")
sys.path.insert(0, os.path.join(TOOLS, "standin"))
import launch  # noqa: E402

SCREEN_W, SCREEN_H = 1280, 1024
CANVAS_W, CANVAS_H = 1024, 768
# The service port and test CA compiled into the program (see configure()).
PORT = 47443
ORIGIN = "https://127.0.0.1:%d" % PORT
TLS_DIR = os.path.join(SOURCE_DIR, "build", "state", "tls")

POLL = 0.2       # seconds between two looks at the screen or the box
PATIENCE = 30.0  # how long a condition may take before the scenario fails


class Failure(AssertionError):
    pass


def configure(port=None, tls_dir=None):
    """The port of the program's compiled-in service address, and the folder
    of the CA it trusts (with the stand-in's server certificate)."""
    global PORT, ORIGIN, TLS_DIR
    if port:
        PORT, ORIGIN = port, "https://127.0.0.1:%d" % port
    if tls_dir:
        TLS_DIR = tls_dir


def log(*parts):
    print("[%7.2f]" % (time.monotonic() - _T0), *parts, flush=True)


_T0 = time.monotonic()


def wait_for(what, condition, timeout=PATIENCE, interval=POLL, on_fail=None):
    """Polls condition() until it returns a true value, which is returned.
    Fails after timeout seconds, after calling on_fail() (e.g. to save a
    screenshot)."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = condition()
        if last:
            return last
        if time.monotonic() >= deadline:
            if on_fail:
                on_fail()
            raise Failure("timed out after %.0f s waiting for: %s" % (timeout, what))
        time.sleep(interval)


# ---------------------------------------------------------------- images

class Frame:
    """One RGB screenshot of the whole screen."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @classmethod
    def from_ppm(cls, data):
        # P6 header: magic, width, height, maxval, each followed by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM")
        w, h = int(fields[1]), int(fields[2])
        return cls(w, h, data[pos:pos + w * h * 3])

    def pixel(self, x, y):
        i = (int(y) * self.width + int(x)) * 3
        return tuple(self.pixels[i:i + 3])

    def crop(self, x, y, w, h):
        x, y, w, h = int(x), int(y), int(w), int(h)
        rows = [self.pixels[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Frame(w, h, b"".join(rows))

    def count(self, colour, tolerance=24):
        """Pixels within tolerance (per channel) of colour."""
        r0, g0, b0 = colour
        p = self.pixels
        n = 0
        for i in range(0, len(p), 3):
            if abs(p[i] - r0) <= tolerance and abs(p[i + 1] - g0) <= tolerance \
                    and abs(p[i + 2] - b0) <= tolerance:
                n += 1
        return n

    def png(self):
        raw = b"".join(b"\x00" + self.pixels[r * self.width * 3:(r + 1) * self.width * 3]
                       for r in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 3)) + chunk(b"IEND", b""))

    def ink(self, ink, paper=(255, 255, 255), scale=2):
        """Black text on white for OCR: each pixel by how close it is to the
        ink colour rather than to the paper, scaled up."""
        def dist(p, q):
            return sum((a - b) * (a - b) for a, b in zip(p, q))
        out = bytearray()
        for r in range(self.height):
            row = bytearray()
            for c in range(self.width):
                p = self.pixel(c, r)
                di, dp = dist(p, ink), dist(p, paper)
                v = 255 if dp + di == 0 else int(255 * di / (di + dp))
                row += bytes((v, v, v)) * scale
            out += bytes(row) * scale
        return Frame(self.width * scale, self.height * scale, bytes(out))


def decode_png(data):
    """Pixels of an 8-bit, non-interlaced RGB or RGBA PNG as a Frame (alpha
    dropped)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for r in range(height):
        kind, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    pixels = b"".join(rows)
    if bpp == 4:
        pixels = bytes(v for i, v in enumerate(pixels) if i % 4 != 3)
    return Frame(width, height, pixels)


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def near(p, q, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))


def blend(top, bottom, opacity):
    return tuple(round(t * opacity + b * (1 - opacity)) for t, b in zip(top, bottom))


def normalise(text):
    """Lower case, accents and punctuation dropped, spaces collapsed: OCR
    output and expected texts are compared in this form."""
    text = unicodedata.normalize("NFD", text.lower())
    text = "".join(c for c in text if unicodedata.category(c)[0] in "LN" or c.isspace())
    return " ".join(text.split())


def similar(seen, expected):
    return difflib.SequenceMatcher(None, normalise(seen), normalise(expected)).ratio()


# ---------------------------------------------------------------- translations

class Texts:
    """The program's texts as the user sees them in a language: the Greek
    catalogue's translation where it has one, the English source otherwise."""

    def __init__(self, ts_path=os.path.join(SOURCE_DIR, "translations", "orva_el.ts")):
        self.greek = {}
        root = ET.parse(ts_path).getroot()
        for context in root.iter("context"):
            name = context.findtext("name", default="")
            for message in context.iter("message"):
                tr = message.find("translation")
                if tr is None or tr.get("type") in ("unfinished", "obsolete", "vanished"):
                    continue
                text = "".join(tr.itertext())
                if text.strip():
                    self.greek[(name, message.findtext("source", default=""))] = text

    def get(self, language, context, source):
        if language == "el":
            return self.greek.get((context, source), source)
        return source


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
        self.env = dict(os.environ, DISPLAY=self.name)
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


# ---------------------------------------------------------------- stand-in

class StandIn:
    """The HTTPS story service stand-in, on the program's compiled-in port."""

    def __init__(self, data_dir, workdir, tls_dir):
        self.data_dir, self.workdir, self.tls_dir = data_dir, workdir, tls_dir
        self.proc = None
        self.context = ssl.create_default_context(cafile=os.path.join(tls_dir, "ca.pem"))
        self._manifest = None

    def start(self, faults=()):
        assert self.proc is None
        with open(os.path.join(self.workdir, "standin.log"), "ab") as errors:
            proc = launch.StandInProcess(self.data_dir, self.tls_dir, port=PORT, faults=faults,
                                         stderr=errors,
                                         ready_file=os.path.join(self.workdir, "standin.url"))
            try:
                # The first start generates the demo data, which takes a while.
                proc.start(timeout=120)
            except launch.StandInError as e:
                raise Failure("%s (port %d busy?); see standin.log" % (e, PORT))
        self.proc = proc
        log("stand-in serving at", ORIGIN)

    def stop(self):
        if self.proc is None:
            return
        self.proc.stop(timeout=10)
        self.proc = None
        log("stand-in stopped")

    def control(self, method, path, payload=None):
        body = json.dumps(payload).encode() if payload is not None else None
        req = urllib.request.Request(ORIGIN + "/_control/" + path, data=body, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=self.context, timeout=10) as r:
            return json.loads(r.read().decode("utf-8"))

    def set_faults(self, *modes):
        return self.control("POST", "faults", {"modes": list(modes)})

    def set_slow(self, chunk_bytes, pause_ms):
        return self.control("POST", "slow", {"chunkBytes": chunk_bytes, "pauseMs": pause_ms})

    def manifest(self):
        if self._manifest is None:
            self._manifest = self.control("GET", "manifest")
        return self._manifest

    def requests(self):
        return self.control("GET", "requests")

    def forget_requests(self):
        self.control("DELETE", "requests")

    def audio_records(self, character_ids):
        m = self.manifest()
        out = []
        for cid in character_ids:
            out += m["audio"][str(cid)]
        return out

    def local_audio(self, record):
        return os.path.join(self.data_dir, "audio", record["characterDir"] + ".SMP")


# ---------------------------------------------------------------- story box

def md5_of(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            h.update(chunk)
    return h.hexdigest()


class Box:
    """A real FAT16 volume labelled ORVA-BOX on a loop device, mounted at a
    folder through FUSE (tools/testbox.sh); speed: as slow as a USB stick of
    that many MB/s."""

    def __init__(self, workdir, size_mib=128, name="box", speed=None):
        self.image = os.path.join(workdir, name + ".img")
        self.root = os.path.join(workdir, name)
        self.size_mib = size_mib
        self.speed = speed
        self.plugged = False

    def _tool(self, *args):
        res = subprocess.run([os.path.join(TOOLS, "testbox.sh")] + list(args),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if res.returncode != 0:
            raise Failure("testbox.sh %s: %s" % (" ".join(args), res.stderr.decode()))

    def plug(self, fresh=False):
        args = ["plug", "--image", self.image, "--mount", self.root, "--size", str(self.size_mib)]
        if fresh:
            args.append("--fresh")
        if self.speed:
            args += ["--speed", str(self.speed)]
        self._tool(*args)
        self.plugged = True
        log("box plugged at", self.root)

    def unplug(self):
        self._tool("unplug", "--mount", self.root)
        self.plugged = False
        log("box unplugged")

    def path(self, relative):
        return os.path.join(self.root, relative)

    def put(self, relative, data, mtime=None):
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(full, ns=(mtime, mtime))
        return full

    def files(self):
        """Every file on the box: relative path -> (size, md5, mtime in ns)."""
        out = {}
        for folder, dirs, names in os.walk(self.root):
            for name in names:
                full = os.path.join(folder, name)
                st = os.lstat(full)
                out[os.path.relpath(full, self.root)] = (st.st_size, md5_of(full), st.st_mtime_ns)
        return out

    def names(self):
        out = set()
        for folder, dirs, names in os.walk(self.root):
            for name in names:
                out.add(os.path.relpath(os.path.join(folder, name), self.root))
        return out


# ---------------------------------------------------------------- AT-SPI

SYSTEM_PYTHON = "/usr/bin/python3"   # the interpreter Debian's pyatspi belongs to
ATSPI_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tree.py")


class AtSpi:
    """A private D-Bus session with the accessibility bus, through which the
    program's accessible tree is read from outside as a screen reader does.

    Qt 5.15's bridge, when the accessibility bus is already up as the
    program starts, registers the program before its connection to that bus
    is made, and the registration is lost ("Error in contacting registry:
    Not connected to D-Bus server"). So the bus is launched only once the
    program runs (launch()): the bridge then connects first and registers
    after."""

    def __init__(self, display, workdir):
        self.display = display
        self.workdir = workdir
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=open(os.path.join(workdir, "dbus.log"), "wb"))
        address = self.daemon.stdout.readline().decode().strip()
        if not address:
            raise Failure("the D-Bus session daemon did not start (see dbus.log)")
        display.env["DBUS_SESSION_BUS_ADDRESS"] = address
        display.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.launcher = None
        log("D-Bus session", address)

    def launch(self):
        self.launcher = subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher"], env=self.display.env,
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.workdir, "atspi.log"), "wb"))
        log("accessibility bus launched")

    def tree(self, application, action=None):
        """The showing nodes of the application; with action (role, name,
        action name), first does that action of that node."""
        extra = ["--do"] + list(action) if action else []
        out = subprocess.run([SYSTEM_PYTHON, ATSPI_TREE, application] + extra, env=self.display.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if out.returncode != 0:
            raise Failure("reading the accessible tree failed: %s"
                          % out.stderr.decode(errors="replace")[-2000:])
        return json.loads(out.stdout.decode() or "[]")

    def stop(self):
        for proc in (self.launcher, self.daemon):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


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


def leaks_of_our_own(report, binary):
    """The blocks of a leak report whose allocation passes through the
    program's own code (its binary or its sources). Under Xvfb, Mesa's
    software OpenGL driver leaks a little at exit and is unloaded before the
    report names it; such blocks do not count."""
    blocks = re.split(r"\n(?=(?:Direct|Indirect) leak of )", report)
    ours = []
    for block in blocks[1:]:
        frames = [l for l in block.splitlines() if re.match(r"\s+#\d+ ", l)]
        if any(binary in f or SOURCE_DIR + os.sep in f for f in frames):
            ours.append(block.split("\n\n")[0])
    return ours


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
                               TLS_DIR)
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
        errors = [m for m in SANITIZER_ERRORS if m in out]
        if errors:
            raise Failure("sanitizer reports (%s):\n%s" % (", ".join(errors), out[-8000:]))
        if LEAK_REPORT in out:
            ours = leaks_of_our_own(out, self.binary)
            if ours:
                raise Failure("the program leaks:\n%s" % "\n\n".join(ours)[-8000:])
            log("leak report without the program's own code (see %s)"
                % os.path.basename(self.program.log_path))
            if code == 1:  # the leak checker's exit code
                code = 0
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
