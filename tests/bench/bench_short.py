#!/usr/bin/env python3
"""The short run of the benchmarks, end to end: bench/bench.py --short runs
every benchmark once over a few small files, through the harness, Qt's
floor, the minimal window and the program of this build, and prints its
table. What is checked is what the run produced, never how fast it went
(the machine is shared): the run ends well, the driver finds every box
holding the set's files after each synchronisation (--check-boxes, part of
--short), the table has each row the run covers with a figure in it, the
raw results hold each harness report with its fields, and the program
closed while requesting ended with status 0.

As root, inside tools/in-private-mounts.sh --net (the stand-in takes the
build's port) and with a display (xvfb-run). Everything the run makes goes
into --state, a folder in the namespace's private /tmp, removed after the
run (and gone with the namespace if this script is killed).
"""

import argparse
import json
import math
import os
import re
import shutil
import subprocess
import sys

BENCH = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
    __file__)))), "bench", "bench.py")

# Every row the short run fills in (the start of its name), with how many
# rows of that kind (or the least and the most): each verification box,
# synchronisation condition and set of small files has its own.
ROWS = [
    (r"1\. Verification, (ext4|fat) box, warm cache, 5 files", 2),
    (r"1\. Ceiling, (ext4|fat) box, warm cache", 2),
    (r"1\. Bytes read per fast-digest file, (ext4|fat) \(3 files\)", 2),
    (r"1\. Bytes read per file, (ext4|fat), all 5", 2),
    (r"2\. Synchronisation, (lab|household|slow box) \(.*\), 5 files, 4 MiB$", 3),
    (r"2\. Synchronisation against the verified copy, lab", 1),
    (r"2\. Synchronisation against Qt's floor, lab", 1),
    (r"2\. Processor time per MiB .*, lab", 1),
    (r"2\. TLS agreed with the stand-in, lab", 1),
    (r"2\. Context switches per MiB transferred, (lab|household|slow box)", 3),
    (r"2\. Peak memory during synchronisation, (lab|household|slow box)$", 3),
    (r"2\. Synchronisation, household .*, 2 dropped connections .*, each resumed", 1),
    (r"2\. Synchronisation against curl \+ sync, one file of 3 MiB", 1),
    (r"2\. Synchronisation against the verified copy, one file of 3 MiB", 1),
    (r"2\. Synchronisation against Qt's floor, one file of 3 MiB", 1),
    (r"2\. Processor time per MiB .*, one file of 3 MiB", 1),
    (r"2\. Peak memory during synchronisation, one file of 3 MiB", 1),
    (r"2\. What flushes cost, flushing box .*: 10 files of 2 KiB", 1),
    (r"2\. Many small files, (lab|flushing box) .*, (20 files of 2 KiB|4 files of 256 KiB"
     r"|2 files of 1 MiB)", 3),
    (r"2\. Flushes asked for per file by the harness", 1),
    (r"3\. Start-up to first frame, (OpenGL|QT_QUICK_BACKEND=software)", 2),
    (r"4\. Longest event-loop gap, verification, (ext4|fat)$", 2),
    (r"4\. Longest event-loop gap, verification, (ext4|fat), loaded", 2),
    (r"4\. Longest event-loop gap, synchronisation, (lab|household|slow box|one file of 3 MiB)$",
     4),
    (r"4\. Longest event-loop gap, synchronisation, (lab|household|slow box|one file of 3 MiB), "
     r"loaded", 4),
    (r"4\. Longest event-loop gap, synchronisation, (lab|flushing box), .* files of", 3),
    (r"4\. Longest event-loop gap, the event loop alone \(Qt's floor", 2),
    (r"4\. Time of a run with the machine loaded, ", 6),
    # The threads are read from outside every 25 ms: a verification pass
    # of 5 files may end before they are first seen, and has no row then.
    (r"4\. Nice value of each thread of the harness during synchronisation", 1),
    (r"4\. Nice value of each thread of the harness during verification", (0, 1)),
    (r"5\. Window closed → process gone, requesting", 1),
    (r"5\. Window closed → process gone, worst case", 1),
]

# The fields of each report of the harness, by its mode, that must be numbers.
VERIFY_FIELDS = ("seconds", "files", "bytesOnBox", "bytesRead", "bytesReadPerFastFile",
                 "bytesReadPerFullFile", "longestGapMs", "runQueueWaitMs", "rssBeforeKiB",
                 "peakKiB")
SYNC_FIELDS = ("seconds", "files", "bytesWritten", "failed", "contextSwitches", "cpuSeconds",
               "longestGapMs", "runQueueWaitMs", "rssBeforeKiB", "peakKiB")

FIGURE = re.compile(r"\d")


def fail(message):
    raise SystemExit("bench_short: " + message)


def table_rows(text):
    """The table's rows as lists of cells, header and rule left out."""
    rows = []
    for line in text.splitlines():
        if line.startswith("| ") and not line.startswith("| Benchmark |"):
            rows.append([cell.strip() for cell in line.strip().strip("|").split(" | ")])
    return rows


def check_table(text):
    rows = table_rows(text)
    if not rows:
        fail("no table in the output:\n" + text)
    for cells in rows:
        if len(cells) != 6:
            fail("a row of %d cells: %r" % (len(cells), cells))
        # A figure in the program's column, and none of them lost on the way.
        if not FIGURE.search(cells[1]) or re.search(r"\b(nan|inf)\b", " ".join(cells)):
            fail("a row without its figure: %r" % cells)
    unclaimed = [cells[0] for cells in rows]
    for pattern, count in ROWS:
        found = [name for name in unclaimed if re.match(pattern, name)]
        low, high = count if isinstance(count, tuple) else (count, count)
        if not low <= len(found) <= high:
            fail("%d rows match %r, expected %s; the rows:\n%s"
                 % (len(found), pattern, count, "\n".join(c[0] for c in rows)))
        unclaimed = [name for name in unclaimed if name not in found]
    if unclaimed:
        fail("rows this test does not know: %s" % unclaimed)


def harness_reports(results):
    """(where, mode, report) of every report of the harness in the raw results."""
    for fs, v in results["verify"].items():
        for key in ("program", "loaded"):
            for r in v["warm"][key]:
                yield "verify %s %s" % (fs, key), "verify", r
    for name, c in results["sync"].items():
        for key in ("program", "loaded"):
            for r in c[key]:
                yield "sync %s %s" % (name, key), "sync", r
    for key in ("program", "loaded"):
        for r in results["bigFile"][key]:
            yield "big file %s" % key, "sync", r
    for key in ("program", "clean"):
        for r in results["drops"][key]:
            yield "drops %s" % key, "sync", r
    for c in results["small"]:
        for r in c["program"]:
            yield "small files of %d bytes" % c["size"], "sync", r


def check_results(path):
    with open(path, encoding="utf-8") as f:
        results = json.load(f)
    reports = list(harness_reports(results))
    # One of each side's runs: verification quiet and loaded on two boxes,
    # three conditions and the big file quiet and loaded, two drop runs and
    # three sets of small files.
    if len(reports) != 4 + 8 + 2 + 3:
        fail("%d reports of the harness: %s" % (len(reports), [w for w, _, _ in reports]))
    for where, mode, report in reports:
        for field in VERIFY_FIELDS if mode == "verify" else SYNC_FIELDS:
            value = report.get(field)
            if not isinstance(value, (int, float)) or not math.isfinite(value):
                fail("%s: %s is %r" % (where, field, value))
        if mode == "sync" and report["failed"] != 0:
            fail("%s: %d files failed" % (where, report["failed"]))
    # Closed while requesting, the program ends well and leaves the box as it was.
    for r in results["close"]["requesting"]["runs"]:
        box = r["box"]
        if r["exit"] != 0 or box["torn"] or box["other"] or box["lost"]:
            fail("the close while requesting: exit status %r, box %r" % (r["exit"], box))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", required=True)
    p.add_argument("--port", required=True)
    p.add_argument("--tls-dir", required=True)
    p.add_argument("--state", required=True)
    args = p.parse_args()
    shutil.rmtree(args.state, ignore_errors=True)
    os.makedirs(args.state)
    raw = os.path.join(args.state, "results.json")
    try:
        proc = subprocess.run([sys.executable, BENCH, "--short", "--build", args.build,
                               "--port", args.port, "--tls-dir", args.tls_dir,
                               "--state", args.state, "--json", raw],
                              stdout=subprocess.PIPE, text=True)
        print(proc.stdout, flush=True)
        if proc.returncode != 0:
            fail("bench.py --short ended with status %d" % proc.returncode)
        check_table(proc.stdout)
        check_results(raw)
    finally:
        shutil.rmtree(args.state, ignore_errors=True)
    print("bench_short: every row filled in, every report complete")


if __name__ == "__main__":
    main()
