#!/usr/bin/env python3
"""Benchmarks of the program against the tools a technical user would use.

Run through bench/run.sh, which builds the programs and starts this script as
root inside a private mount namespace (tools/in-private-mounts.sh) and, when
there is no display, inside a virtual X display.

Every figure is the median of several runs of the program and of its
baseline, run side by side (alternating) in the same session, and reported
as a ratio: the machine is shared and noisy, absolute times mean little.

  1. Verification: 300 up-to-date files of 100 KiB to 8 MiB on an ext4 box
     and the same files on a FAT box (FUSE; --fat-verify-files takes the
     first N of the set instead), the program's verification pass
     (fablemoor_bench verify) against md5sum over the same files, with a
     warm page cache and, when root can drop caches, a cold one. Bytes read
     per file from /proc/self/io.
  2. Synchronisation: 100 files of 1 MiB and 10 of 20 MiB from the HTTPS
     stand-in into an empty box, the program's download queue and writer
     (fablemoor_bench sync) against one curl process fetching the same URLs
     over one kept-alive connection into the same volume, followed by a sync
     of that volume. On loopback (the lab condition and the big file) also
     against the verified copy (curl | tee FILE | md5sum for each file, the
     digest checked, then sync -f: bench/verified-copy.sh) and against Qt's
     floor (fablemoor_bench_floor: one bare QNetworkAccessManager writing
     each reply's data to its file, one syncfs at the end), with the
     processor time (user + system) of every side's processes per MiB.
     Peak memory of the program's process, above its resident size before
     the run, for that set and for one file of 512 MiB (--big-file). Many
     small files (--only small, --small-runs): 1,000 of 2 KiB and 300 of
     256 KiB on the ext4 lab box, and 100 of 1 MiB on a flushing box (ext4
     whose every device flush waits 20 ms, tools/testbox.sh --flush-ms),
     against curl + sync in the same way; and the flushes the writer asks
     for per file, counted with strace.
  3. Start-up: process start to first rendered frame of the program's window
     against a minimal Qt Quick ApplicationWindow of the same build, seen
     from outside through the scene graph's frame log on stderr.
  4. Responsiveness: the longest gap between two turns of the main event
     loop during 1 and 2; with --loaded also with the machine kept busy:
     each of those runs of the program made once more in its round with
     busy-loop processes (sha256sum /dev/zero, nice 0) beside it, and its
     time against the quiet run of the same round. The nice value and
     processor time of each of the harness's threads are read from outside
     during every run (bench/load.py).
  5. Closing: the window closed (WM_DELETE_WINDOW) while a run requests,
     verifies, downloads or writes; seconds until the process is gone, its
     exit status, and what the box holds after (bench/closing.py).

With --short every benchmark runs once over a few small files (common.SHORT):
a check that they still work, which the test suite runs as bench_short
(tests/bench), not a measurement.

The benchmarks live in modules of their own beside this entry: common,
verification, synchronisation, smallfiles (2, many small files), startup,
closing (5) and report (the table).
"""

import argparse
import json
import os
import signal
import sys
import time

import closing
import load
from common import FAT_VERIFY_FILES, FULL, KIB, MIB, ROOT, SHORT, log, plug_box, unplug_box
from report import table
from smallfiles import bench_small
from startup import bench_startup
from synchronisation import StandIn, bench_big_file, bench_drops, bench_sync, group_sizes
from verification import bench_verify, verify_box_paths

# --short: each benchmark once over a few small files (common.SHORT), every
# row of the table filled in about half a minute; a check that the
# benchmarks work, not a measurement. Options given beside it win over these.
SHORT_DEFAULTS = dict(runs=1, cold_runs=0, startup_runs=1, sync_runs=1, drop_runs=1,
                      small_runs=1, big_file=3 * MIB, big_runs=1, close_runs=1,
                      close_stages="requesting", loaded=True, load_processes=1,
                      idle_seconds=0.5,
                      check_boxes=True)


def parse_size(text):
    units = {"": 1, "K": KIB, "M": MIB, "G": 1024 * MIB}
    text = text.strip().upper()
    unit = text[-1:] if text[-1:] in ("K", "M", "G") else ""
    try:
        return int(text[: len(text) - len(unit)]) * units[unit]
    except ValueError:
        raise argparse.ArgumentTypeError("bad size %r (e.g. 512M)" % text)


def size_spec(size):
    return "1x%dM" % (size // MIB) if size % MIB == 0 else "1x%d" % size


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--short", action="store_true",
                   help="every benchmark once over a few small files, to see that they "
                        "work (the test suite's bench_short): one run of each kind, no "
                        "cold-cache runs, --big-file 3M, --close-stages requesting, "
                        "--loaded with one busy loop, --check-boxes")
    p.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    p.add_argument("--state",
                   help="folder of the boxes, the stand-in's data and the file lists "
                        "(default BUILD/bench-state, BUILD/bench-state-short with --short); "
                        "given, it also holds the closing runs' files (otherwise in "
                        "BUILD/e2e-state)")
    p.add_argument("--tls-dir", default=os.path.join(ROOT, "build", "state", "tls"),
                   help="the stand-in's certificates, whose CA the build trusts "
                        "(default build/state/tls of the checkout)")
    p.add_argument("--port", type=int, default=int(os.environ.get("FABLEMOOR_PORT", "47643")))
    p.add_argument("--runs", type=int, default=5, help="runs of 1 and 2 (default 5)")
    p.add_argument("--cold-runs", type=int, default=3, help="cold-cache runs of 1 (default 3)")
    p.add_argument("--startup-runs", type=int, default=10, help="runs of 3 (default 10)")
    p.add_argument("--only", default="verify,sync,startup,close,small",
                   help="comma-separated subset of verify,sync,startup,close,small")
    p.add_argument("--fresh", action="store_true", help="write the verification box anew")
    p.add_argument("--conditions", default="lab,household,slow box",
                   help="synchronisation conditions, comma-separated (default all: "
                        "lab,household,slow box)")
    p.add_argument("--sync-runs", type=int, default=1,
                   help="runs of 2 under the rate-limited conditions (default 1; each takes "
                        "about a minute)")
    p.add_argument("--drop-runs", type=int, default=2,
                   help="pairs of household runs with and without dropped connections "
                        "(default 2; each pair takes about a minute and a half; 0: none)")
    p.add_argument("--small-runs", type=int, default=3,
                   help="runs of each set of many small files (default 3; the flushing "
                        "box's set takes about 10 s a pair)")
    p.add_argument("--verify-fs", default="ext4,fat",
                   help="file systems of the verification boxes, comma-separated "
                        "(default ext4,fat)")
    p.add_argument("--fat-verify-files", type=int, default=FAT_VERIFY_FILES,
                   help="files on the FAT verification box, the first of the ext4 box's "
                        "set (default %d, all of it; 0: no FAT box)" % FAT_VERIFY_FILES)
    p.add_argument("--big-file", type=parse_size, default=512 * MIB,
                   help="size of the single file whose synchronisation's peak memory is "
                        "measured, with K/M/G (default 512M; 0: none)")
    p.add_argument("--big-runs", type=int, default=1,
                   help="runs of the single big file (default 1)")
    p.add_argument("--close-runs", type=int, default=3,
                   help="closes of the window at each stage of a run, 5 (default 3)")
    p.add_argument("--close-stages", default=",".join(closing.STAGES),
                   help="stages of a run at which 5 closes the window, comma-separated "
                        "(default all: %s)" % ",".join(closing.STAGES))
    p.add_argument("--loaded", action="store_true",
                   help="run the program's runs that report event-loop gaps (verification, "
                        "the synchronisation conditions, the big file) once more a round with "
                        "busy loops beside it")
    p.add_argument("--idle-seconds", type=float, default=2.0,
                   help="with --loaded: how long each run of the idle event loop lasts, "
                        "quiet and loaded (default 2)")
    p.add_argument("--load-processes", type=int, default=2,
                   help="busy-loop processes (sha256sum /dev/zero, nice 0) beside a loaded "
                        "run (default 2: both cores of the machines here)")
    p.add_argument("--check-boxes", action="store_true",
                   help="after every run of a synchronisation, check that the box holds "
                        "the set's files whole and nothing else (untimed)")
    p.add_argument("--json", help="also write the raw results to this file")
    args = p.parse_args()
    if args.short:
        p.set_defaults(**SHORT_DEFAULTS)
        args = p.parse_args()
    args.sets = SHORT if args.short else FULL

    if os.geteuid() != 0:
        raise SystemExit("bench: needs root (loop-mounted boxes, dropping caches)")
    if args.loaded and args.load_processes < 1:
        raise SystemExit("bench: --loaded needs --load-processes of 1 or more")
    # Stopped from outside, the driver still unplugs its boxes and kills
    # its busy loops on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    only = set(args.only.split(","))
    groups = args.sets.sync_groups + ("," + args.sets.small_groups if "small" in only else "")
    if args.big_file in group_sizes(groups):
        raise SystemExit("bench: --big-file must differ from the sets' sizes (%s)"
                         % ", ".join(g.split("x")[1] for g in groups.split(",")))
    harness = os.path.join(args.build, "bench", "fablemoor_bench")
    floor = os.path.join(args.build, "bench", "fablemoor_bench_floor")
    for program, needed in ((harness, only & {"verify", "sync", "small"}),
                            (floor, only & {"sync", "small"})):
        if needed and not os.access(program, os.X_OK):
            raise SystemExit("bench: %s is missing; build with -DFABLEMOOR_BENCH=ON" % program)
    # Absolute: the harness takes the box's paths as the program does.
    state = os.path.abspath(args.state or os.path.join(
        args.build, "bench-state-short" if args.short else "bench-state"))
    os.makedirs(state, exist_ok=True)
    tls = args.tls_dir

    results = {}
    standin = None
    mounts = [verify_box_paths(state, fs)[1] for fs in args.verify_fs.split(",")]
    mounts.append(os.path.join(state, "sync-box"))
    started = time.monotonic()
    try:
        if "verify" in only:
            bench_verify(args, harness, state, results)
        if "close" in only:
            # Before the benchmark stand-in: this one's takes the same port.
            closing.bench_close(args, args.state or args.build, results)
        if only & {"sync", "startup", "small"}:
            files = args.sets.sync_groups
            if "sync" in only and args.big_file > 0:
                files += "," + size_spec(args.big_file)
            if "small" in only:
                files += "," + args.sets.small_groups
            standin = StandIn(args.port, os.path.join(state, "standin"), tls, files)
        if "sync" in only:
            if args.conditions:
                bench_sync(args, harness, floor, state, standin, results)
            if args.drop_runs > 0:
                bench_drops(args, harness, state, standin, results)
            if args.big_file > 0:
                bench_big_file(args, harness, floor, state, standin, results)
        if "startup" in only:
            if "sync" not in only:
                plug_box(os.path.join(state, "sync-ext4.img"), mounts[-1], "ORVA-BOX", 768,
                         fresh=False)
            bench_startup(args, args.build, state, results)
        if "small" in only and args.small_runs > 0:
            bench_small(args, harness, floor, state, standin, results)
        if args.loaded and only & {"verify", "sync"}:
            results["idle"] = load.bench_idle(harness, args.runs, args.idle_seconds,
                                              args.load_processes)
    finally:
        if standin:
            standin.stop()
        for m in mounts:
            unplug_box(m)
    log("done in %.0f s" % (time.monotonic() - started))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1)
    print(table(results, {"runs": args.runs, "startup_runs": args.startup_runs,
                          "load": args.load_processes if args.loaded else 0}))


if __name__ == "__main__":
    main()
