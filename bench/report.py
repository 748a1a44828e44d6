"""The table of every benchmark's figures, as printed at the end of a run
and kept in bench/results/."""

import datetime
import os
import platform

import closing
from common import KIB, MIB, median, median_ratio
from load import BUSY_COMMAND, SAMPLE_SECONDS
from smallfiles import FLUSH_CALLS, size_text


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
            # Against md5sum on ext4; a FAT box through FUSE has its own
            # ceiling, well under 10× (reported).
            ext4 = fs == "ext4"
            row("1. Verification, %s box, %s cache, %d files, %.0f MiB"
                % (fs, mode, v["files"], v["bytesOnBox"] / MIB), fmt_s(p),
                "md5sum " + fmt_s(b), "%.1f× faster" % speed,
                "≥ 10× faster" if ext4 else "reported", speed >= 10 or not ext4)
            if v[mode].get("reader"):
                r = v[mode]["reader"]
                share = median_ratio(r, ps)
                row("1. Ceiling, %s box, %s cache: reading only those bytes, no digest"
                    % (fs, mode), fmt_s(median(r)),
                    "md5sum %s (%.1f× faster); the program %.2f× the ceiling's speed"
                    % (fmt_s(b), median_ratio(v[mode]["md5sum"], r), share),
                    "%.2f×" % share, "≥ 0.9× (the program)", share >= 0.9)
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
        baseline_rows("%s (%s), %d files, %.0f MiB" % (name, where, c["files"], c["bytes"] / MIB),
                      name, c, row)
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
    drops = results.get("drops")
    if drops and drops["program"]:
        ps = [r["seconds"] for r in drops["program"]]
        cs = [r["seconds"] for r in drops["clean"]]
        ratio = median_ratio(ps, cs)
        row("2. Synchronisation, %s (network %g MB/s, %s box %g MB/s), %d files, %.0f MiB, "
            "%d dropped connections (one per %s), each resumed"
            % (drops["condition"], drops["net"], drops["fs"], drops["boxRate"], drops["files"],
               drops["bytes"] / MIB, drops["drops"], size_text(drops["every"])),
            fmt_s(median(ps)), "without drops " + fmt_s(median(cs)), "%.2f×" % ratio,
            "≤ %.2f×" % drops["goal"], ratio <= drops["goal"])
    big = results.get("bigFile")
    if big and big["program"]:
        what = "one file of %.0f MiB" % (big["bytes"] / MIB)
        baseline_rows(what + " (loopback, ext4)", what, big, row)
        peak = max(r["peakKiB"] for r in big["program"]) * KIB
        before = median([r["rssBeforeKiB"] for r in big["program"]]) * KIB
        row("2. Peak memory during synchronisation, one file of %.0f MiB (loopback, ext4; "
            "program %s, curl + sync %s)" % (big["bytes"] / MIB,
                                             fmt_s(median([r["seconds"] for r in big["program"]])),
                                             fmt_s(median(big["curl"]))),
            "%.1f MiB" % (peak / MIB), "RSS before the run %.1f MiB" % (before / MIB),
            "%.1f MiB above" % ((peak - before) / MIB), "≤ 64 MiB above",
            peak - before <= 64 * MIB)
    small = results.get("small", [])
    flush_cost_row(results.get("flushCost"), row)
    small_rows(small, row)
    for backend, st in results.get("startup", {}).items():
        p = median(st["program"])
        b = median(st["minimal"])
        ratio = median_ratio(st["program"], st["minimal"])
        name = {"default": "OpenGL (Mesa llvmpipe, as tools/run.sh)",
                "software": "QT_QUICK_BACKEND=software"}[backend]
        row("3. Start-up to first frame, %s" % name, fmt_s(p),
            "minimal window " + fmt_s(b), "%.2f×" % ratio, "≤ 1.25×", ratio <= 1.25)
    def gap_rows(name, runs, loaded=None):
        """The quiet runs' row and, when there are loaded runs (paired with
        the quiet ones round by round), theirs beside it."""
        gap_row(name, runs, row)
        if loaded:
            gap_row(name + ", loaded", loaded, row)
            loaded_rows.append((name, runs, loaded))

    loaded_rows = []
    for fs, v in results.get("verify", {}).items():
        modes = [mode for mode in ("warm", "cold") if mode in v]
        gap_rows("verification, %s" % fs, [r for mode in modes for r in v[mode]["program"]],
                 [r for mode in modes for r in v[mode].get("loaded", [])])
    for name, c in (s or {}).items():
        gap_rows("synchronisation, %s" % name, c["program"], c.get("loaded"))
    if big and big["program"]:
        gap_rows("synchronisation, one file of %.0f MiB" % (big["bytes"] / MIB), big["program"],
                 big.get("loaded"))
    idle_rows(results.get("idle"), row)
    for name, quiet, loaded in loaded_rows:
        load_time_row(name, quiet, loaded, row)
    thread_rows(results, row)
    for c in small:
        if c["program"]:
            gap_rows("synchronisation, %s, %s files of %s" % (c["name"], "{:,}".format(c["files"]),
                                                             size_text(c["size"])), c["program"])
    close_rows(results.get("close"), row)

    header = ("Benchmark", "Program", "Baseline", "Ratio", "Goal", "Met")
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    stamp = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    if results.get("small"):
        runs = dict(runs, runs="%s (many small files: %d)" % (
            runs["runs"], len(results["small"][0]["program"])))
    intro = ("Run of %s on %s. Medians of %s runs each (start-up: %s pairs per renderer); times of the program "
             "and its baseline measured alternately in the same session; the event-loop gap "
             "is the worst run (timer interval 5 ms); ratios are medians of the ratios of runs made "
             "side by side." %
             (stamp, machine(), runs["runs"], runs["startup_runs"]))
    if runs.get("load"):
        intro += (" Loaded: the same run of the program once more in each round, with %d "
                  "busy-loop processes (%s, nice 0) from just before its start to just after "
                  "its end." % (runs["load"], " ".join(BUSY_COMMAND)))
    return intro + "\n\n" + "\n".join(lines)


# ---------------------------------------------------------------- 4. event-loop gaps

GAP_GOAL_MS = 17
# The window's thread keeps the default nice value; every thread that does
# a run's work is lowered below it (core/ThreadNiceness.h).
WINDOW_NICE = 0
WORKER_NICE = 5
# A thread that used less processor time than this in a run does no work
# that could hold the window's thread back (Qt's idle helper threads).
BUSY_THREAD_SECONDS = 0.01


def gap_row(name, runs, row, judged=True):
    """The worst run's gap, against the goal unless judged is False (a
    floor, reported)."""
    worst = max(runs, key=lambda r: r["longestGapMs"])
    load = worst.get("load", 0)
    row("4. Longest event-loop gap, %s" % name, "%.1f ms" % worst["longestGapMs"],
        "%smedian of runs %.1f ms; main thread's processor time in the worst gap %.1f ms, "
        "waiting for a processor %.0f ms per run"
        % ("%d busy loops at nice 0 beside each run; " % load if load else "",
           median([r["longestGapMs"] for r in runs]), worst["longestGapBusyMs"],
           median([r["runQueueWaitMs"] for r in runs])),
        "–", "≤ %d ms" % GAP_GOAL_MS if judged else "reported",
        worst["longestGapMs"] <= GAP_GOAL_MS or not judged)


def idle_rows(idle, row):
    """The floor under the gap rows: the same event loop and timer with no
    work at all, quiet and loaded."""
    if not idle or not idle["program"]:
        return
    for side, suffix in (("program", ""), ("loaded", ", loaded")):
        runs = idle[side]
        if runs:
            gap_row("the event loop alone (Qt's floor: the harness with no work, %.1f s a run)%s"
                    % (median([r["seconds"] for r in runs]), suffix), runs, row, judged=False)


def load_time_row(name, quiet, loaded, row):
    """How much longer a run takes with the machine loaded: the loaded runs
    against the quiet runs of the same rounds."""
    qs = [r["seconds"] for r in quiet]
    ls = [r["seconds"] for r in loaded]
    row("4. Time of a run with the machine loaded, %s" % name, fmt_s(median(ls)),
        "the same run on the quiet machine %s (same rounds); main thread waiting for a "
        "processor %.0f ms per run loaded, %.0f ms quiet"
        % (fmt_s(median(qs)), median([r["runQueueWaitMs"] for r in loaded]),
           median([r["runQueueWaitMs"] for r in quiet])),
        "%.2f×" % median_ratio(ls, qs), "reported", True)


def threads_by_name(runs):
    """Per thread name ("main" for the main thread): the nice values seen
    in any run, the median processor time per run (of the runs it was seen
    in), the most it used in one run at a nice value below the workers',
    and in how many runs it was seen."""
    every = {}
    for r in runs:
        names = {}
        for t in r.get("threads", []):
            name = "main" if t["main"] else t["name"]
            entry = names.setdefault(name, {"nice": set(), "cpu": 0.0, "below": 0.0})
            entry["nice"].update(t["nice"])
            entry["cpu"] += t["cpuSeconds"]
            entry["below"] += sum(cpu for nice, cpu in t.get("cpuByNice", {}).items()
                                  if int(nice) < WORKER_NICE)
        for name, e in names.items():
            agg = every.setdefault(name, {"nice": set(), "cpu": [], "below": 0.0, "runs": 0})
            agg["nice"] |= e["nice"]
            agg["cpu"].append(e["cpu"])
            agg["below"] = max(agg["below"], e["below"])
            agg["runs"] += 1
    return {name: dict(e, cpu=median(e["cpu"])) for name, e in every.items()}


def thread_rows(results, row):
    """The nice values of the harness's threads, read from outside during
    the verification and the synchronisation runs, quiet and loaded."""
    verify = [r for v in results.get("verify", {}).values() for mode in ("warm", "cold")
              if mode in v for key in ("program", "loaded") for r in v[mode].get(key, [])]
    sync = [r for c in (results.get("sync") or {}).values() for key in ("program", "loaded")
            for r in c.get(key, [])]
    big = results.get("bigFile") or {}
    sync += big.get("program", []) + big.get("loaded", [])
    for what, runs in (("verification", verify), ("synchronisation", sync)):
        runs = [r for r in runs if r.get("threads")]
        if not runs:
            continue
        threads = threads_by_name(runs)
        order = sorted(threads.items(), key=lambda kv: (kv[0] != "main", -kv[1]["cpu"]))

        def describe(name, e):
            text = "%s: nice %s, %.3f s a run" % (
                name, "/".join(str(n) for n in sorted(e["nice"])), e["cpu"])
            if name != "main" and len(e["nice"]) > 1:
                text += " (at most %.3f s of a run below nice %d)" % (e["below"], WORKER_NICE)
            if e["runs"] != len(runs):
                text += " (in %d of %d runs)" % (e["runs"], len(runs))
            return text

        # Threads that work at a nice value above the window's thread's share.
        high = [name for name, e in order
                if name != "main" and e["below"] >= BUSY_THREAD_SECONDS]
        main_ok = threads.get("main", {}).get("nice") == {WINDOW_NICE}
        row("4. Nice value of each thread of the harness during %s (read from /proc every "
            "%.0f ms, %d runs; processor time a run, median)"
            % (what, SAMPLE_SECONDS * 1000, len(runs)),
            "; ".join(describe(name, e) for name, e in order),
            ("**working below nice %d: %s**" % (WORKER_NICE, ", ".join(high)) if high
             else "no thread but the main one used %.0f ms or more of a run below nice %d"
             % (BUSY_THREAD_SECONDS * 1000, WORKER_NICE)),
            "–", "main thread %d, working threads ≥ %d" % (WINDOW_NICE, WORKER_NICE),
            main_ok and not high)


# ---------------------------------------------------------------- 2. the baselines on loopback

VERIFIED_GOAL = 1.0  # the program against the verified copy, in time
PROCESSOR_GOAL = 1.5  # and in processor time
SIDE_NAMES = {"curl": "curl + sync", "verified": "verified copy", "floor": "Qt floor"}


def seconds(runs):
    return [r["seconds"] if isinstance(r, dict) else r for r in runs]


def ms_per_mib(cpu, size):
    return "%.2f ms/MiB" % (median(cpu) * 1000 / (size / MIB))


def baseline_rows(what, short, c, row):
    """Rows of the verified copy, Qt's floor and the processor time, for a
    set run with every side (the lab condition, the big file)."""
    if not c.get("verified") or not c.get("floor"):
        return
    ps, cs = seconds(c["program"]), c["curl"]
    vs, fs = c["verified"], seconds(c["floor"])
    big = short != "lab"
    if big:
        # The lab set has this row as its main one.
        ratio = median_ratio(ps, cs)
        row("2. Synchronisation against curl + sync, %s" % what, fmt_s(median(ps)),
            "curl + sync %s" % fmt_s(median(cs)), "%.2f×" % ratio, "≤ 1.25×", ratio <= 1.25)
    ratio = median_ratio(ps, vs)
    row("2. Synchronisation against the verified copy, %s" % what, fmt_s(median(ps)),
        "verified copy (a file: curl piped through tee into md5sum, one curl and one "
        "connection a file; then sync -f) %s%s"
        % (fmt_s(median(vs)),
           "; curl + sync %s (program %.2f×)" % (fmt_s(median(cs)), median_ratio(ps, cs))
           if big else ""),
        "%.2f×" % ratio, "≤ %.2f×" % VERIFIED_GOAL, ratio <= VERIFIED_GOAL)
    ratio = median_ratio(ps, fs)
    row("2. Synchronisation against Qt's floor, %s" % what, fmt_s(median(ps)),
        "Qt floor (one QNetworkAccessManager, each reply's data written, one syncfs) %s; "
        "the floor against curl + sync %.2f×, against the verified copy %.2f×; its peak "
        "memory %.1f MiB, the program's %.1f MiB"
        % (fmt_s(median(fs)), median_ratio(fs, cs), median_ratio(fs, vs),
           max(r["peakKiB"] for r in c["floor"]) / KIB,
           max(r["peakKiB"] for r in c["program"]) / KIB),
        "%.2f×" % ratio, "reported", True)
    if c.get("tls"):
        row("2. TLS agreed with the stand-in, %s" % short, c["tls"]["qt"],
            "curl %s" % c["tls"]["curl"], "–", "reported", True)
    cpu = c["cpu"]
    size = c["bytes"]
    inside = ("; timed part alone (getrusage inside): program %s, Qt floor %s"
              % (ms_per_mib([r["cpuSeconds"] for r in c["program"]], size),
                 ms_per_mib([r["cpuSeconds"] for r in c["floor"]], size))
              if all("cpuSeconds" in r for r in c["program"] + c["floor"]) else "")
    ratio = median_ratio(cpu["program"], cpu["verified"])
    row("2. Processor time per MiB (user + system of every process of a side), %s" % short,
        ms_per_mib(cpu["program"], size),
        "; ".join("%s %s" % (SIDE_NAMES[side], ms_per_mib(cpu[side], size))
                  for side in ("verified", "curl", "floor")) + inside,
        "%.2f×" % ratio,
        "reported" if big else "≤ %.1f× the verified copy's" % PROCESSOR_GOAL,
        big or ratio <= PROCESSOR_GOAL)


# ---------------------------------------------------------------- 2. many small files

def flush_cost_row(cost, row):
    """What the flushing box's flushes cost without the program, against the lab box."""
    if not cost or "plain" not in cost or "flushing" not in cost:
        return
    plain, flushing = cost["plain"], cost["flushing"]
    extra_ms = (flushing["loop"] - plain["loop"]) * 1000 / cost["files"]
    per_flush = ("; %.1f ms a flush" % (extra_ms / flushing["flushesPerFile"])
                 if flushing["flushesPerFile"] else "")
    row("2. What flushes cost, flushing box (%d ms a flush) against the lab box: %d files of "
        "%s, each written and fsynced" % (cost["flushMs"], cost["files"], size_text(cost["size"])),
        fmt_s(flushing["loop"]),
        "lab box %s; %.1f ms more a file, %.1f device flushes a file%s; %d MiB by dd "
        "conv=fsync %s against %s" % (fmt_s(plain["loop"]), extra_ms, flushing["flushesPerFile"],
                                      per_flush, cost["ddMiB"], fmt_s(flushing["dd"]),
                                      fmt_s(plain["dd"])),
        "%.1f×" % (flushing["loop"] / plain["loop"]), "reported", True)


def small_rows(small, row):
    """Rows of the many small files through row(name, program, baseline, ratio, goal, met)."""
    for c in small:
        if not c["program"]:
            continue
        ps = [r["seconds"] for r in c["program"]]
        ratio = median_ratio(ps, c["curl"])
        box = "ext4 box, %d ms a flush" % c["flushMs"] if c["flushMs"] else "ext4 box"
        baseline = "curl + sync " + fmt_s(median(c["curl"]))
        if c.get("floor"):
            baseline += "; Qt's floor %s (%.2f× curl + sync; the program %.2f× it)" % (
                fmt_s(median(c["floor"])), median_ratio(c["floor"], c["curl"]),
                median_ratio(ps, c["floor"]))
        device = c["deviceFlushes"]
        if device["program"] is not None:
            baseline += "; device flushes: program %.1f per file, curl + sync %d in all" % (
                device["program"] / c["files"], device["curl"])
        row("2. Many small files, %s (loopback, %s), %s files of %s, %.0f MiB"
            % (c["name"], box, "{:,}".format(c["files"]), size_text(c["size"]),
               c["bytes"] / MIB),
            fmt_s(median(ps)), baseline, "%.2f×" % ratio, "≤ %.2f×" % c["goal"],
            ratio <= c["goal"])
    if small:
        # The flushing box's set first: there each flush costs what a stick's does.
        first, *others = sorted(small, key=lambda c: not c["flushMs"])

        def per_file(c):
            return sum(c["flushCalls"].values()) / c["files"]

        calls = ", ".join("%s ×%d" % (name, first["flushCalls"][name])
                          for name in FLUSH_CALLS if first["flushCalls"].get(name))
        row("2. Flushes asked for per file by the harness (%s; one run under strace), "
            "%s files of %s" % (", ".join(FLUSH_CALLS), "{:,}".format(first["files"]),
                                size_text(first["size"])),
            "%.2f" % per_file(first),
            "%s in all; %scurl + sync: one syncfs a run"
            % (calls or "none", "".join("%s files of %s: %.2f; " % (
                "{:,}".format(c["files"]), size_text(c["size"]), per_file(c)) for c in others)),
            "–", "reported", True)


# ---------------------------------------------------------------- 5. closing

KEY_THREAD = {"verifying": "VerifyThread", "downloading": "WriteFileThread",
              "writing": "WriteFileThread"}


def describe(stage, c):
    if stage == "requesting":
        return "audio-list reply held back by the stand-in"
    if stage == "verifying":
        return "%d files on a FAT box of %g MB/s, its cache emptied" % (c["files"], c["boxRate"])
    if stage == "downloading":
        return "fault slow-audio, 4 KiB every 100 ms, FAT box"
    return "%d files, %.1f MB, the largest %.1f MB, loopback onto a FAT box of %g MB/s" % (
        c["files"], c["bytes"] / 1e6, c["largest"] / 1e6, c["boxRate"])


def run_ok(r):
    b = r["box"]
    return (r["caught"] and r["seconds"] is not None and r["seconds"] <= closing.GOAL
            and r["exit"] == 0
            and not (b["torn"] or b["other"] or b["lost"]))


def close_rows(close, row):
    """Rows of benchmark 5 through row(name, program, baseline, ratio, goal, met)."""
    goal = "≤ %g s, exit status 0" % closing.GOAL
    every = []
    for stage in closing.STAGES:
        c = (close or {}).get(stage)
        if not c:
            continue
        runs = c["runs"]
        every += [(stage, r) for r in runs]
        bad = sum(len(r["box"][k]) for r in runs for k in ("torn", "other", "lost"))
        notes = ["runs " + ", ".join(closing.fmt(r["seconds"]) for r in runs),
                 "exit status " + ", ".join(str(r["exit"]) for r in runs),
                 "box: %s, %d temporary file(s) left" % (
                     "**%d files torn, stray or lost**" % bad if bad else "whole files or none",
                     sum(len(r["box"]["temporary"]) for r in runs))]
        if stage in KEY_THREAD:
            seen = [s for r in runs for s in r["threads"].get(KEY_THREAD[stage], ["gone"])]
            notes.append("%s at the close: %s" % (KEY_THREAD[stage], ", ".join(
                "%s ×%d" % (s, seen.count(s)) for s in sorted(set(seen)))))
        left = sum(r["leftAtOnce"] for r in runs)
        if left:
            notes.append("program left at once, a worker not stopped in time, in %d run(s)" % left)
        missed = sum(not r["caught"] for r in runs)
        if missed:
            notes.append("**stage missed in %d run(s)**" % missed)
        top = None if any(r["seconds"] is None for r in runs) else max(r["seconds"] for r in runs)
        row("5. Window closed → process gone, %s (%s)" % (stage, describe(stage, c)),
            closing.fmt(top), "; ".join(notes), "–", goal, all(run_ok(r) for r in runs))
    if every:
        stage, r = max(every, key=lambda e: float("inf") if e[1]["seconds"] is None
                       else e[1]["seconds"])
        row("5. Window closed → process gone, worst case", closing.fmt(r["seconds"]),
            "%s, exit status %s" % (stage, r["exit"]), "–", goal,
            all(run_ok(x) for _, x in every))
