"""2. Synchronisation: the program's download queue and writer
(fablemoor_bench sync) against curl and sync over the same files from the
HTTPS stand-in, under three conditions, and the peak memory of one big file.
On loopback (the lab condition and the big file) also against two more
baselines: the verified copy (curl | tee | md5sum a file, then sync -f:
bench/verified-copy.sh) and Qt's floor (fablemoor_bench_floor: one bare
QNetworkAccessManager writing what arrives, one syncfs); and the processor
time of each side's processes."""

import hashlib
import json
import os
import re
import resource
import subprocess
import sys
import time
import urllib.parse
import urllib.request

from common import (KIB, MIB, ROOT, TOOLS, empty_box, log, plug_box, profiled, run,
                    unplug_box)
import load

sys.path.insert(0, os.path.join(TOOLS, "standin"))
import demodata  # noqa: E402
import launch  # noqa: E402


class StandIn:
    def __init__(self, port, data, tls, bench_files):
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

    def control(self, method, what, payload=None):
        data = json.dumps(payload).encode() if payload is not None else None
        req = urllib.request.Request(self.origin + "/_control/" + what, data=data,
                                     method=method)
        with urllib.request.urlopen(req, context=self.context) as reply:
            body = reply.read()
        return json.loads(body) if body.strip() else None

    def set_faults(self, modes):
        self.control("POST", "faults", {"modes": modes})

    def requests(self):
        return self.control("GET", "requests")

    def forget_requests(self):
        self.control("DELETE", "requests")

    def stop(self):
        self.process.stop(timeout=10)


def program_sync(harness, listing, mount, probe, busy_loops=0):
    """One run of the harness, with that many busy loops beside it; what it
    reports, with its threads as seen from outside (load.run_watched)."""
    code, out, err, threads = load.run_watched(
        profiled("program", [harness, "sync", "--list", listing, "--box", mount, "--probe",
                             probe]), busy_loops)
    if code != 0:
        raise SystemExit("bench: harness sync failed:\n" + out + err)
    return dict(json.loads(out.strip().splitlines()[-1]), threads=threads, load=busy_loops)


def curl_tls(url, cafile):
    """The protocol and cipher curl agrees with the stand-in, from its
    verbose output."""
    proc = subprocess.run(["curl", "-sv", "--cacert", cafile, "-o", "/dev/null", url],
                          capture_output=True, text=True)
    match = re.search(r"SSL connection using (.*)", proc.stderr)
    return match.group(1).strip() if match else "?"


def floor_sync(floor, listing, mount, probe):
    proc = subprocess.run(profiled("floor", [floor, "--list", listing, "--box", mount,
                                             "--probe", probe]),
                          capture_output=True, text=True)
    if proc.returncode != 0:
        raise SystemExit("bench: Qt's floor failed:\n" + proc.stdout + proc.stderr)
    return json.loads(proc.stdout.strip().splitlines()[-1])


def curl_sync(config, cafile, mount):
    start = time.perf_counter()
    run(["curl", "--silent", "--show-error", "--fail", "--create-dirs", "--cacert", cafile,
         "--config", config])
    run(["sync", "-f", mount])
    return time.perf_counter() - start


VERIFIED_COPY = os.path.join(ROOT, "bench", "verified-copy.sh")


def verified_copy(listing, cafile, mount):
    """curl | tee FILE | md5sum for each file, each digest checked against
    the list's, then sync -f of the box; the script stops at a digest that
    differs."""
    start = time.perf_counter()
    run(["bash", VERIFIED_COPY, listing, cafile, mount])
    return time.perf_counter() - start


def processor_seconds():
    """User and system time of all the child processes ended and waited for
    so far, with the children they waited for in turn (curl, tee and md5sum
    under the verified copy's bash); the busy loops of loaded runs left out."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime - load.busy_seconds


# The sides of a run: the program and its baselines; "loaded" is the
# program again with busy loops beside it (--loaded).
PROGRAM_AND_CURL = ("program", "curl")
EVERY_SIDE = ("program", "curl", "verified", "floor")
LOADED = ("loaded",)


def check_box(who, listing, mount):
    """Stops the run unless the box holds the list's files and nothing
    else, each with the list's digest (a "md5<TAB>url<TAB>path" line a
    file)."""
    wanted = {}
    with open(listing, encoding="utf-8") as f:
        for line in f:
            md5, _, path = line.rstrip("\n").split("\t")
            wanted[os.path.normpath(path)] = md5
    found = set()
    for folder, subfolders, names in os.walk(mount):
        if folder == mount and "lost+found" in subfolders:
            subfolders.remove("lost+found")
        found.update(os.path.normpath(os.path.join(folder, name)) for name in names)
    missing, other = sorted(set(wanted) - found), sorted(found - set(wanted))
    if missing or other:
        raise SystemExit("bench: after %s the box lacks %s and holds %s besides the set"
                         % (who, missing or "nothing", other or "nothing"))
    for path, md5 in wanted.items():
        with open(path, "rb") as f:
            if hashlib.file_digest(f, "md5").hexdigest() != md5:
                raise SystemExit("bench: after %s %s differs from the list's" % (who, path))


class SyncSet:
    """One set of files and every way of putting it on the box: the program
    (the harness), curl + sync, the verified copy and Qt's floor. check:
    after each run, check what the box holds (check_box)."""

    def __init__(self, harness, listing, config, cafile, mount, probe, total, floor=None,
                 busy_loops=0, check=False):
        self.harness, self.floor, self.busy_loops = harness, floor, busy_loops
        self.listing, self.config, self.cafile = listing, config, cafile
        self.mount, self.probe, self.total = mount, probe, total
        self.check = check

    def written(self, who, result):
        if result["bytesWritten"] != self.total:
            raise SystemExit("bench: %s wrote %d of %d bytes"
                             % (who, result["bytesWritten"], self.total))
        return result

    def run(self, side):
        """One run of a side: what it reports (the harness's and the floor's
        JSON, the seconds of the others) and the processor time of all its
        processes, from their start to their end."""
        before = processor_seconds()
        if side == "program":
            result = self.written("the program", program_sync(self.harness, self.listing,
                                                              self.mount, self.probe))
        elif side == "loaded":
            result = self.written("the program under load",
                                  program_sync(self.harness, self.listing, self.mount,
                                               self.probe, self.busy_loops))
        elif side == "floor":
            result = self.written("Qt's floor", floor_sync(self.floor, self.listing,
                                                           self.mount, self.probe))
        elif side == "curl":
            result = curl_sync(self.config, self.cafile, self.mount)
        elif side == "verified":
            result = verified_copy(self.listing, self.cafile, self.mount)
        else:
            raise ValueError(side)
        cpu = processor_seconds() - before
        if self.check:
            check_box(side, self.listing, self.mount)
        return result, cpu


def new_runs(sides):
    """Results of runs by side, and their processor times under "cpu"."""
    runs = {side: [] for side in sides}
    runs["cpu"] = {side: [] for side in sides}
    return runs


def seconds_of(run):
    return run["seconds"] if isinstance(run, dict) else run


# The three conditions of a synchronisation: the network's rate (MB/s, None:
# loopback as fast as it goes), the box's file system and its rate.
SYNC_CONDITIONS = [
    ("lab", None, "ext4", None, 1.25),
    ("household", 10, "fat", 20, 1.10),
    ("slow box", 50, "fat", 8, 1.10),
]


def is_big(record, big_size):
    return big_size > 0 and record["characterDir"].startswith("BENCH/%d/" % big_size)


def group_sizes(groups):
    """The sizes of the files of these COUNTxSIZE groups, in bytes."""
    return [size for _, size in demodata.parse_bench_spec(groups)]


def group_records(standin, groups):
    """The stand-in's benchmark files of these COUNTxSIZE groups ("100x1M,10x20M"),
    which it must serve with exactly those counts: it may serve other groups
    beside them."""
    served = standin.audio_list(990)
    records = []
    for count, size in demodata.parse_bench_spec(groups):
        found = [r for r in served if r["characterDir"].startswith("BENCH/%d/" % size)]
        if len(found) != count:
            raise SystemExit("bench: expected %d benchmark files of %d bytes, the stand-in "
                             "lists %d" % (count, size, len(found)))
        records += found
    return records


def write_sync_lists(records, mount, listing, config):
    with open(listing, "w", encoding="utf-8") as lst, open(config, "w", encoding="utf-8") as cfg:
        for r in records:
            path = os.path.join(mount, r["characterDir"] + ".SMP")
            lst.write("%s\t%s\t%s\n" % (r["audioMd5"], r["audioUrl"], path))
            cfg.write('url = "%s"\noutput = "%s"\n' % (r["audioUrl"], path))


def sync_round(i, sides, sync_set, runs, flush):
    """One run of each side, each into an emptied box, the order turned by
    one side each round so that none always goes first; flush: write the
    emptied box out before each run."""
    k = i % len(sides)
    for side in sides[k:] + sides[:k]:
        empty_box(sync_set.mount)
        if flush:
            run(["sync", "-f", sync_set.mount])
        result, cpu = sync_set.run(side)
        runs[side].append(result)
        runs["cpu"][side].append(cpu)


def sync_pair(i, harness, listing, config, cafile, mount, probe, total, program, baseline,
              flush):
    """One run of the program and one of curl + sync, in turns (sync_round)."""
    runs = new_runs(PROGRAM_AND_CURL)
    sync_round(i, PROGRAM_AND_CURL,
               SyncSet(harness, listing, config, cafile, mount, probe, total), runs, flush)
    program += runs["program"]
    baseline += runs["curl"]


def run_log(runs, sides):
    names = {"program": "program", "curl": "curl+sync", "verified": "verified copy",
             "floor": "Qt floor", "loaded": "program loaded"}
    return ", ".join("%s %.3f s (processor %.2f s)" % (names[side], seconds_of(runs[side][-1]),
                                                        runs["cpu"][side][-1])
                     for side in sides)


def bench_sync(args, harness, floor, state, standin, results):
    records = group_records(standin, args.sets.sync_groups)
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
        lab = not net and not box_rate
        # On loopback every baseline; where the network or the box sets the
        # pace, curl + sync alone.
        sides = EVERY_SIDE if lab else PROGRAM_AND_CURL
        sync_set = SyncSet(harness, listing, config, cafile, mount, probe, total, floor,
                           args.load_processes, args.check_boxes)

        if lab:
            # One untimed round of each: the stand-in's files and every
            # side's libraries come into the cache.
            for side in sides:
                empty_box(mount)
                sync_set.run(side)

        timed = sides + LOADED if args.loaded else sides
        runs = new_runs(timed)
        for i in range(args.runs if lab else args.sync_runs):
            sync_round(i, timed, sync_set, runs, flush=True)
            log("synchronisation %s run %d: %s" % (name, i + 1, run_log(runs, timed)))
        limits = [total / (net * 1e6)] if net else []
        if box_rate:
            limits.append(total / (box_rate * 1e6))
        results["sync"][name] = dict(runs, files=len(records), bytes=total, goal=goal, net=net,
                                     fs=fs, boxRate=box_rate,
                                     physical=max(limits) if limits else None)
        if lab:
            results["sync"][name]["tls"] = {"qt": runs["floor"][0].get("tls", "?"),
                                            "curl": curl_tls(probe, cafile)}
    standin.set_rate(None)
    unplug_box(mount)
    return mount


def bench_big_file(args, harness, floor, state, standin, results):
    """One file of --big-file bytes from the stand-in on loopback into an empty
    ext4 box: peak memory above the resident size before the run, the time
    against the verified copy and Qt's floor (and curl + sync for reference),
    and the processor time of each."""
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
    sync_set = SyncSet(harness, listing, config, cafile, mount, probe, size, floor,
                       args.load_processes, args.check_boxes)
    # One untimed copy first, so that the stand-in serves the file from the
    # page cache to every side, the first included.
    empty_box(mount)
    sync_set.run("curl")
    timed = EVERY_SIDE + LOADED if args.loaded else EVERY_SIDE
    runs = new_runs(timed)
    for i in range(args.big_runs):
        sync_round(i, timed, sync_set, runs, flush=False)
        program = runs["program"][-1]
        log("one %.0f MiB file, run %d: %s; program's peak %.1f MiB, before %.1f MiB"
            % (size / MIB, i + 1, run_log(runs, timed), program["peakKiB"] / KIB,
               program["rssBeforeKiB"] / KIB))
    results["bigFile"] = dict(runs, bytes=size)
    unplug_box(mount)
    os.remove(os.path.join(state, "big-ext4.img"))


# A flaky home line: one dropped connection per 50 MiB of the set, each on a
# file of its own, 10 MiB into its body (the sets' drop_every and drop_after).
DROP_GOAL = 1.10


def drop_faults(records, every, after):
    total = sum(r["fileSize"] for r in records)
    big = [r for r in records if r["fileSize"] > after]
    count = min(len(big), max(1, round(total / every)))
    chosen = [big[i * len(big) // count] for i in range(count)]
    return ["drop-after:%d@%s*1" % (after, urllib.parse.urlsplit(r["audioUrl"]).path)
            for r in chosen]


def bench_drops(args, harness, state, standin, results):
    """The household condition with and without dropped connections, in
    turns: the program's time with drops against its own without."""
    name, net, fs, box_rate, _ = SYNC_CONDITIONS[1]
    records = group_records(standin, args.sets.sync_groups)
    total = sum(r["fileSize"] for r in records)
    faults = drop_faults(records, args.sets.drop_every, args.sets.drop_after)
    mount = os.path.join(state, "sync-box")
    unplug_box(mount)
    plug_box(os.path.join(state, "sync-%s.img" % fs), mount, "ORVA-BOX", 768, fresh=True, fs=fs,
             speed=box_rate)
    standin.set_rate(net)
    listing = os.path.join(state, "sync.list")
    write_sync_lists(records, mount, listing, os.path.join(state, "sync.curl"))
    probe = standin.origin + "/"
    log("synchronisation with drops, %s: %d files, %.0f MiB, %d dropped connections"
        % (name, len(records), total / MIB, len(faults)))
    dropped, clean, resumed = [], [], []
    for i in range(args.drop_runs):
        for with_drops in ((True, False) if i % 2 == 0 else (False, True)):
            empty_box(mount)
            run(["sync", "-f", mount])
            standin.set_faults(faults if with_drops else [])
            standin.forget_requests()
            result = program_sync(harness, listing, mount, probe)
            if result["bytesWritten"] != total:
                raise SystemExit("bench: the program wrote %d of %d bytes"
                                 % (result["bytesWritten"], total))
            if args.check_boxes:
                check_box("the program", listing, mount)
            ranges = [r for r in standin.requests() if r.get("status") == 206]
            if with_drops:
                if len(ranges) != len(faults):
                    raise SystemExit("bench: %d drops, but %d resumed requests"
                                     % (len(faults), len(ranges)))
                dropped.append(result)
                resumed.append(len(ranges))
            else:
                clean.append(result)
        log("synchronisation with drops run %d: %.3f s, without %.3f s"
            % (i + 1, dropped[-1]["seconds"], clean[-1]["seconds"]))
    standin.set_faults([])
    standin.set_rate(None)
    unplug_box(mount)
    results["drops"] = {"condition": name, "net": net, "fs": fs, "boxRate": box_rate,
                        "files": len(records), "bytes": total, "drops": len(faults),
                        "every": args.sets.drop_every,
                        "program": dropped, "clean": clean, "resumed": resumed,
                        "goal": DROP_GOAL}
