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
     of that volume. Peak memory of the program's process, above its
     resident size before the run, for that set and for one file of
     512 MiB (--big-file).
  3. Start-up: process start to first rendered frame of the program's window
     against a minimal Qt Quick ApplicationWindow of the same build, seen
     from outside through the scene graph's frame log on stderr.
  4. Responsiveness: the longest gap between two turns of the main event
     loop during 1 and 2.
  5. Closing: the window closed (WM_DELETE_WINDOW) while a run requests,
     verifies, downloads or writes; seconds until the process is gone, its
     exit status, and what the box holds after (bench/closetime.py).
"""

import argparse
import collections
import datetime
import hashlib
import json
import os
import platform
import random
import shutil
import signal
import statistics
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
sys.path.insert(0, os.path.join(TOOLS, "standin"))
import launch  # noqa: E402
import closetime  # noqa: E402

FAST_THRESHOLD = 0x60000  # files announced at this size or more: fast digest
FAST_OFFSET = 0x40000
KIB = 1024
MIB = 1024 * 1024

VERIFY_FILES = 300
FAT_VERIFY_FILES = 300  # FUSE writes the 553 MiB in about 15 s; the box is kept
VERIFY_MIN = 100 * KIB
VERIFY_MAX = 8 * MIB
SYNC_GROUPS = "100x1M,10x20M"
LARGEST_SYNC_FILE = 20 * MIB


def log(*args):
    print("bench:", *args, file=sys.stderr, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def median(values):
    return statistics.median(values) if values else float("nan")


def median_ratio(numerators, denominators):
    """Median of the ratios of runs made side by side (run i of each)."""
    return median([n / d for n, d in zip(numerators, denominators)])


# ---------------------------------------------------------------- boxes

def plug_box(image, mount, label, size_mib, fresh, fs="ext4", speed=None):
    os.makedirs(os.path.dirname(image), exist_ok=True)
    cmd = [os.path.join(TOOLS, "testbox.sh"), "plug", "--image", image, "--mount", mount,
           "--label", label, "--size", str(size_mib), "--fs", fs]
    if fresh:
        cmd.append("--fresh")
    if speed:
        cmd += ["--speed", str(speed)]
    run(cmd, stdout=subprocess.DEVNULL)


def unplug_box(mount):
    subprocess.run([os.path.join(TOOLS, "testbox.sh"), "unplug", "--mount", mount],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def empty_box(mount):
    for name in os.listdir(mount):
        if name == "lost+found":
            continue
        path = os.path.join(mount, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    run(["sync", "-f", mount])


def drop_caches():
    """Empties the page cache; False when this machine does not allow it."""
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return True
    except OSError:
        return False


def cached_pages(paths):
    """Pages of these files in the page cache (fincore), or None."""
    try:
        out = subprocess.run(["fincore", "--bytes", "--noheadings", "--raw", "-o", "RES"]
                             + paths, check=True, capture_output=True, text=True).stdout
        return sum(int(x) for x in out.split())
    except (OSError, subprocess.CalledProcessError, ValueError):
        return None


# ---------------------------------------------------------------- 1. verification

def verify_sizes(rng):
    """300 sizes spread log-uniformly from 100 KiB to 8 MiB, plus the sizes
    on either side of the fast-digest threshold."""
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


def make_verify_box(state, fresh, fs="ext4", count=VERIFY_FILES):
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
    for k, size in enumerate(verify_sizes(rng)[:count]):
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


def program_verify(harness, listing):
    out = run([harness, "verify", "--list", listing], capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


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
        count = VERIFY_FILES if fs == "ext4" else args.fat_verify_files
        if count <= 0:
            continue
        mount, listing, rows = make_verify_box(state, args.fresh, fs, count)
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
    can_drop = drop_caches()
    if can_drop:
        resident = cached_pages(paths)
        if resident not in (None, 0) and resident > 0.01 * total:
            log("dropping caches leaves %d bytes of the files cached; no cold runs" % resident)
            can_drop = False
    if can_drop and args.cold_runs > 0:
        modes.append("cold")
    else:
        log("cold-cache runs skipped (caches cannot be dropped here)")
    results[fs] = {"files": len(rows), "bytesOnBox": total, "fastFiles": fast,
                   "coldPossible": can_drop}

    for mode in modes:
        runs = args.runs if mode == "warm" else args.cold_runs
        if mode == "warm":
            md5sum_verify(mount, rows)  # fills the cache
            program_verify(harness, listing)
        program, baseline, reader = [], [], []
        for i in range(runs):
            order = ("program", "md5sum", "reader")
            for who in order[i % 3:] + order[:i % 3]:
                if mode == "cold":
                    drop_caches()
                if who == "program":
                    program.append(program_verify(harness, listing))
                elif who == "md5sum":
                    baseline.append(md5sum_verify(mount, rows))
                else:
                    reader.append(plain_read(rows))
            log("verification on %s, %s run %d: program %.3f s, md5sum %.3f s, reader %.3f s" %
                (fs, mode, i + 1, program[-1]["seconds"], baseline[-1], reader[-1]))
        results[fs][mode] = {"program": program, "md5sum": baseline, "reader": reader}


# ---------------------------------------------------------------- 2. synchronisation

class StandIn:
    def __init__(self, port, data, tls, bench_files=SYNC_GROUPS):
        self.tls = tls
        self.process = launch.StandInProcess(data, tls, port=port,
                                             extra_args=["--bench-files", bench_files])
        try:
            # No time limit: the first start writes the benchmark files.
            self.base = self.process.start(timeout=None)
        except launch.StandInError as e:
            raise SystemExit("bench: the stand-in did not start (port %d taken?): %s" % (port, e))
        self.origin = self.process.origin
        self.context = self.process.context

    def audio_list(self, character_id):
        req = urllib.request.Request(self.base + "/da/audio?language_code=en",
                                     data=b"&ids[]=%d" % character_id, method="POST")
        with urllib.request.urlopen(req, context=self.context) as reply:
            answer = json.load(reply)
        if not answer.get("result"):
            raise SystemExit("bench: the stand-in refused the audio list: %r" % answer)
        return answer["data"]

    def set_rate(self, mbps):
        req = urllib.request.Request(self.origin + "/_control/rate",
                                     data=json.dumps({"megabytesPerSecond": mbps or 0}).encode(),
                                     method="POST")
        with urllib.request.urlopen(req, context=self.context) as reply:
            reply.read()

    def stop(self):
        self.process.stop(timeout=10)


def program_sync(harness, listing, mount, probe):
    proc = subprocess.run([harness, "sync", "--list", listing, "--box", mount, "--probe", probe],
                          capture_output=True, text=True)
    if proc.returncode != 0:
        raise SystemExit("bench: harness sync failed:\n" + proc.stdout + proc.stderr)
    return json.loads(proc.stdout.strip().splitlines()[-1])


def curl_sync(config, cafile, mount):
    start = time.perf_counter()
    run(["curl", "--silent", "--show-error", "--fail", "--create-dirs", "--cacert", cafile,
         "--config", config])
    run(["sync", "-f", mount])
    return time.perf_counter() - start


# The three conditions of a synchronisation: the network's rate (MB/s, None:
# loopback as fast as it goes), the box's file system and its rate.
SYNC_CONDITIONS = [
    ("lab", None, "ext4", None, 1.25),
    ("household", 10, "fat", 20, 1.10),
    ("slow box", 50, "fat", 8, 1.10),
]


def is_big(record, big_size):
    return big_size > 0 and record["characterDir"].startswith("BENCH/%d/" % big_size)


def write_sync_lists(records, mount, listing, config):
    with open(listing, "w", encoding="utf-8") as lst, open(config, "w", encoding="utf-8") as cfg:
        for r in records:
            path = os.path.join(mount, r["characterDir"] + ".SMP")
            lst.write("%s\t%s\t%s\n" % (r["audioMd5"], r["audioUrl"], path))
            cfg.write('url = "%s"\noutput = "%s"\n' % (r["audioUrl"], path))


def sync_pair(i, harness, listing, config, cafile, mount, probe, total, program, baseline,
              flush):
    """One run of the program and one of curl + sync, each into an emptied box,
    in turns so that neither always goes first; flush: write the emptied box
    out before each run."""
    order = ("program", "curl") if i % 2 == 0 else ("curl", "program")
    for who in order:
        empty_box(mount)
        if flush:
            run(["sync", "-f", mount])
        if who == "program":
            result = program_sync(harness, listing, mount, probe)
            if result["bytesWritten"] != total:
                raise SystemExit("bench: the program wrote %d of %d bytes"
                                 % (result["bytesWritten"], total))
            program.append(result)
        else:
            baseline.append(curl_sync(config, cafile, mount))


def bench_sync(args, harness, state, standin, results):
    records = [r for r in standin.audio_list(990) if not is_big(r, args.big_file)]
    if len(records) != 110:
        raise SystemExit("bench: expected 110 benchmark files, the stand-in lists %d" % len(records))
    total = sum(r["fileSize"] for r in records)
    results["sync"] = {}
    wanted = set(args.conditions.split(","))
    mount = os.path.join(state, "sync-box")
    for name, net, fs, box_rate, goal in SYNC_CONDITIONS:
        if name not in wanted:
            continue
        unplug_box(mount)
        image = os.path.join(state, "sync-%s.img" % fs)
        plug_box(image, mount, "ORVA-BOX", 768, fresh=True, fs=fs, speed=box_rate)
        standin.set_rate(net)
        listing = os.path.join(state, "sync.list")
        config = os.path.join(state, "sync.curl")
        write_sync_lists(records, mount, listing, config)
        log("synchronisation, %s: %d files, %.0f MiB, network %s, %s box %s"
            % (name, len(records), total / MIB, "%s MB/s" % net if net else "loopback", fs,
               "%s MB/s" % box_rate if box_rate else "in memory"))
        probe = standin.origin + "/"
        cafile = os.path.join(standin.tls, "ca.pem")

        if not net and not box_rate:
            # One untimed round of each: the stand-in's files and both
            # programs' libraries come into the cache.
            empty_box(mount)
            program_sync(harness, listing, mount, probe)
            empty_box(mount)
            curl_sync(config, cafile, mount)

        program, baseline = [], []
        for i in range(args.sync_runs if (net or box_rate) else args.runs):
            sync_pair(i, harness, listing, config, cafile, mount, probe, total,
                      program, baseline, flush=True)
            log("synchronisation %s run %d: program %.3f s, curl+sync %.3f s" %
                (name, i + 1, program[-1]["seconds"], baseline[-1]))
        limits = [total / (net * 1e6)] if net else []
        if box_rate:
            limits.append(total / (box_rate * 1e6))
        results["sync"][name] = {"files": len(records), "bytes": total, "program": program,
                                 "curl": baseline, "goal": goal, "net": net, "fs": fs,
                                 "boxRate": box_rate,
                                 "physical": max(limits) if limits else None}
    standin.set_rate(None)
    unplug_box(mount)
    return mount


def bench_big_file(args, harness, state, standin, results):
    """One file of --big-file bytes from the stand-in on loopback into an empty
    ext4 box: peak memory above the resident size before the run, and the
    time against curl + sync for reference."""
    records = [r for r in standin.audio_list(990) if is_big(r, args.big_file)]
    if len(records) != 1:
        raise SystemExit("bench: expected one file of %d bytes, the stand-in lists %d"
                         % (args.big_file, len(records)))
    size = records[0]["fileSize"]
    mount = os.path.join(state, "sync-box")
    unplug_box(mount)
    box_mib = size // MIB + 256
    plug_box(os.path.join(state, "big-ext4.img"), mount, "ORVA-BOX", box_mib, fresh=True)
    listing = os.path.join(state, "big.list")
    config = os.path.join(state, "big.curl")
    write_sync_lists(records, mount, listing, config)
    probe = standin.origin + "/"
    cafile = os.path.join(standin.tls, "ca.pem")
    log("synchronisation of one file of %.0f MiB, loopback, ext4 box" % (size / MIB))
    program, baseline = [], []
    for i in range(args.big_runs):
        sync_pair(i, harness, listing, config, cafile, mount, probe, size,
                  program, baseline, flush=False)
        log("one %.0f MiB file, run %d: program %.3f s (peak %.1f MiB, before %.1f MiB), "
            "curl+sync %.3f s" % (size / MIB, i + 1, program[-1]["seconds"],
                                  program[-1]["peakKiB"] / KIB, program[-1]["rssBeforeKiB"] / KIB,
                                  baseline[-1]))
    results["bigFile"] = {"bytes": size, "program": program, "curl": baseline}
    unplug_box(mount)
    os.remove(os.path.join(state, "big-ext4.img"))


# ---------------------------------------------------------------- 3. start-up

def first_frame(cmd, env, timeout=30.0):
    """Seconds from process start to the scene graph's first rendered frame."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    seen_gl = False
    elapsed = None
    deadline = start + timeout
    try:
        for raw in proc.stderr:
            line = raw.decode("utf-8", "replace")
            if "GL_RENDERER" in line:
                seen_gl = True
            # The threaded loop also logs passes that skip rendering while
            # the window has no surface yet; those come before the GL set-up.
            if "Frame rendered with" in line and (seen_gl or "'software'" in line
                                                  or "'basic'" in line):
                elapsed = time.perf_counter() - start
                break
            if time.perf_counter() > deadline:
                break
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
    if elapsed is None:
        raise SystemExit("bench: no first frame from %s" % cmd[0])
    return elapsed


def bench_startup(args, build, state, results):
    if not os.environ.get("DISPLAY"):
        log("start-up skipped: no display")
        return
    base = dict(os.environ)
    base["QT_LOGGING_RULES"] = "qt.scenegraph.time.renderloop=true;qt.scenegraph.general=true"
    runtime = os.path.join(state, "xdg-runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    base["XDG_RUNTIME_DIR"] = runtime
    program = [os.path.join(build, "fablemoor")]
    minimal = [os.path.join(build, "bench", "fablemoor_minimal_window")]
    results["startup"] = {}
    # The scene graph the run command gets (OpenGL, here Mesa's software
    # rasteriser under Xvfb), then Qt Quick's own software renderer.
    for backend in ("default", "software"):
        env = dict(base)
        if backend == "software":
            env["QT_QUICK_BACKEND"] = "software"
        first_frame(program, env)
        first_frame(minimal, env)
        times = {"program": [], "minimal": []}
        for i in range(args.startup_runs):
            order = ("program", "minimal") if i % 2 == 0 else ("minimal", "program")
            for who in order:
                times[who].append(first_frame(program if who == "program" else minimal, env))
            log("start-up (%s) run %d: program %.3f s, minimal window %.3f s" %
                (backend, i + 1, times["program"][-1], times["minimal"][-1]))
        results["startup"][backend] = times


# ---------------------------------------------------------------- table

def machine():
    cpu = "unknown CPU"
    try:
        for line in open("/proc/cpuinfo", encoding="utf-8"):
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return "%d cores (nproc), %s, Linux %s" % (os.cpu_count() or 0, cpu, platform.release())


def fmt_s(value):
    return "%.3f s" % value


def table(results, runs):
    rows = []

    def row(name, program, baseline, ratio, goal, met):
        rows.append((name, program, baseline, ratio, goal, "yes" if met else "**no**"))

    for fs, v in results.get("verify", {}).items():
        for mode in ("warm", "cold"):
            if mode not in v:
                continue
            ps = [r["seconds"] for r in v[mode]["program"]]
            p = median(ps)
            b = median(v[mode]["md5sum"])
            speed = median_ratio(v[mode]["md5sum"], ps)
            row("1. Verification, %s box, %s cache, %d files, %.0f MiB"
                % (fs, mode, v["files"], v["bytesOnBox"] / MIB), fmt_s(p),
                "md5sum " + fmt_s(b), "%.1f× faster" % speed, "≥ 10× faster", speed >= 10)
            if v[mode].get("reader"):
                r = v[mode]["reader"]
                row("1. Ceiling, %s box, %s cache: reading only those bytes, no digest"
                    % (fs, mode), fmt_s(median(r)), "md5sum " + fmt_s(b),
                    "%.1f× faster" % median_ratio(v[mode]["md5sum"], r), "reported", True)
        every = v["warm"]["program"]
        per_fast = median([r["bytesReadPerFastFile"] for r in every])
        per_full = median([r["bytesReadPerFullFile"] for r in every])
        per_file = median([r["bytesRead"] / r["files"] for r in every])
        baseline_per_file = v["bytesOnBox"] / v["files"]
        row("1. Bytes read per fast-digest file, %s (%d files)" % (fs, v["fastFiles"]),
            "{:,.0f} B".format(per_fast), "md5sum: whole file", "–", "≤ 131,072 B",
            per_fast <= 131072)
        row("1. Bytes read per file, %s, all %d" % (fs, v["files"]), "{:,.0f} B".format(per_file),
            "md5sum {:,.0f} B".format(baseline_per_file),
            "%.1f× fewer" % (baseline_per_file / per_file),
            "(full-digest files: {:,.0f} B each)".format(per_full), True)
    s = results.get("sync")
    for name, c in (s or {}).items():
        ps = [r["seconds"] for r in c["program"]]
        p = median(ps)
        b = median(c["curl"])
        ratio = median_ratio(ps, c["curl"])
        where = "network %s, %s box%s" % (
            "%g MB/s" % c["net"] if c["net"] else "loopback", c["fs"],
            " %g MB/s" % c["boxRate"] if c["boxRate"] else "")
        physical = ("; physical limit %s (program %.2f×)" % (fmt_s(c["physical"]), p / c["physical"])
                    if c["physical"] else "")
        row("2. Synchronisation, %s (%s), %d files, %.0f MiB" % (name, where, c["files"],
                                                                c["bytes"] / MIB),
            fmt_s(p), "curl + sync " + fmt_s(b) + physical, "%.2f×" % ratio,
            "≤ %.2f×" % c["goal"], ratio <= c["goal"])
        switches = [r["contextSwitches"] for r in c["program"] if "contextSwitches" in r]
        if switches:
            main_switches = [r["mainThreadContextSwitches"] for r in c["program"]]
            row("2. Context switches per MiB transferred, %s" % name,
                "%.0f" % (median(switches) / (c["bytes"] / MIB)),
                "main thread alone %.1f" % (median(main_switches) / (c["bytes"] / MIB)),
                "–", "reported", True)
        peak = max(r["peakKiB"] for r in c["program"]) * KIB
        before = median([r["rssBeforeKiB"] for r in c["program"]]) * KIB
        row("2. Peak memory during synchronisation, %s" % name, "%.1f MiB" % (peak / MIB),
            "RSS before the run %.1f MiB" % (before / MIB), "%.1f MiB above" % ((peak - before) / MIB),
            "≤ 64 MiB above", peak - before <= 64 * MIB)
    big = results.get("bigFile")
    if big and big["program"]:
        peak = max(r["peakKiB"] for r in big["program"]) * KIB
        before = median([r["rssBeforeKiB"] for r in big["program"]]) * KIB
        row("2. Peak memory during synchronisation, one file of %.0f MiB (loopback, ext4; "
            "program %s, curl + sync %s)" % (big["bytes"] / MIB,
                                             fmt_s(median([r["seconds"] for r in big["program"]])),
                                             fmt_s(median(big["curl"]))),
            "%.1f MiB" % (peak / MIB), "RSS before the run %.1f MiB" % (before / MIB),
            "%.1f MiB above" % ((peak - before) / MIB), "≤ 64 MiB above",
            peak - before <= 64 * MIB)
    for backend, st in results.get("startup", {}).items():
        p = median(st["program"])
        b = median(st["minimal"])
        ratio = median_ratio(st["program"], st["minimal"])
        name = {"default": "OpenGL (Mesa llvmpipe, as tools/run.sh)",
                "software": "QT_QUICK_BACKEND=software"}[backend]
        row("3. Start-up to first frame, %s" % name, fmt_s(p),
            "minimal window " + fmt_s(b), "%.2f×" % ratio, "≤ 1.5×", ratio <= 1.5)
    def gap_rows(name, runs):
        worst = max(runs, key=lambda r: r["longestGapMs"])
        row("4. Longest event-loop gap, %s" % name, "%.1f ms" % worst["longestGapMs"],
            "median of runs %.1f ms; main thread's processor time in the worst gap %.1f ms, "
            "waiting for a processor %.0f ms per run"
            % (median([r["longestGapMs"] for r in runs]), worst["longestGapBusyMs"],
               median([r["runQueueWaitMs"] for r in runs])),
            "–", "≤ 17 ms", worst["longestGapMs"] <= 17)

    for fs, v in results.get("verify", {}).items():
        gap_rows("verification, %s" % fs, [r for mode in ("warm", "cold") if mode in v
                                           for r in v[mode]["program"]])
    for name, c in (s or {}).items():
        gap_rows("synchronisation, %s" % name, c["program"])
    if big and big["program"]:
        gap_rows("synchronisation, one file of %.0f MiB" % (big["bytes"] / MIB), big["program"])
    closetime.table_rows(results.get("close"), row)

    header = ("Benchmark", "Program", "Baseline", "Ratio", "Goal", "Met")
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    stamp = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    intro = ("Run of %s on %s. Medians of %s runs each (start-up: %s pairs per renderer); times of the program "
             "and its baseline measured alternately in the same session; the event-loop gap "
             "is the worst run (timer interval 5 ms); ratios are medians of the ratios of runs made "
             "side by side." %
             (stamp, machine(), runs["runs"], runs["startup_runs"]))
    return intro + "\n\n" + "\n".join(lines)


# ---------------------------------------------------------------- main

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
    p.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    p.add_argument("--port", type=int, default=int(os.environ.get("FABLEMOOR_PORT", "47643")))
    p.add_argument("--runs", type=int, default=5, help="runs of 1 and 2 (default 5)")
    p.add_argument("--cold-runs", type=int, default=3, help="cold-cache runs of 1 (default 3)")
    p.add_argument("--startup-runs", type=int, default=10, help="runs of 3 (default 10)")
    p.add_argument("--only", default="verify,sync,startup,close",
                   help="comma-separated subset of verify,sync,startup,close")
    p.add_argument("--fresh", action="store_true", help="write the verification box anew")
    p.add_argument("--conditions", default="lab,household,slow box",
                   help="synchronisation conditions, comma-separated (default all: "
                        "lab,household,slow box)")
    p.add_argument("--sync-runs", type=int, default=1,
                   help="runs of 2 under the rate-limited conditions (default 1; each takes "
                        "about a minute)")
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
    p.add_argument("--json", help="also write the raw results to this file")
    args = p.parse_args()

    if args.big_file in (MIB, LARGEST_SYNC_FILE):
        raise SystemExit("bench: --big-file must differ from the set's sizes (1M, 20M)")
    if os.geteuid() != 0:
        raise SystemExit("bench: needs root (loop-mounted boxes, dropping caches)")
    harness = os.path.join(args.build, "bench", "fablemoor_bench")
    if not os.access(harness, os.X_OK):
        raise SystemExit("bench: %s is missing; build with -DFABLEMOOR_BENCH=ON" % harness)
    state = os.path.join(args.build, "bench-state")
    os.makedirs(state, exist_ok=True)
    tls = os.path.join(ROOT, "build", "state", "tls")
    only = set(args.only.split(","))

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
            closetime.bench_close(args, results)
        if "sync" in only or "startup" in only:
            files = SYNC_GROUPS
            if "sync" in only and args.big_file > 0:
                files += "," + size_spec(args.big_file)
            standin = StandIn(args.port, os.path.join(state, "standin"), tls, files)
        if "sync" in only:
            if args.conditions:
                bench_sync(args, harness, state, standin, results)
            if args.big_file > 0:
                bench_big_file(args, harness, state, standin, results)
        if "startup" in only:
            if "sync" not in only:
                plug_box(os.path.join(state, "sync-ext4.img"), mounts[-1], "ORVA-BOX", 768,
                         fresh=False)
            bench_startup(args, args.build, state, results)
    finally:
        if standin:
            standin.stop()
        for m in mounts:
            unplug_box(m)
    log("done in %.0f s" % (time.monotonic() - started))
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1)
    print(table(results, {"runs": args.runs, "startup_runs": args.startup_runs}))


if __name__ == "__main__":
    main()
