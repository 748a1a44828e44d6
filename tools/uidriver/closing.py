"""Closing the window in the middle of a run, as the closing tests
(tests/e2e/closing.py) and the closing benchmark (bench/closing.py) both do
it: what the program's threads are doing (/proc/PID/task), its log read as
it grows, the box filled for a stage and what it holds after the close, and
the stages both bring a run to alike."""

import os
import platform
import time
import urllib.parse

from . import homepage as hp
from .base import Failure, wait_for
from .services import md5_of

SLOW_BOX_MBPS = 2
TEMP_SUFFIX = ".fablemoor-part"
# Every category of the program's log, with the time of each line.
LOG_RULES = "fablemoor.*=true"
LOG_PATTERN = "[%{time process}] %{category}: %{message}"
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
# The program's line when a worker did not stop within its wait at the end.
LEFT_AT_ONCE = "did not stop in time"


def log_everything(session):
    """The program started from now on logs every category, with times."""
    session.display.env["QT_LOGGING_RULES"] = LOG_RULES
    session.display.env["QT_MESSAGE_PATTERN"] = LOG_PATTERN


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
        return wait_for("thread %s" % name, found, timeout=timeout, interval=0.005)
    except Failure:
        return False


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
        return wait_for(what, seen, timeout=timeout, interval=0.005)


# ---------------------------------------------------------------- the box

def fill_box(page, box, plan, filled, speed):
    """Plugs the box fresh, holding the plan's files when filled, at speed
    MB/s (None: as fast as FUSE goes) with its cache emptied."""
    box.speed = None
    box.plug(fresh=True)
    for name, record in plan.items() if filled else ():
        with open(page.s.standin.local_audio(record), "rb") as f:
            box.put(name, f.read())
    if speed:
        # Filled at full speed, then plugged again as the slow box.
        box.unplug()
        box.speed = speed
        box.plug()
        box.forget_cached()


def box_after_close(page, box, plan, before):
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
                and md5_of(box.path(name)) == md5_of(page.s.standin.local_audio(record))):
            kind = "whole"
        else:
            kind = "torn"
        out[kind].append(name)
    return out


# ---------------------------------------------------------------- stages
# Each enter_STAGE(page, plog, box, plan, ids) starts the run on a program
# whose tiles are selected, and returns whether the run was caught there.

def every_tile(page):
    return list(range(len(page.catalogue())))


def largest_first(page):
    """The tile in view whose character's first file is the largest."""
    return [max(range(hp.VISIBLE_TILES), key=lambda i: page.s.standin.audio_records(
        [page.catalogue()[i]["characterId"]])[0]["fileSize"])]


def wait_ready(page, plog):
    page.wait_catalogue()
    # The box check has its lists: no request of its own is taken for the run's.
    plog.wait("the box check's file lists", "box check:")


def select(page, tiles):
    if len(tiles) == len(page.catalogue()):
        page.select_all()
        shown = set(range(hp.VISIBLE_TILES))
    else:
        for i in tiles:
            page.click_tile(i)
        shown = set(tiles)
    page.wait_selection(shown)


def enter_requesting(page, plog, box, plan, ids):
    page.s.standin.control("POST", "slow", {"apiDelayMs": 120000})
    page.s.standin.set_faults("slow-api@/api/v1/da/audio")
    page.s.standin.forget_requests()
    plog.mark()
    page.synchronise()
    plog.wait("the run's start", "box of this run:")
    plog.wait("the run's audio-list request", "request sent: POST", "/da/audio")
    wanted = sorted("ids[]=%d" % i for i in ids)

    def at_standin():
        return any(r["path"] == "/api/v1/da/audio"
                   and sorted(urllib.parse.unquote(r["body"]).strip("&").split("&")) == wanted
                   for r in page.s.standin.requests())
    wait_for("the run's audio-list request at the stand-in", at_standin, interval=0.005)
    return plog.find("reply:", "/da/audio") is None


def enter_verifying(page, plog, box, plan, ids):
    # The box check after the start reads what the pass will read: once its
    # badges show, the box's cache is emptied again.
    page.wait("every tile in view with the badge all",
              lambda f: {hp.badge(f, i) for i in range(hp.VISIBLE_TILES)} == {"all"},
              timeout=120)
    box.forget_cached()
    plog.mark()
    page.synchronise()
    plog.wait("the run's audio list", "audio list:")
    return wait_thread(page.s.program.proc.pid, "VerifyThread", timeout=2)


def start_download(page, plog, box, plan):
    """Starts the run and waits for the temporary file of its first download."""
    plog.mark()
    page.synchronise()
    plog.wait("the run's audio list", "audio list:")
    # The file under way is written beside its target as it arrives.
    return wait_for("a temporary file on the box",
                    lambda: any(n + TEMP_SUFFIX in box.names() for n in plan), interval=0.01)


def enter_downloading(page, plog, box, plan, ids):
    return start_download(page, plog, box, plan)
