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
end-to-end driver (tests/e2e): its own Xvfb, the stand-in and its demo data
on the program's port, FAT boxes of tools/testbox.sh.
"""

import contextlib
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import driver as d  # noqa: E402
import scenarios as sc  # noqa: E402
# The stages as the end-to-end suite reaches them (tests/e2e/closing.py, where
# each is a test of its own with the 2 s limit); the writing stage here is a
# slow box's instead of a stopped one.
from closing import (IN_WRITE, LEFT_AT_ONCE, LOG_RULES, SLOW_BOX_MBPS,  # noqa: E402
                     WORKERS, Box, ProgramLog, box_after_close, enter_downloading,
                     enter_requesting, enter_verifying, select, thread_states, wait_thread)

STAGES = ("requesting", "verifying", "downloading", "writing")
GOAL = 2.0


def log(*args):
    print("bench: close:", *args, file=sys.stderr, flush=True)


def fmt(seconds):
    return "%.3f s" % seconds if seconds is not None else "not ended"


def enter_writing(u, plog, box, plan, ids):
    plog.mark()
    u.synchronise()
    plog.wait("the run's audio list", "audio list:")
    return wait_thread(u.s.program.proc.pid, "WriteFileThread", IN_WRITE, timeout=60, looks=2)


def every_tile(u):
    return list(range(len(u.catalogue())))


def largest_first(u):
    """The tile in view whose character's first file is the largest."""
    return [max(range(sc.VISIBLE_TILES), key=lambda i: u.s.standin.audio_records(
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
    plan = sc.expected_files(u, [u.catalogue()[i]["characterId"] for i in tiles])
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
        u = sc.User(s)
        for stage in STAGES:
            results["close"][stage] = run_stage(u, stage, args.close_runs)


# ---------------------------------------------------------------- table

KEY_THREAD = {"verifying": "VerifyThread", "downloading": "WriteFileThread",
              "writing": "WriteFileThread"}


def describe(stage, c):
    if stage == "requesting":
        return "audio-list reply held back by the stand-in"
    if stage == "verifying":
        return "%d files on a FAT box of %g MB/s, its cache emptied" % (c["files"], c["boxRate"])
    if stage == "downloading":
        return "fault slow-audio, 4 KiB every 100 ms, FAT box"
    return "%d files, %.1f MB, the largest %.1f MB, loopback onto a FAT box of %g MB/s" % (
        c["files"], c["bytes"] / 1e6, c["largest"] / 1e6, c["boxRate"])


def run_ok(r):
    b = r["box"]
    return (r["caught"] and r["seconds"] is not None and r["seconds"] <= GOAL and r["exit"] == 0
            and not (b["torn"] or b["other"] or b["lost"]))


def table_rows(close, row):
    """Rows of benchmark 5 through row(name, program, baseline, ratio, goal, met)."""
    goal = "≤ %g s, exit status 0" % GOAL
    every = []
    for stage in STAGES:
        c = (close or {}).get(stage)
        if not c:
            continue
        runs = c["runs"]
        every += [(stage, r) for r in runs]
        bad = sum(len(r["box"][k]) for r in runs for k in ("torn", "other", "lost"))
        notes = ["runs " + ", ".join(fmt(r["seconds"]) for r in runs),
                 "exit status " + ", ".join(str(r["exit"]) for r in runs),
                 "box: %s, %d temporary file(s) left" % (
                     "**%d files torn, stray or lost**" % bad if bad else "whole files or none",
                     sum(len(r["box"]["temporary"]) for r in runs))]
        if stage in KEY_THREAD:
            seen = [s for r in runs for s in r["threads"].get(KEY_THREAD[stage], ["gone"])]
            notes.append("%s at the close: %s" % (KEY_THREAD[stage], ", ".join(
                "%s ×%d" % (s, seen.count(s)) for s in sorted(set(seen)))))
        left = sum(r["leftAtOnce"] for r in runs)
        if left:
            notes.append("program left at once, a worker not stopped in time, in %d run(s)" % left)
        missed = sum(not r["caught"] for r in runs)
        if missed:
            notes.append("**stage missed in %d run(s)**" % missed)
        top = None if any(r["seconds"] is None for r in runs) else max(r["seconds"] for r in runs)
        row("5. Window closed → process gone, %s (%s)" % (stage, describe(stage, c)),
            fmt(top), "; ".join(notes), "–", goal, all(run_ok(r) for r in runs))
    if every:
        stage, r = max(every, key=lambda e: float("inf") if e[1]["seconds"] is None
                       else e[1]["seconds"])
        row("5. Window closed → process gone, worst case", fmt(r["seconds"]),
            "%s, exit status %s" % (stage, r["exit"]), "–", goal,
            all(run_ok(x) for _, x in every))
