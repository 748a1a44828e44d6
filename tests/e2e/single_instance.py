#!/usr/bin/env python3
"""End-to-end scenarios of one copy per session: a second start of the
program brings the first copy's window forward and ends, with no window of
its own, also while the first copy synchronises onto the FAT box.

    single_instance.py NAME --program BINARY --build-dir DIR --tls-dir DIR
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli  # noqa: E402
import driver as d  # noqa: E402
from checks import check_box_holds, partial_names  # noqa: E402
from cli import scenario  # noqa: E402
from driver import Failure, wait_for  # noqa: E402
from screen import ERROR_TITLE, SUCCESS_TITLE  # noqa: E402


class Watch:
    """Records every top-level window the X server maps from now on (with
    no window manager, the program's windows are children of the root)."""

    def __init__(self, display_name):
        from Xlib import X, display
        self.X = X
        self.dpy = display.Display(display_name)
        self.root = self.dpy.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.dpy.sync()
        self.mapped = []

    def windows_mapped(self):
        self.dpy.sync()
        while self.dpy.pending_events():
            event = self.dpy.next_event()
            if event.type == self.X.MapNotify:
                self.mapped.append(event.window.id)
        return self.mapped

    def stacking(self):
        """Top-level windows, bottom first."""
        return [w.id for w in self.root.query_tree().children]

    def cover(self, x, y, width, height):
        """Maps a window of another program over that area."""
        screen = self.dpy.screen()
        window = self.root.create_window(x, y, width, height, 0, screen.root_depth,
                                         background_pixel=screen.black_pixel)
        window.map()
        self.dpy.sync()
        self.windows_mapped()
        self.mapped.clear()
        return window.id

    def close(self):
        self.dpy.close()


def programs(u):
    """Processes running the program's binary."""
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % pid) == u.s.binary:
                    found.append(int(pid))
            except OSError:
                pass
    return sorted(found)


def expect_one_program(u):
    running = programs(u)
    if running != [u.s.program.proc.pid]:
        raise Failure("programs running: %s; expected only the first, %d"
                      % (running, u.s.program.proc.pid))


def start_again(u, watch):
    """Starts the program a second time; it must end with status 0 and never
    map a window."""
    env = dict(u.s.display.env, QT_QPA_PLATFORM="xcb",
               QT_LOGGING_RULES="fablemoor.app.info=true")
    log_path = os.path.join(u.s.workdir, "second-start.log")
    with open(log_path, "wb") as log:
        proc = subprocess.Popen([u.s.binary], env=env, stdin=subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT)
        d.log("second start, pid", proc.pid)
        try:
            code = proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise Failure("the second start did not end within 60 s")
    with open(log_path, "rb") as f:
        out = f.read().decode("utf-8", errors="replace")
    code = d.judged_exit(code, out, u.s.binary)
    if code != 0:
        raise Failure("the second start ended with %s:\n%s" % (code, out[-4000:]))
    mapped = watch.windows_mapped()
    if mapped:
        raise Failure("the second start mapped windows %s" % mapped)
    d.log("second start ended with 0 and mapped no window")


def expect_forward(u, watch, cover):
    first = int(u.s.program.window)
    wait_for("the first window above the other program's",
             lambda: watch.stacking().index(first) > watch.stacking().index(cover))
    # The focus it asks for is not checked: without a window manager the X
    # server refuses a focus change older than the covering window's.
    u.s.program.check_alive()


@scenario
def second_start(u):
    """Another program's window over the first copy's; a second start brings
    the first window to the top, ends with status 0 and never maps a
    window."""
    u.start()
    u.wait_catalogue()
    watch = Watch(u.s.display.name)
    try:
        cover = watch.cover(*u.s.program.origin, *u.s.program.size)
        first = int(u.s.program.window)
        if watch.stacking().index(first) > watch.stacking().index(cover):
            raise Failure("the covering window is not above the program's")
        u.s.shot("covered")
        start_again(u, watch)
        expect_forward(u, watch, cover)
        u.wait_home()
        u.s.shot("forward")
        expect_one_program(u)
        # And again, from the front.
        start_again(u, watch)
        expect_one_program(u)
    finally:
        watch.close()
    u.s.finish()


@scenario
def second_start_while_synchronising(u):
    """A second start while the first copy writes to the FAT box: it ends at
    once, the first copy's run completes, and the box holds exactly the
    plan's files, with one program running throughout."""
    u.s.standin.start()
    u.s.box.plug(fresh=True)
    u.s.start_program()
    catalogue = u.catalogue()
    ids = [catalogue[0]["characterId"], catalogue[1]["characterId"]]
    largest = max(u.s.standin.audio_records(ids), key=lambda r: r["fileSize"])
    u.s.standin.set_slow(8192, 100)
    u.s.standin.set_faults("slow-audio@/audio/%s.SMP*1" % largest["characterDir"])
    expected = u.expected_files(ids)

    u.wait_catalogue()
    u.click_tile(0)
    u.click_tile(1)
    u.wait_selection({0, 1})
    u.synchronise()
    temporary = wait_for("a file being written to the box",
                         lambda: partial_names(u, expected), timeout=60)
    d.log("writing", temporary)
    watch = Watch(u.s.display.name)
    try:
        start_again(u, watch)
        expect_one_program(u)
        u.s.shot("second-start")
    finally:
        watch.close()
    # Seen: the rest of the run need not crawl.
    u.s.standin.set_slow(8192, 0)
    u.wait_overlay("success", timeout=180)
    u.s.shot("success")
    u.expect_title("Synchronization complete", SUCCESS_TITLE)
    check_box_holds(u, ids)
    expect_one_program(u)
    u.close_overlay()
    u.wait_home()
    u.s.finish()


@scenario
def box_in_use_by_another_session(u):
    """Two copies in two sessions (runtime folders), one box: while the first
    writes, the second's synchronisation says the box is in use and writes
    nothing; once the first is done, the second's goes through."""
    u.s.standin.start()
    u.s.box.plug(fresh=True)
    u.s.start_program()
    catalogue = u.catalogue()
    ids = [catalogue[0]["characterId"], catalogue[1]["characterId"]]
    largest = max(u.s.standin.audio_records(ids[:1]), key=lambda r: r["fileSize"])
    u.s.standin.set_slow(8192, 100)
    u.s.standin.set_faults("slow-audio@/audio/%s.SMP*1" % largest["characterDir"])
    u.wait_catalogue()
    u.click_tile(0)
    u.wait_selection({0})
    u.synchronise()
    wait_for("a file being written to the box",
             lambda: partial_names(u, u.expected_files(ids[:1])), timeout=60)

    first = u.s.program
    runtime = os.path.join(u.s.workdir, "other-session")
    os.makedirs(runtime, mode=0o700)
    u.s.display.env["XDG_RUNTIME_DIR"] = runtime
    u.s.program = d.Program(u.s.binary, u.s.display, u.s.workdir, u.s.name + "-other")
    u.s.program.start()
    u.wait_catalogue()
    u.click_tile(1)
    u.wait_selection({1})
    u.s.standin.forget_requests()
    u.synchronise()
    u.wait_overlay("error")
    u.s.shot("in-use")
    u.expect_title("The box is in use", ERROR_TITLE)
    u.expect_message("The box is in use by another window. Wait until it has finished, "
                     "then try again.")
    # (The box check asks for every character at once; the run would ask for
    # its selection.)
    asked = [r["body"] for r in u.s.standin.requests() if r["path"] == "/api/v1/da/audio"]
    if "&ids[]=%d" % ids[1] in asked:
        raise Failure("the refused run asked the service for its files: %s" % asked)
    u.close_overlay()
    u.wait_home()
    # Seen: the first copy's run need not crawl to its end.
    u.s.standin.set_slow(8192, 0)

    # The first copy's run ends with exactly its files on the box.
    expected = u.expected_files(ids[:1])

    def first_done():
        # Sizes only: a file being renamed cannot be read through the FUSE
        # driver.
        try:
            return u.s.box.names() == set(expected) and all(
                os.stat(u.s.box.path(n)).st_size == r["fileSize"] for n, r in expected.items())
        except OSError:
            return False
    wait_for("the first copy's run to end", first_done, timeout=180)
    check_box_holds(u, ids[:1])
    u.synchronise()
    u.wait_overlay("success", timeout=120)
    u.s.shot("after-release")
    check_box_holds(u, ids)
    u.close_overlay()
    u.wait_home()
    u.s.finish()
    first.check_alive()
    u.s.program = first
    u.s.finish()


if __name__ == "__main__":
    cli.main(__doc__, cli.collect(sys.modules[__name__]))
