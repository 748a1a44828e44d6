#!/usr/bin/env bash
# Kill soak: synchronises the stand-in's demo data onto a test box again and
# again, kills the program with SIGKILL at a random moment of each run
# (downloading, writing, renaming or verifying), and after each kill checks
# the file system (fsck, read-only) and that every audio file on the box is
# either absent or byte-identical to the stand-in's. After the last kill a
# full synchronisation must leave the box identical to the stand-in's
# manifest with no temporary file left. A kill counts only when it ends a
# running synchronisation (a run that ended first is checked like the others
# and another kill is tried, at most three times as many as asked). Prints the
# seed first and the figures at the end; fails on any fsck error, broken file
# or leftover, and when fewer kills than asked ended a running process.
#
#   tools/soak.sh --program PATH [--kills N] [--work DIR] [--ca PEM] [--seed S]
#                 [--flush-ms MS]
#     --program  the headless synchronisation (build/*/tests/soak/soak_sync)
#     --kills    number of kills (default 20)
#     --work     working folder, removed at the end (default: a new folder
#                next to the program)
#     --ca       the stand-in's CA (default build/state/tls/ca.pem)
#     --flush-ms a flushing box: ext4 whose every device flush waits MS
#                milliseconds, as a USB stick's does (tools/testbox.sh
#                --flush-ms; 20 is a typical stick). A run then spends most
#                of its time in the writer's fsyncs, so most kills land while
#                a file's data or its folder is being flushed. The figures
#                at the end add the flushes the box served.
# The box is FAT when tools/testbox.sh can make one (--fs fat), ext4 otherwise;
# ext4 with --flush-ms (FAT's FUSE driver never flushes its device).
# Needs root; re-runs itself inside tools/in-private-mounts.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kills=20 program='' work='' ca=$root/build/state/tls/ca.pem flush_ms=''
# Inside a fresh process namespace $$ is always the same: the seed comes from
# the kernel's randomness, and is printed.
seed=$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')
while [ $# -gt 0 ]; do
    case $1 in
        --program) program=$2; shift 2 ;;
        --kills) kills=$2; shift 2 ;;
        --work) work=$2; shift 2 ;;
        --ca) ca=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --flush-ms) flush_ms=$2; shift 2 ;;
        *) echo "soak: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ -x "$program" ] || { echo "soak: --program is required" >&2; exit 2; }
[ -z "$flush_ms" ] || [[ $flush_ms =~ ^[0-9]+$ ]] ||
    { echo "soak: --flush-ms is a whole number of milliseconds" >&2; exit 2; }
if [ "$(findmnt -n -o SOURCE --mountpoint /dev/disk 2>/dev/null | tail -n1)" != fablemoor-disk ]; then
    exec "$root/tools/in-private-mounts.sh" "$0" --program "$program" --kills "$kills" \
        ${work:+--work "$work"} --ca "$ca" --seed "$seed" ${flush_ms:+--flush-ms "$flush_ms"}
fi
RANDOM=$seed
echo "soak: seed $seed (the same kill moments again: --seed $seed)"
work=${work:-$(dirname "$program")/soak-work}
rm -rf "$work"; mkdir -p "$work"
tls=$(dirname "$ca")
box=$work/box image=$work/box.img standin_pid=''

cleanup() {
    [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null && wait "$standin_pid" 2>/dev/null || true
    "$root/tools/testbox.sh" unplug --mount "$box" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# The stand-in, on a free port of its own.
python3 "$root/tools/standin/standin.py" --port 0 --data "$work/standin" --tls-dir "$tls" \
    --ready-file "$work/standin.url" >/dev/null 2>"$work/standin.err" &
standin_pid=$!
for _ in $(seq 200); do
    [ -e "$work/standin.url" ] && break
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.1
done
base=$(head -n1 "$work/standin.url" 2>/dev/null) || { echo "soak: stand-in did not start" >&2; exit 1; }

fs=ext4
testbox_help=$("$root/tools/testbox.sh" --help 2>&1 || true)
if [ -z "$flush_ms" ] && [[ $testbox_help == *"--fs fat"* ]]; then fs=fat; fi
box_args=(--fs "$fs")
[ -n "$flush_ms" ] && box_args+=(--flush-ms "$flush_ms")
plug() {
    "$root/tools/testbox.sh" plug --image "$image" --mount "$box" "${box_args[@]}" "$@" >/dev/null
}
# Flushes the flushing box served while plugged, added up over its plugs.
flushes=0
unplug() {
    "$root/tools/testbox.sh" unplug --mount "$box" >/dev/null
    if [ -n "$flush_ms" ]; then
        flushes=$((flushes + $(cat "$image.flushes" 2>/dev/null || echo 0)))
    fi
}
fsck_box() {
    if [ $fs = fat ]; then fsck.vfat -n "$image" >"$work/fsck.out" 2>&1
    else e2fsck -fn "$image" >"$work/fsck.out" 2>&1; fi
}
plug --fresh
# The custom code too, so that every file of the demo data is synchronised.
code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["jokerCode"])' "$work/standin/manifest.json")

# Expected bytes: the stand-in's own copy of every audio file.
audio=$work/standin/audio
expected_list=$work/expected.txt
(cd "$audio" && find . -type f -name '*.SMP' | sed 's|^\./||' | sort) > "$expected_list"

check_box() {  # prints: broken leftovers present
    local broken=0 leftovers=0 present=0 f
    while IFS= read -r -d '' f; do
        local rel=${f#"$box"/}
        case $rel in
            lost+found/*|System\ Volume\ Information/*) continue ;;
        esac
        if [ -f "$audio/$rel" ] && [[ $rel == *.SMP ]]; then
            if cmp -s "$f" "$audio/$rel"; then present=$((present + 1))
            else broken=$((broken + 1)); echo "soak: broken file $rel" >&2; fi
        else
            leftovers=$((leftovers + 1))
        fi
    done < <(find "$box" -type f -print0)
    echo "$broken $leftovers $present"
}

# A first full run gives the length of a run, to spread the kills over.
start=$(date +%s%N)
"$program" "$base" "$ca" "$code" > "$work/run.out" 2>&1 || true
full_ms=$(( ($(date +%s%N) - start) / 1000000 ))
read -r b l p < <(check_box)
echo "soak: first run ${full_ms} ms, $p file(s) on a $fs box"

fsck_failures=0 broken_total=0 leftover_max=0 killed_running=0 attempts=0
while [ "$killed_running" -lt "$kills" ] && [ "$attempts" -lt $((3 * kills)) ]; do
    attempts=$((attempts + 1)) i=$attempts
    # Some files go, so the next run has downloads, writes and renames to do.
    mapfile -t present < <(cd "$box" && find . -type f -name '*.SMP' | sed 's|^\./||')
    for f in "${present[@]}"; do
        [ $((RANDOM % 2)) -eq 0 ] && rm -f "$box/$f"
    done
    sync
    "$program" "$base" "$ca" "$code" > "$work/run.out" 2>&1 &
    pid=$!
    sleep "$(awk -v r=$RANDOM -v m="$full_ms" 'BEGIN { printf "%.3f", (r / 32767) * 0.4 * m / 1000 }')"
    kill -KILL "$pid" 2>/dev/null || true
    # Only the kill's own status says it ended the run (128 + SIGKILL).
    status=0; wait "$pid" 2>/dev/null || status=$?
    if [ "$status" -eq 137 ]; then killed_running=$((killed_running + 1))
    else echo "soak: run $i ended (status $status) before its kill" >&2; fi
    unplug
    if ! fsck_box; then
        fsck_failures=$((fsck_failures + 1)); echo "soak: fsck after kill $i:" >&2; cat "$work/fsck.out" >&2
    fi
    plug
    read -r b l p < <(check_box)
    broken_total=$((broken_total + b))
    [ "$l" -gt "$leftover_max" ] && leftover_max=$l
done

# The last, full run must leave exactly the manifest's files.
"$program" "$base" "$ca" "$code" > "$work/run.out" 2>&1 && final=ok || final=failed
unplug
fsck_box || { fsck_failures=$((fsck_failures + 1)); cat "$work/fsck.out" >&2; }
plug
read -r b l p < <(check_box)
broken_total=$((broken_total + b))
(cd "$box" && find . -type f ! -path './lost+found/*' | sed 's|^\./||' | sort) > "$work/onbox.txt"
same=yes; cmp -s "$expected_list" "$work/onbox.txt" || same=no

echo "soak: kills=$kills (while running: $killed_running of $attempts) fs=$fs${flush_ms:+ flush-ms=$flush_ms device-flushes=$flushes}" \
     "fsck-failures=$fsck_failures" \
     "broken-files=$broken_total most-leftovers-after-a-kill=$leftover_max" \
     "final-run=$final final-leftovers=$l final-identical=$same ($p of $(wc -l < "$expected_list") files)"
echo "soak: final run said: $(grep -m1 '^outcome' "$work/run.out" || cat "$work/run.out")"
[ $fsck_failures -eq 0 ] && [ $broken_total -eq 0 ] && [ $final = ok ] && [ "$l" -eq 0 ] && [ $same = yes ] \
    && [ "$killed_running" -eq "$kills" ]
