"""1. Verification: the program's pass over up-to-date files on a box
(fablemoor_bench verify) against md5sum over the same files, and a plain
reader of exactly the bytes the pass reads (the ceiling)."""

import collections
import hashlib
import json
import os
import random
import subprocess
import time

from common import (FAST_OFFSET, FAST_THRESHOLD, MIB, VERIFY_FILES, VERIFY_MAX, VERIFY_MIN,
                    cached_pages, drop_caches, log, plug_box, profiled, run, unplug_box)
import load


def verify_sizes(rng, sets):
    """The sizes of the set's files: by default 300 spread log-uniformly
    from 100 KiB to 8 MiB, plus the sizes on either side of the fast-digest
    threshold."""
    if sets.verify_sizes:
        return list(sets.verify_sizes)
    sizes = [393215, FAST_THRESHOLD, 393217, VERIFY_MIN, VERIFY_MAX]
    while len(sizes) < VERIFY_FILES:
        sizes.append(int(round(VERIFY_MIN * (VERIFY_MAX / VERIFY_MIN) ** rng.random())))
    rng.shuffle(sizes)
    return sizes


def verify_box_paths(state, fs):
    """Image, mount folder and file list of the verification box of one file
    system (the ext4 names are the ones earlier runs left, so they are reused)."""
    suffix = "" if fs == "ext4" else "-" + fs
    return (os.path.join(state, "verify%s.img" % suffix),
            os.path.join(state, "verify%s-box" % suffix),
            os.path.join(state, "verify%s.list" % suffix))


def make_verify_box(state, fresh, sets, fs, count):
    """The first count files of the verification set on a box of file system fs."""
    image, mount, listing = verify_box_paths(state, fs)
    reuse = not fresh and os.path.exists(image) and os.path.exists(listing)
    plug_box(image, mount, "BENCH-VERIFY", 1024, fresh=not reuse, fs=fs)
    if reuse:
        rows = [line.rstrip("\n").split("\t") for line in open(listing, encoding="utf-8")]
        if len(rows) == count and all(os.path.isfile(r[3]) and os.path.getsize(r[3]) == int(r[0])
                                      for r in rows):
            log("%s verification box reused (%d files)" % (fs, len(rows)))
            return mount, listing, rows
        unplug_box(mount)
        plug_box(image, mount, "BENCH-VERIFY", 1024, fresh=True, fs=fs)
    log("writing %d files to the %s verification box" % (count, fs))
    started = time.monotonic()
    rng = random.Random(2026)
    rows = []
    for k, size in enumerate(verify_sizes(rng, sets)[:count]):
        folder = os.path.join(mount, "STORIES", "C%02d" % (k // 10 + 1))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "S%03d.SMP" % (k % 10 + 1))
        data = rng.randbytes(size)
        with open(path, "wb") as f:
            f.write(data)
        rows.append([str(size), hashlib.md5(data).hexdigest(),
                     hashlib.md5(data[FAST_OFFSET:FAST_THRESHOLD]).hexdigest(), path])
    run(["sync", "-f", mount])
    log("written in %.0f s" % (time.monotonic() - started))
    with open(listing, "w", encoding="utf-8") as f:
        for r in rows:
            f.write("\t".join(r) + "\n")
    return mount, listing, rows


def program_verify(harness, listing, busy_loops=0):
    """One run of the harness, with that many busy loops beside it; what it
    reports, with its threads as seen from outside (load.run_watched)."""
    code, out, err, threads = load.run_watched(profiled("verify", [harness, "verify", "--list", listing]),
                                               busy_loops)
    if code != 0:
        raise SystemExit("bench: harness verify failed:\n" + out + err)
    return dict(json.loads(out.strip().splitlines()[-1]), threads=threads, load=busy_loops)


def md5sum_verify(mount, rows):
    files = [os.path.relpath(r[3], mount) for r in rows]
    start = time.perf_counter()
    run(["md5sum", "--"] + files, cwd=mount, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def plain_read(rows, ahead=16):
    """Reads exactly the bytes the check reads (a fast-digest file's window,
    a smaller file whole) through descriptors opened and hinted that many
    files ahead, as the pass does, and hashes nothing: the best this box and
    its driver allow."""
    def span(r):
        size = int(r[0])
        return (FAST_OFFSET, FAST_THRESHOLD - FAST_OFFSET) if size >= FAST_THRESHOLD else (0, size)

    start = time.perf_counter()
    ring, hinted = collections.deque(), 0
    for r in rows:
        while hinted < len(rows) and len(ring) <= ahead:
            fd = os.open(rows[hinted][3], os.O_RDONLY)
            os.posix_fadvise(fd, *span(rows[hinted]), os.POSIX_FADV_WILLNEED)
            ring.append(fd)
            hinted += 1
        fd = ring.popleft()
        offset, left = span(r)
        while left > 0:
            piece = os.pread(fd, min(left, 1 << 20), offset)
            if not piece:
                break
            offset, left = offset + len(piece), left - len(piece)
        os.close(fd)
    return time.perf_counter() - start


def bench_verify(args, harness, state, results):
    results["verify"] = {}
    for fs in args.verify_fs.split(","):
        count = len(args.sets.verify_sizes) if args.sets.verify_sizes else VERIFY_FILES
        if fs != "ext4":
            count = min(count, args.fat_verify_files)
        if count <= 0:
            continue
        mount, listing, rows = make_verify_box(state, args.fresh, args.sets, fs, count)
        try:
            bench_verify_on(args, harness, fs, mount, listing, rows, results["verify"])
        finally:
            unplug_box(mount)


def bench_verify_on(args, harness, fs, mount, listing, rows, results):
    paths = [r[3] for r in rows]
    total = sum(int(r[0]) for r in rows)
    fast = sum(1 for r in rows if int(r[0]) >= FAST_THRESHOLD)
    log("verification on %s: %d files, %.0f MiB, %d by fast digest"
        % (fs, len(rows), total / MIB, fast))

    modes = ["warm"]
    # Without cold runs the machine's page cache is left alone.
    can_drop = args.cold_runs > 0 and drop_caches()
    if can_drop:
        resident = cached_pages(paths)
        if resident not in (None, 0) and resident > 0.01 * total:
            log("dropping caches leaves %d bytes of the files cached; no cold runs" % resident)
            can_drop = False
    if can_drop:
        modes.append("cold")
    elif args.cold_runs > 0:
        log("cold-cache runs skipped (caches cannot be dropped here)")
    results[fs] = {"files": len(rows), "bytesOnBox": total, "fastFiles": fast,
                   "coldPossible": can_drop}

    for mode in modes:
        runs = args.runs if mode == "warm" else args.cold_runs
        if mode == "warm":
            md5sum_verify(mount, rows)  # fills the cache
            program_verify(harness, listing)
        program, baseline, reader, loaded = [], [], [], []
        # With --loaded the program's pass once more a round, busy loops beside it.
        order = ("program", "md5sum", "reader") + (("loaded",) if args.loaded else ())
        for i in range(runs):
            k = i % len(order)
            for who in order[k:] + order[:k]:
                if mode == "cold":
                    drop_caches()
                if who == "program":
                    program.append(program_verify(harness, listing))
                elif who == "loaded":
                    loaded.append(program_verify(harness, listing, args.load_processes))
                elif who == "md5sum":
                    baseline.append(md5sum_verify(mount, rows))
                else:
                    reader.append(plain_read(rows))
            log("verification on %s, %s run %d: program %.3f s, md5sum %.3f s, reader %.3f s%s"
                % (fs, mode, i + 1, program[-1]["seconds"], baseline[-1], reader[-1],
                   ", program loaded %.3f s" % loaded[-1]["seconds"] if loaded else ""))
        results[fs][mode] = {"program": program, "md5sum": baseline, "reader": reader,
                             "loaded": loaded}
