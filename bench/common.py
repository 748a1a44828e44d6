"""What every benchmark shares: the checkout's paths, the sizes of the sets,
running commands, medians of runs made side by side, and the story boxes
(tools/testbox.sh) with the page cache around them."""

import os
import shutil
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOOLS = os.path.join(ROOT, "tools")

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

def plug_box(image, mount, label, size_mib, fresh, fs="ext4", speed=None, flush_ms=None):
    os.makedirs(os.path.dirname(image), exist_ok=True)
    cmd = [os.path.join(TOOLS, "testbox.sh"), "plug", "--image", image, "--mount", mount,
           "--label", label, "--size", str(size_mib), "--fs", fs]
    if fresh:
        cmd.append("--fresh")
    if speed:
        cmd += ["--speed", str(speed)]
    if flush_ms is not None:
        cmd += ["--flush-ms", str(flush_ms)]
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
