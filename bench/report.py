"""The table of every benchmark's figures, as printed at the end of a run
and kept in bench/results/."""

import datetime
import os
import platform

import closing
from common import KIB, MIB, median, median_ratio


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
    drops = results.get("drops")
    if drops and drops["program"]:
        ps = [r["seconds"] for r in drops["program"]]
        cs = [r["seconds"] for r in drops["clean"]]
        ratio = median_ratio(ps, cs)
        row("2. Synchronisation, %s (network %g MB/s, %s box %g MB/s), %d files, %.0f MiB, "
            "%d dropped connections (one per 50 MiB), each resumed"
            % (drops["condition"], drops["net"], drops["fs"], drops["boxRate"], drops["files"],
               drops["bytes"] / MIB, drops["drops"]),
            fmt_s(median(ps)), "without drops " + fmt_s(median(cs)), "%.2f×" % ratio,
            "≤ %.2f×" % drops["goal"], ratio <= drops["goal"])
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
            "minimal window " + fmt_s(b), "%.2f×" % ratio, "≤ 1.25×", ratio <= 1.25)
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
    close_rows(results.get("close"), row)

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
