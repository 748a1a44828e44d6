"""A loaded machine beside the program's runs, and what each of the
harness's threads was given.

A parent's laptop rarely has both cores free: a browser or a video keeps
them busy. With --loaded, every run of the harness whose event-loop gaps
are reported (verification, the three synchronisation conditions, the big
file) is made once more, in the same round, with busy-loop processes at
nice 0 running from just before its start until just after its end. The
busy loops are the driver's children in its own session (so in the same
scheduling autogroup as the harness, where nice values decide between
them), and are killed whatever happens to the run.

Every run of the harness, quiet or loaded, is watched from outside: the
name, nice value and processor time of each of its threads, read from
/proc/PID/task every few milliseconds while it runs."""

import ctypes
import json
import os
import signal
import subprocess

from common import log

BUSY_COMMAND = ["sha256sum", "/dev/zero"]
BUSY_NICE = 0
SAMPLE_SECONDS = 0.025
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
# prctl(PR_SET_PDEATHSIG): a busy loop is killed if the driver itself dies
# before it could kill it.
PR_SET_PDEATHSIG = 1


def _busy_child():
    os.setpriority(os.PRIO_PROCESS, 0, BUSY_NICE)
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    except (OSError, AttributeError):
        pass


class BusyLoad:
    """count busy-loop processes at nice 0 while the with-block runs; none
    (count 0) leaves the machine as it is. Their processor time, which the
    driver's RUSAGE_CHILDREN counts with the run's, is added up in
    busy_seconds, so that it can be taken out again."""

    def __init__(self, count):
        self.count = count
        self.processes = []

    def __enter__(self):
        try:
            for _ in range(self.count):
                self.processes.append(subprocess.Popen(
                    BUSY_COMMAND, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, preexec_fn=_busy_child))
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        gone = [p.pid for p in self.processes if p.poll() is not None]
        self.stop()
        if gone and exc[0] is None:
            raise SystemExit("bench: busy loop(s) %s ended during the run" % gone)
        return False

    def stop(self):
        global busy_seconds
        for p in self.processes:
            if p.returncode is None:
                p.kill()
        for p in self.processes:
            if p.returncode is None:
                # wait4 rather than wait: the processor time it reports is
                # the busy loop's alone.
                _, status, usage = os.wait4(p.pid, 0)
                p.returncode = os.waitstatus_to_exitcode(status)
                busy_seconds += usage.ru_utime + usage.ru_stime
        self.processes = []


# Processor time of every busy loop ended so far.
busy_seconds = 0.0


def thread_sample(pid):
    """Each thread of process pid: {tid: (name, nice, processor seconds)}."""
    threads = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return threads
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid), encoding="utf-8",
                      errors="replace") as f:
                stat = f.read()
        except OSError:
            continue  # ended meanwhile
        # The name is in parentheses and may hold spaces; the fields after
        # it count from 3 (state).
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        threads[int(tid)] = (name, int(fields[16]), (int(fields[11]) + int(fields[12]))
                             / CLOCK_TICKS)
    return threads


def run_watched(cmd, busy_loops=0):
    """Runs cmd to its end with that many busy loops beside it, reading its
    threads meanwhile. Returns (returncode, stdout, stderr, threads), threads
    a list of {"name", "main", "nice": [values seen], "cpuSeconds",
    "cpuByNice": {nice: seconds}}, one per thread that was seen. The
    processor time a thread used between two readings counts at the nice
    value of the second (a worker lowers itself as it starts: what it used
    before its first reading counts at the value then read)."""
    seen = {}
    with BusyLoad(busy_loops):
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            while True:
                try:
                    out, err = proc.communicate(timeout=SAMPLE_SECONDS)
                    break
                except subprocess.TimeoutExpired:
                    for tid, (name, nice, cpu) in thread_sample(proc.pid).items():
                        t = seen.setdefault(tid, {"name": name, "main": tid == proc.pid,
                                                  "nice": [], "cpuSeconds": 0.0,
                                                  "cpuByNice": {}})
                        t["name"] = name  # a thread names itself once started
                        if nice not in t["nice"]:
                            t["nice"].append(nice)
                        used = max(cpu - t["cpuSeconds"], 0.0)
                        t["cpuByNice"][nice] = t["cpuByNice"].get(nice, 0.0) + used
                        t["cpuSeconds"] = max(t["cpuSeconds"], cpu)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
    return proc.returncode, out, err, list(seen.values())



def bench_idle(harness, runs, seconds, busy_loops):
    """The floor under the gap rows: the harness's event loop with nothing
    to do (fablemoor_bench idle), for seconds at a time, quiet and beside
    busy_loops busy loops in turns, runs of each. Returns {"program":
    [...], "loaded": [...]}, each run's JSON."""
    out = {"program": [], "loaded": []}
    for i in range(runs):
        order = ("program", "loaded") if i % 2 == 0 else ("loaded", "program")
        for side in order:
            code, stdout, stderr, _ = run_watched(
                [harness, "idle", "--seconds", str(seconds)],
                busy_loops if side == "loaded" else 0)
            if code != 0:
                raise SystemExit("bench: harness idle failed:\n" + stdout + stderr)
            out[side].append(dict(json.loads(stdout.strip().splitlines()[-1]),
                                  load=busy_loops if side == "loaded" else 0))
        log("idle event loop run %d: longest gap %.1f ms quiet, %.1f ms loaded"
            % (i + 1, out["program"][-1]["longestGapMs"], out["loaded"][-1]["longestGapMs"]))
    return out
