#!/usr/bin/env python3
"""Where the processor time of the synchronisation runs goes: the program
(the harness) against Qt's floor, from the profiles that
FABLEMOOR_BENCH_PERF=FOLDER makes the driver record (perf record of every
run of either side, cpu-clock samples).

    FABLEMOOR_BENCH_PERF=$PWD/build/bench/perf bench/run.sh --no-build \\
        --only sync --conditions lab --runs 2 --drop-runs 0
    python3 bench/profile.py build/bench/perf [--top 12]

For each side, over all its runs: the share of samples by thread, by
library and by function (the top ones), and the milliseconds of processor
time per MiB each stands for (samples over the sampling rate, over the MiB
the runs wrote, from --mib a run; 300 for the lab set)."""

import argparse
import collections
import glob
import os
import re
import subprocess
import sys


SAMPLE = re.compile(r"^\s*(.*?)\s+[0-9a-f]+\s+(.*?)\s+\((.*)\)$")


def samples(path):
    """(thread, library, function) of every sample in one perf.data."""
    out = subprocess.run(["perf", "script", "-i", path, "-F", "comm,ip,sym,dso"],
                         capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        # "comm  address function (library)"; a thread's name may hold spaces.
        match = SAMPLE.match(line)
        if match:
            comm, sym, dso = match.groups()
            yield comm, os.path.basename(dso), sym.split("+")[0] or "?"


def side_profile(paths):
    by = {"thread": collections.Counter(), "library": collections.Counter(),
          "function": collections.Counter()}
    total = 0
    for path in paths:
        for comm, dso, sym in samples(path):
            total += 1
            by["thread"][comm] += 1
            by["library"][dso] += 1
            by["function"][sym + " (" + dso + ")"] += 1
    return total, by


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("folder")
    p.add_argument("--top", type=int, default=12)
    p.add_argument("--mib", type=float, default=300.0, help="MiB a run writes (default 300)")
    p.add_argument("--hz", type=int, default=1999, help="sampling rate (default 1999)")
    p.add_argument("--sides", default="program,floor",
                   help="which runs: program, floor, verify (default program,floor)")
    args = p.parse_args()
    for side in args.sides.split(","):
        paths = sorted(glob.glob(os.path.join(args.folder, side + "-*.data")))
        if not paths:
            print("no profile of the %s in %s" % (side, args.folder), file=sys.stderr)
            continue
        total, by = side_profile(paths)
        per_mib = 1000.0 / args.hz / (args.mib * len(paths))
        print("## %s: %d runs, %d samples, %.2f ms/MiB" % (side, len(paths), total,
                                                           total * per_mib))
        for kind, counter in by.items():
            print("\n| %s | share | ms/MiB |\n|---|---|---|" % kind)
            for name, n in counter.most_common(args.top):
                print("| %s | %.1f %% | %.2f |" % (name.replace("|", "/"), 100.0 * n / total,
                                                  n * per_mib))
        print()


if __name__ == "__main__":
    main()
