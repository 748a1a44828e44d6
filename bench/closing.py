"""5. Closing the window at each stage of a synchronisation.

The real program of the build is started, a run begun as a user begins it,
and the window closed as a window manager closes it (WM_DELETE_WINDOW) once
the run is
  requesting   its audio list (the stand-in holds the reply back: slow-api);
  verifying    every character's files on a FAT box of 2 MB/s whose device
               cache was emptied first;
  downloading  a file that arrives slowly (slow-audio), onto a FAT box;
  writing      with the writer in a write or flush of a FAT box of 2 MB/s
               (the character whose first file is the largest, 5 MiB).
Measured: seconds from the close message to the end of the process, and its
exit status. Stages are told from the program's log (fablemoor.*), the
stand-in's request log, the box, and /proc/PID/task/*/syscall for what a
worker is doing. After each close the box must hold files of the plan whole
or not at all; temporary files left (a writer stopped inside a write leaves
one, which the next run removes) are counted, then removed. Uses the
end-to-end driver (tools/uidriver): its own Xvfb, the stand-in and its demo
data on the program's port, FAT boxes of tools/testbox.sh.
"""

import contextlib
import fcntl
import os
import platform
import subprocess
import sys
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from uidriver import driver as d  # noqa: E402
from uidriver import homepage as hp  # noqa: E402

STAGES = ("requesting", "verifying", "downloading", "writing")
GOAL = 2.0
SLOW_BOX_MBPS = 2
TEMP_SUFFIX = ".fablemoor-part"
LOG_RULES = "fablemoor.*=true"
BLKFLSBUF = 0x1261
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
WORKERS = ("VerifyThread", "WriteFileThread", "transfer")
# The program's line when a worker did not stop within its wait at the end.
LEFT_AT_ONCE = "did not stop in time"


def log(*args):
    print("bench: close:", *args, file=sys.stderr, flush=True)


def fmt(seconds):
    return "%.3f s" % seconds if seconds is not None else "not ended"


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


# ---------------------------------------------------------------- boxes

class Box(d.Box):
    """The driver's FAT box, with what this benchmark asks of it besides."""

    def forget_cached(self):
        """Drops the box's device from the page cache (the loop device and
        the file under it), so that reads pay the box's rate again. Only
        this device's pages: others' benchmarks share the machine's cache."""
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
        u.select_all()
        shown = set(range(hp.VISIBLE_TILES))
    else:
        for i in tiles:
            u.click_tile(i)
        shown = set(tiles)
    u.wait_selection(shown)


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
    except d.Failure:
        return False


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
           lambda f: {hp.badge(f, i) for i in range(hp.VISIBLE_TILES)} == {"all"}, timeout=120)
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
    plog.mark()
    u.synchronise()
    plog.wait("the run's audio list", "audio list:")
    return wait_thread(u.s.program.proc.pid, "WriteFileThread", IN_WRITE, timeout=60, looks=2)


def every_tile(u):
    return list(range(len(u.catalogue())))


def largest_first(u):
    """The tile in view whose character's first file is the largest."""
    return [max(range(hp.VISIBLE_TILES), key=lambda i: u.s.standin.audio_records(
        [u.catalogue()[i]["characterId"]])[0]["fileSize"])]


# Per stage: how it is reached, the box's rate (None: as fast as FUSE goes),
# whether the box holds the plan before each run, the tiles selected and the
# stand-in's faults.
STAGE_SETUP = {
    "requesting": (enter_requesting, None, False, lambda u: [0], []),
    "verifying": (enter_verifying, SLOW_BOX_MBPS, True, every_tile, []),
    "downloading": (enter_downloading, None, False, lambda u: [0, 1, 2, 3], ["slow-audio"]),
    "writing": (enter_writing, SLOW_BOX_MBPS, False, largest_first, []),
}


def one_close(u, stage, run, box, plan, tiles):
    s = u.s
    enter, _, _, _, faults = STAGE_SETUP[stage]
    s.standin.set_faults()
    s.program = d.Program(s.binary, s.display, s.workdir, "close-%s-%d" % (stage, run))
    s.program.start()
    plog = ProgramLog(s.program)
    u.wait_catalogue()
    # The box check has its lists: no request of its own is taken for the run's.
    plog.wait("the box check's file lists", "box check:")
    select(u, tiles)
    before = box.snapshot()
    s.standin.set_faults(*faults)
    caught = bool(enter(u, plog, box, plan, [u.catalogue()[i]["characterId"] for i in tiles]))
    states = thread_states(s.program.proc.pid)
    try:
        code, seconds = s.program.close(timeout=30), s.program.closing_time
    except d.Failure:
        code, seconds = "killed after 30 s", None
    s.standin.set_faults()
    after = box_after_close(u, box, plan, before)
    workers = {k: v for k, v in states.items() if k in WORKERS}
    result = {"seconds": seconds, "exit": code, "caught": caught, "threads": workers,
              "leftAtOnce": plog.find(LEFT_AT_ONCE) is not None, "box": after,
              "log": os.path.relpath(s.program.log_path, ROOT)}
    log("%s run %d: %s, exit status %s, stage %s, threads %s%s, box: %s"
        % (stage, run, fmt(seconds), code, "caught" if caught else "MISSED", workers,
           ", left at once" if result["leftAtOnce"] else "",
           ", ".join("%d %s" % (len(v), k) for k, v in after.items())))
    return result


def run_stage(u, stage, runs):
    _, speed, filled, tiles, faults = STAGE_SETUP[stage]
    tiles = tiles(u)
    plan = u.expected_files([u.catalogue()[i]["characterId"] for i in tiles])
    box = Box(u.s.workdir, name="box-" + stage)
    u.s.box = box
    box.plug(fresh=True)
    for name, record in plan.items() if filled else ():
        with open(u.s.standin.local_audio(record), "rb") as f:
            box.put(name, f.read())
    if speed:
        # Filled at full speed, then plugged again as the slow box.
        box.unplug()
        box.speed = speed
        box.plug()
    if "slow-audio" in faults:
        u.s.standin.set_slow(4096, 100)
    try:
        out = []
        for run in range(1, runs + 1):
            result = one_close(u, stage, run, box, plan, tiles)
            out.append(result)
            # Every run starts alike: what this one added goes.
            for name in box.names():
                if name not in plan or not filled:
                    os.remove(box.path(name))
        sizes = [r["fileSize"] for r in plan.values()]
        return {"runs": out, "files": len(plan), "boxRate": speed, "bytes": sum(sizes),
                "largest": max(sizes)}
    finally:
        box.unplug()
        for path in (box.image, box.image + ".label"):
            with contextlib.suppress(FileNotFoundError):
                os.remove(path)


def bench_close(args, results):
    d.configure(port=args.port, tls_dir=os.path.join(ROOT, "build", "state", "tls"))
    binary = os.path.join(os.path.abspath(args.build), "fablemoor")
    results["close"] = {}
    # The driver reports on stdout, which carries the table here.
    with contextlib.redirect_stdout(sys.stderr), \
            d.Session("close", binary, os.path.abspath(args.build)) as s:
        s.display.env["QT_LOGGING_RULES"] = LOG_RULES
        s.display.env["QT_MESSAGE_PATTERN"] = "[%{time process}] %{category}: %{message}"
        s.display.env["XDG_CONFIG_HOME"] = os.path.join(s.workdir, "config")
        s.display.env["XDG_RUNTIME_DIR"] = os.path.join(s.workdir, "runtime")
        os.makedirs(s.display.env["XDG_RUNTIME_DIR"], mode=0o700)
        s.standin.start()
        u = hp.HomePage(s)
        for stage in STAGES:
            if stage in args.close_stages.split(","):
                results["close"][stage] = run_stage(u, stage, args.close_runs)
