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
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
from uidriver import driver as d  # noqa: E402
from uidriver import homepage as hp  # noqa: E402
from uidriver.closing import (IN_WRITE, LEFT_AT_ONCE, SLOW_BOX_MBPS, ProgramLog,  # noqa: E402
                              box_after_close, enter_downloading, enter_requesting,
                              enter_verifying, every_tile, fill_box, largest_first,
                              log_everything, select, thread_states, wait_ready, wait_thread)

STAGES = ("requesting", "verifying", "downloading", "writing")
GOAL = 2.0
WORKERS = ("VerifyThread", "WriteFileThread", "transfer")


def log(*args):
    print("bench: close:", *args, file=sys.stderr, flush=True)


def fmt(seconds):
    return "%.3f s" % seconds if seconds is not None else "not ended"


# ---------------------------------------------------------------- stages
# (the others are uidriver.closing's, which the closing tests share)

def enter_writing(u, plog, box, plan, ids):
    plog.mark()
    u.synchronise()
    plog.wait("the run's audio list", "audio list:")
    return wait_thread(u.s.program.proc.pid, "WriteFileThread", IN_WRITE, timeout=60, looks=2)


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
    wait_ready(u, plog)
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
    box = d.Box(u.s.workdir, name="box-" + stage)
    u.s.box = box
    fill_box(u, box, plan, filled, speed)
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


def bench_close(args, folder, results):
    """The closes of each stage in args.close_stages; the session's files
    (its display's, the stand-in's demo data, the boxes) go under folder."""
    d.configure(port=args.port, tls_dir=args.tls_dir)
    binary = os.path.join(os.path.abspath(args.build), "fablemoor")
    results["close"] = {}
    # The driver reports on stdout, which carries the table here.
    with contextlib.redirect_stdout(sys.stderr), \
            d.Session("close", binary, os.path.abspath(folder)) as s:
        log_everything(s)
        s.display.env["XDG_CONFIG_HOME"] = os.path.join(s.workdir, "config")
        s.display.env["XDG_RUNTIME_DIR"] = os.path.join(s.workdir, "runtime")
        os.makedirs(s.display.env["XDG_RUNTIME_DIR"], mode=0o700)
        s.standin.start()
        u = hp.HomePage(s)
        for stage in STAGES:
            if stage in args.close_stages.split(","):
                results["close"][stage] = run_stage(u, stage, args.close_runs)
