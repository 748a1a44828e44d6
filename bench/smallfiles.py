"""2. Many small files: the program's download queue and writer
(fablemoor_bench sync) against one curl process and sync -f over the same
files, where a file's own costs (its request, its fsyncs, its rename) weigh
more than its bytes: on a lab box (loopback, ext4 on a plain loop device)
and on a flushing box (ext4 whose every device flush waits, as a USB
stick's does: tools/testbox.sh --flush-ms). Each set is also run once,
untimed, with the harness under strace, to count the flushes the writer
asks for per file, and on the flushing box the flushes that reach the
device, for the program and for curl + sync."""

import os
import subprocess
import time

from common import FLUSH_MS, KIB, MIB, empty_box, log, median, plug_box, unplug_box
from synchronisation import (PROGRAM_AND_CURL, SyncSet, curl_sync, group_records, new_runs,
                             run_log, seconds_of, sync_round, write_sync_lists)

SMALL_SIDES = ("program", "curl", "floor")

# The sets are the Sets' small_sets (common.py): 1,000 files of 2 KiB and
# 300 of 256 KiB on the lab box, and row 2's 100 files of 1 MiB on the
# flushing box.
BOX_MIB = 256

# The calls by which a program asks for its writes to reach the device.
FLUSH_CALLS = ("fsync", "fdatasync", "syncfs", "sync_file_range")


def size_text(size):
    return "%d MiB" % (size // MIB) if size % MIB == 0 else "%d KiB" % (size // KIB)


def parse_strace_counts(text):
    """Calls by name from the summary of strace -c (the "total" line left out)."""
    counts = {}
    for line in text.splitlines():
        fields = line.split()
        # % time, seconds, usecs/call, calls, [errors,] syscall
        if len(fields) >= 5 and fields[-1] in FLUSH_CALLS and fields[3].isdigit():
            counts[fields[-1]] = int(fields[3])
    return counts


def traced_sync(harness, listing, mount, probe, out):
    """One untimed run of the harness under strace: the flush calls of all
    its threads, by name."""
    proc = subprocess.run(["strace", "-f", "-c", "-o", out, "-e",
                           "trace=" + ",".join(FLUSH_CALLS),
                           harness, "sync", "--list", listing, "--box", mount, "--probe", probe],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        raise SystemExit("bench: harness sync under strace failed:\n" + proc.stdout + proc.stderr)
    with open(out, encoding="utf-8") as f:
        return parse_strace_counts(f.read())


def device_flushes(image):
    """Flushes the flushing box has served since it was plugged."""
    with open(image + ".flushes", encoding="utf-8") as f:
        return int(f.read().split()[0])


CALIBRATION_SIZE = 2 * KIB


def flush_cost(mount, image, flush_ms, calibration):
    """What flushing costs on this box, without the program: files of
    2 KiB, each written and fsynced, and some MiB written by dd conv=fsync
    (calibration: the files, the MiB and the runs; the full run's are 100
    files, 8 MiB and 3 runs); medians of the runs, and the device's flushes
    per file."""
    files, dd_mib, runs = calibration
    loops, dds, flushes = [], [], []
    for _ in range(runs):
        empty_box(mount)
        before = device_flushes(image) if flush_ms is not None else 0
        start = time.perf_counter()
        for i in range(files):
            fd = os.open(os.path.join(mount, "f%03d" % i), os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
            try:
                os.write(fd, b"x" * CALIBRATION_SIZE)
                os.fsync(fd)
            finally:
                os.close(fd)
        loops.append(time.perf_counter() - start)
        if flush_ms is not None:
            flushes.append((device_flushes(image) - before) / files)
        empty_box(mount)
        start = time.perf_counter()
        subprocess.run(["dd", "if=/dev/zero", "of=" + os.path.join(mount, "dd"), "bs=1M",
                        "count=%d" % dd_mib, "conv=fsync", "status=none"],
                       check=True)
        dds.append(time.perf_counter() - start)
    empty_box(mount)
    return {"loop": median(loops), "dd": median(dds),
            "flushesPerFile": median(flushes) if flushes else None}


def bench_small(args, harness, floor, state, standin, results):
    mount = os.path.join(state, "sync-box")
    image = os.path.join(state, "small-ext4.img")
    listing = os.path.join(state, "small.list")
    config = os.path.join(state, "small.curl")
    probe = standin.origin + "/"
    cafile = os.path.join(standin.tls, "ca.pem")
    results["small"] = []
    calibration = args.sets.calibration
    results["flushCost"] = {"files": calibration[0], "size": CALIBRATION_SIZE,
                            "ddMiB": calibration[1], "flushMs": FLUSH_MS}
    for name, count, size, flush_ms, goal in args.sets.small_sets:
        records = group_records(standin, "%dx%d" % (count, size))
        total = count * size
        unplug_box(mount)
        plug_box(image, mount, "ORVA-BOX", BOX_MIB, fresh=True, flush_ms=flush_ms)
        kind = "flushing" if flush_ms else "plain"
        if kind not in results["flushCost"]:
            results["flushCost"][kind] = flush_cost(mount, image, flush_ms, calibration)
            log("flush cost, %s box: %d fsynced files of 2 KiB %.3f s, dd of %d MiB %.3f s"
                % (kind, calibration[0], results["flushCost"][kind]["loop"],
                   calibration[1], results["flushCost"][kind]["dd"]))
        write_sync_lists(records, mount, listing, config)
        log("many small files, %s: %d files of %s, ext4 box%s" % (
            name, count, size_text(size),
            ", %d ms a flush" % flush_ms if flush_ms else " on a plain loop device"))

        # The untimed round of each side, which brings the stand-in's files
        # and both programs' libraries into the cache, counts the flushes.
        empty_box(mount)
        before = device_flushes(image) if flush_ms else 0
        calls = traced_sync(harness, listing, mount, probe, os.path.join(state, "small.strace"))
        program_device = device_flushes(image) - before if flush_ms else None
        empty_box(mount)
        before = device_flushes(image) if flush_ms else 0
        curl_sync(config, cafile, mount)
        curl_device = device_flushes(image) - before if flush_ms else None

        # Qt's floor beside them: how near to curl any Qt program comes.
        sides = SMALL_SIDES if floor else PROGRAM_AND_CURL
        sync_set = SyncSet(harness, listing, config, cafile, mount, probe, total, floor,
                           check=args.check_boxes)
        runs = new_runs(sides)
        for i in range(args.small_runs):
            sync_round(i, sides, sync_set, runs, flush=True)
            log("many small files, %s, %d × %s, run %d: %s"
                % (name, count, size_text(size), i + 1, run_log(runs, sides)))
        results["small"].append({
            "name": name, "files": count, "size": size, "bytes": total, "flushMs": flush_ms,
            "goal": goal, "program": runs["program"], "curl": runs["curl"],
            "floor": [seconds_of(r) for r in runs.get("floor", [])], "flushCalls": calls,
            "deviceFlushes": {"program": program_device, "curl": curl_device}})
    unplug_box(mount)
    for leftover in (image, image + ".flushes", listing, config,
                     os.path.join(state, "small.strace")):
        if os.path.exists(leftover):
            os.remove(leftover)
