#!/usr/bin/env python3
"""Closing the window at each stage of the program's work, one CTest test a
stage:

    closing.py STAGE --program BINARY --build-dir DIR --tls-dir DIR

The real program is started, brought to the stage as a user brings it
there, and its window closed as a window manager closes it
(WM_DELETE_WINDOW) while it is
  requesting   a run's audio list (the stand-in holds the reply back: slow-api);
  verifying    every character's files on a FAT box of 2 MB/s whose device
               cache was emptied first;
  downloading  a file that arrives slowly (slow-audio), onto a FAT box;
  writing      a file onto a box whose FUSE driver is stopped (SIGSTOP) in
               the middle of the write: the program leaves at once;
  removing     a character's stories from a FAT box of 1 MB/s;
  checking     what a FAT box of 2 MB/s holds, its cache emptied, at start.
Each must end within 2 s with status 0 and leave on the box only whole files
of the plan (a temporary file beside one is allowed: the next run removes
it); the next run, with nothing in its way, then leaves exactly the plan's
files and nothing else. Stages are told from the program's log (fablemoor.*),
the stand-in's request log, the box, and /proc/PID/task/* for what a worker
thread is doing. bench/closing.py times the same stages.
"""

import fcntl
import os
import platform
import signal
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli  # noqa: E402
import driver as d  # noqa: E402
import screen as sc  # noqa: E402
from checks import check_box_holds  # noqa: E402
from driver import Failure  # noqa: E402

STAGES = ("requesting", "verifying", "downloading", "writing", "removing", "checking")
# The limit: from the close message to the end of the process.
GOAL = 2.0
# A sanitizer's checks at exit take their own time on top.
SANITIZED_GOAL = 6.0
SLOW_BOX_MBPS = 2
TEMP_SUFFIX = ".fablemoor-part"
LOG_RULES = "fablemoor.*=true"
BLKFLSBUF = 0x1261
SELECT_ALL = (849 + 65, 411 + 20)
# System calls a worker may be found in, by number (/proc/PID/task/TID/syscall).
SYSCALLS = {
    "x86_64": {"0": "read", "1": "write", "3": "close", "7": "poll", "17": "pread64",
               "74": "fsync", "75": "fdatasync", "202": "futex", "217": "getdents64",
               "257": "openat", "258": "mkdirat", "262": "newfstatat", "263": "unlinkat",
               "264": "renameat", "271": "ppoll", "316": "renameat2"},
    "aarch64": {"34": "mkdirat", "35": "unlinkat", "38": "renameat", "56": "openat",
                "57": "close", "61": "getdents64", "63": "read", "64": "write", "67": "pread64",
                "73": "ppoll", "79": "newfstatat", "82": "fsync", "83": "fdatasync",
                "98": "futex", "276": "renameat2"},
}
IN_WRITE = ("write", "fsync", "fdatasync")
WORKERS = ("VerifyThread", "WriteFileThread", "transfer", "BoxRemoval", "BoxFileCheck")
# The program's line when a worker did not stop within its wait at the end.
LEFT_AT_ONCE = "did not stop in time"


# ---------------------------------------------------------------- looking at the program

def thread_states(pid):
    """Thread name -> what each thread of that name is doing: the name of the
    system call it is in, "running", or "blocked" (outside a system call)."""
    names = dict(SYSCALLS.get(platform.machine(), {}), running="running")
    names["-1"] = "blocked"
    out = {}
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task) if os.path.isdir(task) else ():
        try:
            with open(os.path.join(task, tid, "comm")) as f, \
                    open(os.path.join(task, tid, "syscall")) as g:
                comm, field = f.read().strip(), g.read().split()[0]
        except (OSError, IndexError):
            continue  # ended meanwhile
        out.setdefault(comm, []).append(names.get(field, "syscall " + field))
    return out


class ProgramLog:
    """The program's output (its log lines), read as it grows."""

    def __init__(self, program):
        self.program = program
        self.pos = 0

    def mark(self):
        self.pos = len(self.program.output())

    def find(self, *parts):
        """The first line from the mark on that holds every part, or None."""
        text = self.program.output()
        for line in text[self.pos:].splitlines():
            if all(p in line for p in parts):
                return line
        return None

    def wait(self, what, *parts, timeout=30):
        def seen():
            self.program.check_alive()
            return self.find(*parts)
        return d.wait_for(what, seen, timeout=timeout, interval=0.005)


def wait_thread(pid, name, states=None, timeout=30, looks=1):
    """Waits until a thread of that name exists (and is in one of states) in
    that many looks 20 ms apart, as a thread held up there is. False on
    timeout."""
    def found():
        for look in range(looks):
            time.sleep(0.02 if look else 0)
            now = thread_states(pid).get(name)
            if not now or (states and not any(s in states for s in now)):
                return False
        return True
    try:
        return d.wait_for("thread %s" % name, found, timeout=timeout, interval=0.005)
    except Failure:
        return False


# ---------------------------------------------------------------- boxes

class Box(d.Box):
    """The driver's FAT box, with what closing asks of it besides."""

    def forget_cached(self):
        """Drops the box's device from the page cache (the loop device and
        the file under it), so that reads pay the box's rate again. Only
        this device's pages: others' tests share the machine's cache."""
        device = subprocess.run([os.path.join(d.TOOLS, "testbox.sh"), "status", "--mount",
                                 self.root], check=True, capture_output=True,
                                text=True).stdout.split()[0]
        back = subprocess.run(["losetup", "-n", "-O", "BACK-FILE", device],
                              capture_output=True, text=True).stdout.strip()
        with open(device, "rb") as f:
            fcntl.ioctl(f.fileno(), BLKFLSBUF)
        if back:
            with open(back, "rb") as f:
                os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)

    def fuse_pid(self):
        """The process id of the box's FUSE driver (fusefat), from the state
        tools/testbox.sh keeps of each plugged box."""
        state = os.path.join("/dev/disk/.fablemoor-testbox", self.root.replace("/", "%"))
        with open(state) as f:
            for line in f:
                key, _, value = line.strip().partition("=")
                if key == "fuse" and value:
                    return int(value)
        raise Failure("no FUSE driver recorded for the box at %s" % self.root)

    def snapshot(self):
        """Relative path -> (size, modification time) of every file."""
        return {n: (os.stat(self.path(n)).st_size, os.stat(self.path(n)).st_mtime_ns)
                for n in self.names()}


def box_after_close(u, box, plan, before):
    """What the box holds after a close: files of the plan whole or torn,
    temporary files, anything else, and files that were there and are gone.
    A file whose size and time are as before is taken as unchanged."""
    now = box.snapshot()
    out = {"whole": [], "torn": [], "temporary": [], "other": [],
           "lost": sorted(set(before) - set(now))}
    for name, stat in sorted(now.items()):
        record = plan.get(name)
        if record is None:
            kind = "temporary" if name.endswith(TEMP_SUFFIX) else "other"
        elif before.get(name) == stat or (
                stat[0] == record["fileSize"]
                and d.md5_of(box.path(name)) == d.md5_of(u.s.standin.local_audio(record))):
            kind = "whole"
        else:
            kind = "torn"
        out[kind].append(name)
    return out


# ---------------------------------------------------------------- stages

def select(u, tiles):
    if len(tiles) == len(u.catalogue()):
        u.click(SELECT_ALL, "Select all")
        shown = set(range(sc.VISIBLE_TILES))
    else:
        for i in tiles:
            u.click_tile(i)
        shown = set(tiles)
    u.wait_selection(shown)


def wait_ready(u, plog):
    u.wait_catalogue()
    # The box check has its lists: no request of its own is taken for the run's.
    plog.wait("the box check's file lists", "box check:")


def enter_requesting(u, plog, box, plan, ids):
    u.s.standin.control("POST", "slow", {"apiDelayMs": 120000})
    u.s.standin.set_faults("slow-api@/api/v1/da/audio")
    u.s.standin.forget_requests()
    plog.mark()
    u.synchronise()
    plog.wait("the run's start", "box of this run:")
    plog.wait("the run's audio-list request", "request sent: POST", "/da/audio")
    wanted = sorted("ids[]=%d" % i for i in ids)

    def at_standin():
        return any(r["path"] == "/api/v1/da/audio"
                   and sorted(urllib.parse.unquote(r["body"]).strip("&").split("&")) == wanted
                   for r in u.s.standin.requests())
    d.wait_for("the run's audio-list request at the stand-in", at_standin, interval=0.005)
    return plog.find("reply:", "/da/audio") is None


def enter_verifying(u, plog, box, plan, ids):
    # The box check after the start reads what the pass will read: once its
    # badges show, the box's cache is emptied again.
    u.wait("every tile in view with the badge all",
           lambda f: {sc.badge(f, i) for i in range(sc.VISIBLE_TILES)} == {"all"}, timeout=120)
    box.forget_cached()
    plog.mark()
    u.synchronise()
    plog.wait("the run's audio list", "audio list:")
    return wait_thread(u.s.program.proc.pid, "VerifyThread", timeout=2)


def enter_downloading(u, plog, box, plan, ids):
    plog.mark()
    u.synchronise()
    plog.wait("the run's audio list", "audio list:")
    # The file under way is written beside its target as it arrives.
    return d.wait_for("a temporary file on the box",
                      lambda: any(n + TEMP_SUFFIX in box.names() for n in plan), interval=0.01)


def enter_writing(u, plog, box, plan, ids):
    """The file arrives slowly and is written as it arrives: once its
    temporary file is there, the box's FUSE driver is stopped, and the
    writer's next write waits for it for good."""
    plog.mark()
    u.synchronise()
    plog.wait("the run's audio list", "audio list:")
    d.wait_for("a temporary file on the box",
               lambda: any(n + TEMP_SUFFIX in box.names() for n in plan), interval=0.01)
    box.stopped = box.fuse_pid()
    os.kill(box.stopped, signal.SIGSTOP)
    d.log("the box's driver stopped, pid", box.stopped)
    return wait_thread(u.s.program.proc.pid, "WriteFileThread", IN_WRITE, timeout=10, looks=3)


def enter_removing(u, plog, box, plan, ids):
    """The removal of the selected tile's stories, confirmed through its
    menu: each file is read again (its digest) before it goes, at the slow
    box's rate, its cache emptied first."""
    tile = STAGE_SETUP["removing"][3](u)[0]
    u.wait("the badge all on tile %d" % tile, lambda f: sc.badge(f, tile) == "all", timeout=120)
    x, y = sc.tile_origin(tile)
    u.s.click(x + 65, y + 65, button=3)
    time.sleep(1)
    u.s.click(x + 65 + 40, y + 65 + 18)
    u.wait("the confirmation with its Remove button",
           lambda f: d.near(f.pixel(*sc.REMOVE_CONFIRM_EDGE), sc.DANGER, 40))
    box.forget_cached()
    plog.mark()
    u.click(sc.REMOVE_CONFIRM, "Remove")
    return wait_thread(u.s.program.proc.pid, "BoxRemoval", timeout=10)


def enter_checking(u, plog, box, plan, ids):
    # The check starts once the grid is filled; its cache was emptied when
    # the box was plugged again.
    return wait_thread(u.s.program.proc.pid, "BoxFileCheck", timeout=60)


def every_tile(u):
    return list(range(len(u.catalogue())))


def largest_first(u):
    """The tile in view whose character's first file is the largest."""
    return [max(range(sc.VISIBLE_TILES), key=lambda i: u.s.standin.audio_records(
        [u.catalogue()[i]["characterId"]])[0]["fileSize"])]


# Per stage: how it is reached, the box's rate (None: as fast as FUSE goes),
# whether the box holds the plan before the close, the tiles selected, the
# stand-in's faults, and whether files of the plan may go (a removal's).
STAGE_SETUP = {
    "requesting": (enter_requesting, None, False, lambda u: [0], [], False),
    "verifying": (enter_verifying, SLOW_BOX_MBPS, True, every_tile, [], False),
    "downloading": (enter_downloading, None, False, lambda u: [0, 1, 2, 3], ["slow-audio"],
                    False),
    "writing": (enter_writing, None, False, largest_first, ["slow-audio"], False),
    "removing": (enter_removing, 1, True, largest_first, [], True),
    "checking": (enter_checking, SLOW_BOX_MBPS, True, every_tile, [], False),
}


def prepare_box(u, box, stage, plan):
    """Plugs a fresh box for the stage, filled with the plan when the stage
    needs it, at the stage's rate."""
    _, speed, filled, _, faults, _ = STAGE_SETUP[stage]
    box.speed = None
    box.plug(fresh=True)
    for name, record in plan.items() if filled else ():
        with open(u.s.standin.local_audio(record), "rb") as f:
            box.put(name, f.read())
    if speed:
        # Filled at full speed, then plugged again as the slow box.
        box.unplug()
        box.speed = speed
        box.plug()
        box.forget_cached()


def close_at(u, stage, run=1):
    """Brings a fresh program to the stage and closes its window there.
    Returns what the close did: seconds, exit status, whether the stage was
    caught, the worker threads at the close, whether the program left at
    once, and what the box then holds."""
    s = u.s
    enter, _, _, tiles, faults, _ = STAGE_SETUP[stage]
    tiles = tiles(u)
    ids = [u.catalogue()[i]["characterId"] for i in tiles]
    plan = u.expected_files(ids)
    box = s.box
    s.standin.set_faults()
    before = box.snapshot()
    s.program = d.Program(s.binary, s.display, s.workdir, "close-%s-%d" % (stage, run))
    s.program.start()
    plog = ProgramLog(s.program)
    if stage != "checking":
        wait_ready(u, plog)
        select(u, tiles)
    s.standin.set_faults(*faults)
    box.stopped = None
    try:
        caught = bool(enter(u, plog, box, plan, ids))
        states = thread_states(s.program.proc.pid)
        if box.stopped:
            code, seconds = close_on_stopped_box(s.program, plog, box)
        else:
            code, seconds = close_and_time(s.program, plog)
    finally:
        if box.stopped:
            os.kill(box.stopped, signal.SIGCONT)
            box.stopped = None
    if isinstance(code, int):
        code = d.judged_exit(code, s.program.output(), s.binary)
    s.standin.set_faults()
    after = box_after_close(u, box, plan, before)
    workers = {k: v for k, v in states.items() if k in WORKERS}
    result = {"seconds": seconds, "exit": code, "caught": caught, "threads": workers,
              "leftAtOnce": plog.find(LEFT_AT_ONCE) is not None, "box": after, "plan": plan,
              "ids": ids, "log": s.program.log_path}
    d.log("%s: %s, exit status %s, stage %s, threads %s%s, box: %s"
          % (stage, "%.3f s" % seconds if seconds is not None else "not ended", code,
             "caught" if caught else "MISSED", workers,
             ", left at once" if result["leftAtOnce"] else "",
             ", ".join("%d %s" % (len(v), k) for k, v in after.items())))
    return result


def close_and_time(program, plog):
    """Closes the window and times it to the end of the process; or, when
    the program leaves at once because a worker is still inside a call to a
    slow box, to its line saying so: the kernel then keeps the process until
    the box's driver answers that call (reads a slow box's driver has queued
    ahead), as on a stopped box. The exit status is read either way."""
    if not program.alive():
        return program.proc.returncode, None
    closed = time.monotonic()
    d.send_window_close(program.display.name, int(program.window))
    seconds = None
    try:
        d.wait_for("the program ending or leaving at once",
                   lambda: program.proc.poll() is not None or plog.find(LEFT_AT_ONCE),
                   timeout=30, interval=0.005)
        seconds = time.monotonic() - closed
    except Failure:
        pass
    try:
        code = program.proc.wait(30)
    except subprocess.TimeoutExpired:
        program.kill()
        return "killed after 30 s", None
    return code, seconds


def close_on_stopped_box(program, plog, box):
    """Closes the window while the box's driver is stopped. The program
    leaves at once (its line says so), but the kernel keeps the process until
    the driver answers for the file the writer holds open; so the time is the
    one to that line, and the exit status is read once the driver goes on."""
    closed = time.monotonic()
    d.send_window_close(program.display.name, int(program.window))
    try:
        d.wait_for("the program leaving at once", lambda: plog.find(LEFT_AT_ONCE),
                   timeout=30, interval=0.005)
        seconds = time.monotonic() - closed
    except Failure:
        seconds = None
    os.kill(box.stopped, signal.SIGCONT)
    box.stopped = None
    try:
        code = program.proc.wait(30)
    except subprocess.TimeoutExpired:
        program.kill()
        return "killed after 30 s", None
    d.log("program ended with", code, "having left %s s after its window was closed"
          % ("%.2f" % seconds if seconds is not None else "never"))
    return code, seconds


def next_run(u, stage, result):
    """A run after the close, at full speed and with no fault: it leaves
    exactly the plan's files on the box, whole, and nothing else."""
    s = u.s
    box = s.box
    if box.speed:
        box.unplug()
        box.speed = None
        box.plug()
    s.program = d.Program(s.binary, s.display, s.workdir, "close-%s-next" % stage)
    s.program.start()
    u.wait_catalogue()
    tiles = STAGE_SETUP[stage][3](u)
    select(u, tiles)
    u.synchronise()
    u.wait_overlay("success", timeout=180)
    s.shot("next-run")
    check_box_holds(u, result["ids"])
    u.close_overlay()
    u.wait_home()
    s.finish()


def scenario(u, stage):
    s = u.s
    s.display.env["QT_LOGGING_RULES"] = LOG_RULES
    s.display.env["QT_MESSAGE_PATTERN"] = "[%{time process}] %{category}: %{message}"
    s.standin.start()
    if STAGE_SETUP[stage][4]:
        s.standin.set_slow(4096, 100)
    s.box = Box(s.workdir)
    tiles = STAGE_SETUP[stage][3](u)
    plan = u.expected_files([u.catalogue()[i]["characterId"] for i in tiles])
    prepare_box(u, s.box, stage, plan)

    result = close_at(u, stage)
    if not result["caught"]:
        raise Failure("the program was not caught %s" % stage)
    limit = SANITIZED_GOAL if s.sanitized else GOAL
    if result["seconds"] is None or result["exit"] != 0:
        raise Failure("closed while %s: exit status %s; see %s"
                      % (stage, result["exit"], os.path.basename(result["log"])))
    if result["seconds"] > limit:
        raise Failure("closed while %s, the program ended %.2f s later; at most %.1f s"
                      % (stage, result["seconds"], limit))
    kinds = ("torn", "other") if STAGE_SETUP[stage][5] else ("torn", "other", "lost")
    bad = {k: result["box"][k] for k in kinds if result["box"][k]}
    if bad:
        raise Failure("closed while %s, the box holds more than whole files: %s" % (stage, bad))
    if stage == "writing" and not result["leftAtOnce"]:
        raise Failure("the box's driver was stopped, yet the program waited for its writer")
    next_run(u, stage, result)


if __name__ == "__main__":
    cli.main(__doc__, {stage: (lambda u, stage=stage: scenario(u, stage)) for stage in STAGES},
             argument="stage", session="close_%s", passed="closing while %s passed")
