"""What every benchmark shares: the checkout's paths, the sizes of the sets,
running commands, medians of runs made side by side, and the story boxes
(tools/testbox.sh) with the page cache around them."""

import os
import shutil
import statistics
import subprocess
import sys
import typing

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
FLUSH_MS = 20  # a USB stick's flush takes about 10 to 30 ms


class Sets(typing.NamedTuple):
    """The files the benchmarks run over."""
    # 1: the sizes of the verification set; None: VERIFY_FILES sizes spread
    # log-uniformly from VERIFY_MIN to VERIFY_MAX (verification.verify_sizes).
    verify_sizes: typing.Optional[tuple]
    # 2: the stand-in's COUNTxSIZE groups of the synchronisation set.
    sync_groups: str
    # 2c: one dropped connection per drop_every bytes of the set, each on a
    # file of its own, drop_after bytes into its body.
    drop_every: int
    drop_after: int
    # 2d, 2e: (name, files, size of a file, the box's wait per flush in ms
    # or None for a plain loop device, goal against curl + sync); a set's
    # files are a group of the stand-in's, of sync_groups or small_groups.
    small_sets: tuple
    # 2g: files of 2 KiB written and fsynced, MiB written by dd, runs.
    calibration: tuple

    @property
    def small_groups(self):
        """The stand-in's groups of the sets on a plain loop device; the
        flushing box's set is a group of sync_groups."""
        return ",".join("%dx%d" % (files, size)
                        for _, files, size, flush_ms, _ in self.small_sets if flush_ms is None)


FULL = Sets(
    verify_sizes=None,
    sync_groups="100x1M,10x20M",
    drop_every=50 * MIB, drop_after=10 * MIB,
    small_sets=(("lab", 1000, 2 * KIB, None, 2.0),
                ("lab", 300, 256 * KIB, None, 1.5),
                ("flushing box", 100, MIB, FLUSH_MS, 1.25)),
    calibration=(100, 8, 3))

# bench.py --short: a few small files of each kind, enough for every row of
# the table and quick enough for the test suite (bench_short); they show
# that the benchmarks work, their figures mean nothing. The verification
# set holds files on either side of the fast-digest threshold.
SHORT = Sets(
    verify_sizes=(VERIFY_MIN, FAST_THRESHOLD - 1, FAST_THRESHOLD, FAST_THRESHOLD + 1, MIB),
    sync_groups="3x512K,2x1M",
    drop_every=2 * MIB, drop_after=256 * KIB,
    small_sets=(("lab", 20, 2 * KIB, None, 2.0),
                ("lab", 4, 256 * KIB, None, 1.5),
                ("flushing box", 2, MIB, FLUSH_MS, 1.25)),
    calibration=(10, 1, 1))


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


def profiled(side, cmd):
    """cmd, under perf record when FABLEMOOR_BENCH_PERF names a folder: each
    run's profile goes there as <side>-<n>.data (bench/profile.py reads
    them). The threads seen from outside are then perf's."""
    folder = os.environ.get("FABLEMOOR_BENCH_PERF")
    if not folder:
        return cmd
    os.makedirs(folder, exist_ok=True)
    n = len([f for f in os.listdir(folder) if f.startswith(side + "-")]) + 1
    return ["perf", "record", "-q", "-e", "cpu-clock", "-F", "1999",
            "-o", os.path.join(folder, "%s-%d.data" % (side, n)), "--"] + cmd
