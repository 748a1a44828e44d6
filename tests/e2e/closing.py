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

import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli  # noqa: E402
import driver as d  # noqa: E402
from checks import check_box_holds  # noqa: E402
from driver import Failure  # noqa: E402
from scenarios_box import open_removal  # noqa: E402
from screen import REMOVE_CONFIRM, badge  # noqa: E402
from uidriver.closing import (IN_WRITE, LEFT_AT_ONCE, SLOW_BOX_MBPS, ProgramLog,  # noqa: E402
                              box_after_close, enter_downloading, enter_requesting,
                              enter_verifying, every_tile, fill_box, largest_first,
                              log_everything, select, start_download, thread_states,
                              wait_ready, wait_thread)

STAGES = ("requesting", "verifying", "downloading", "writing", "removing", "checking")
# The limit: from the close message to the end of the process.
GOAL = 2.0
# A sanitizer's checks at exit take their own time on top.
SANITIZED_GOAL = 6.0
WORKERS = ("VerifyThread", "WriteFileThread", "transfer", "BoxRemoval", "BoxFileCheck")


# ---------------------------------------------------------------- stages of its own
# (the others are uidriver.closing's, which the benchmark shares)

def enter_writing(u, plog, box, plan, ids):
    """The file arrives slowly and is written as it arrives: once its
    temporary file is there, the box's FUSE driver is stopped, and the
    writer's next write waits for it for good."""
    start_download(u, plog, box, plan)
    box.stopped = box.fuse_pid()
    os.kill(box.stopped, signal.SIGSTOP)
    d.log("the box's driver stopped, pid", box.stopped)
    return wait_thread(u.s.program.proc.pid, "WriteFileThread", IN_WRITE, timeout=10, looks=3)


def enter_removing(u, plog, box, plan, ids):
    """The removal of the selected tile's stories, confirmed through its
    menu: each file is read again (its digest) before it goes, at the slow
    box's rate, its cache emptied first."""
    tile = STAGE_SETUP["removing"][3](u)[0]
    u.wait("the badge all on tile %d" % tile, lambda f: badge(f, tile) == "all", timeout=120)
    open_removal(u, tile)
    box.forget_cached()
    plog.mark()
    u.click(REMOVE_CONFIRM, "Remove")
    return wait_thread(u.s.program.proc.pid, "BoxRemoval", timeout=10)


def enter_checking(u, plog, box, plan, ids):
    # The check starts once the grid is filled; its cache was emptied when
    # the box was plugged again.
    return wait_thread(u.s.program.proc.pid, "BoxFileCheck", timeout=60)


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
    log_everything(s)
    s.standin.start()
    if STAGE_SETUP[stage][4]:
        s.standin.set_slow(4096, 100)
    tiles = STAGE_SETUP[stage][3](u)
    plan = u.expected_files([u.catalogue()[i]["characterId"] for i in tiles])
    _, speed, filled, _, _, _ = STAGE_SETUP[stage]
    fill_box(u, s.box, plan, filled, speed)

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
