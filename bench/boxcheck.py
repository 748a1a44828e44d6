#!/usr/bin/env python3
"""Benchmark of the check of what is on the box, against md5sum.

    bench/boxcheck.py [--build build/bench] [--runs 5] [--files 100x100K,200x600K]

Builds nothing: give it a build made with -DFABLEMOOR_BENCH=ON (bench/run.sh
makes one in build/bench; `cmake --build build/bench --target
fablemoor_bench_boxcheck` adds this program to it). Needs root: the box is a
loop-mounted ext4 image inside a private mount namespace (the script enters
one itself) and the cold runs drop the page cache.

The stand-in serves the files as one benchmark character; they are copied
onto the box, so the check finds every one of them there. Each run times the
program's check (BoxInventory: the list request, then every file checked by
the digest verification uses on a worker thread) and md5sum over the same
files, warm and then cold, alternately; the table gives medians, the ratio
of md5sum's time to the check's, the bytes the check read per file against
the bound (a fast-digest file reads 131,072 bytes, a shorter one itself) and
the worst gap of the main loop.
"""
import argparse
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")
sys.path.insert(0, os.path.join(TOOLS, "standin"))
import launch  # noqa: E402
FAST_THRESHOLD = 0x60000
FAST_WINDOW = 131072


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def timed(cmd, **kw):
    start = time.monotonic()
    res = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)
    elapsed = (time.monotonic() - start) * 1000
    if res.returncode != 0:
        sys.exit("%s failed: %s" % (cmd[0], res.stderr))
    return elapsed, res.stdout


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--files", default="100x100K,200x600K",
                   help="the box's files as the stand-in's COUNTxSIZE groups")
    p.add_argument("--port", type=int, default=int(os.environ.get("FABLEMOOR_PORT", "47644")))
    args = p.parse_args()
    if os.geteuid() != 0:
        sys.exit("boxcheck: needs root")
    if os.environ.get("FABLEMOOR_PRIVATE_MOUNTS") != "1":
        env = dict(os.environ, FABLEMOOR_PRIVATE_MOUNTS="1")
        os.execvpe(os.path.join(TOOLS, "in-private-mounts.sh"),
                   [os.path.join(TOOLS, "in-private-mounts.sh"), sys.executable] + sys.argv, env)

    program = os.path.join(args.build, "bench", "fablemoor_bench_boxcheck")
    if not os.access(program, os.X_OK):
        sys.exit("boxcheck: no %s (cmake --build %s --target fablemoor_bench_boxcheck)"
                 % (program, args.build))
    state = os.path.join(args.build, "bench-state", "boxcheck")
    os.makedirs(state, exist_ok=True)
    tls = subprocess.run([os.path.join(TOOLS, "make-ca.sh"), os.path.join(ROOT, "build", "state", "tls")],
                         check=True, stdout=subprocess.PIPE, text=True).stdout.strip()

    standin = launch.StandInProcess(os.path.join(state, "standin-data"), tls, port=args.port,
                                    extra_args=["--bench-files", args.files])
    box_root = os.path.join(state, "box")
    plugged = False
    try:
        try:
            base_url = standin.start(timeout=None)
        except launch.StandInError:
            sys.exit("boxcheck: the stand-in did not start")
        context = ssl.create_default_context(cafile=os.path.join(tls, "ca.pem"))
        origin = base_url.rsplit("/api/", 1)[0]
        with urllib.request.urlopen(origin + "/_control/manifest", context=context) as r:
            manifest = json.loads(r.read().decode())
        character = manifest["benchCharacterId"]
        records = manifest["audio"][str(character)]
        total = sum(r["fileSize"] for r in records)
        size_mib = total // (1 << 20) + 64

        subprocess.run([os.path.join(TOOLS, "testbox.sh"), "plug", "--image",
                        os.path.join(state, "box.img"), "--mount", box_root, "--size",
                        str(size_mib), "--fresh"], check=True, stdout=subprocess.DEVNULL)
        plugged = True
        paths = []
        for r in records:
            target = os.path.join(box_root, r["characterDir"] + ".SMP")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(state, "standin-data", "audio", r["characterDir"] + ".SMP"),
                            target)
            paths.append(target)
        subprocess.run(["sync"], check=True)
        bound = sum(FAST_WINDOW if r["fileSize"] >= FAST_THRESHOLD else r["fileSize"]
                    for r in records)
        fast = sum(1 for r in records if r["fileSize"] >= FAST_THRESHOLD)

        check_cmd = [program, "--base-url", base_url, "--ca", os.path.join(tls, "ca.pem"),
                     "--box", box_root, "--character", str(character)]
        results = {k: [] for k in ("check warm", "check cold", "md5sum warm", "md5sum cold",
                                   "list warm", "list cold")}
        gaps, read = [], []
        for run in range(args.runs):
            for kind in ("warm", "cold"):
                if kind == "cold":
                    drop_caches()
                _, out = timed(check_cmd)
                line = json.loads(out.strip().splitlines()[-1])
                if line["state"] != "all":
                    sys.exit("boxcheck: the check found %r, not every file" % line["state"])
                results["check " + kind].append(line["ms"])
                results["list " + kind].append(line["listMs"])
                gaps.append(line["gapMs"])
                read.append(line["workerBytes"])
                if kind == "cold":
                    drop_caches()
                ms, _ = timed(["md5sum"] + paths)
                results["md5sum " + kind].append(ms)

        print()
        print("Check of what is on the box: %d files (%d by the fast digest), %.0f MB, %d runs"
              % (len(records), fast, total / 1e6, args.runs))
        print("| Cache | Check (ms) | of which the list (ms) | md5sum (ms) | md5sum ÷ check |")
        print("|---|---|---|---|---|")
        for kind in ("warm", "cold"):
            c = results["check " + kind]
            m = results["md5sum " + kind]
            ratios = [b / a for a, b in zip(c, m)]
            print("| %s | %.0f | %.0f | %.0f | %.1f× |"
                  % (kind, statistics.median(c), statistics.median(results["list " + kind]),
                     statistics.median(m), statistics.median(ratios)))
        print("Bytes read by the check's threads: median %.0f; bound for these files %d "
              "(131,072 per fast-digest file, the whole of a shorter one); the rest is the list"
              % (statistics.median(read), bound))
        print("Worst main-loop gap during a check: median %.1f ms, worst %.1f ms"
              % (statistics.median(gaps), max(gaps)))
    finally:
        if plugged:
            subprocess.run([os.path.join(TOOLS, "testbox.sh"), "unplug", "--mount", box_root])
        standin.stop()


if __name__ == "__main__":
    main()
