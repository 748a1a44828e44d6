#!/usr/bin/env bash
# Fuzzes the reading of service replies (envelope, character records, audio
# records) with libFuzzer for a number of minutes.
#   tools/fuzz.sh [minutes] [extra libFuzzer flags...]      (default 10 minutes)
# Builds with clang into build/fuzz (AddressSanitizer, UndefinedBehavior-
# Sanitizer, libFuzzer), starts from the committed corpus
# tests/fuzz/corpus/replies and keeps what it grows in build/fuzz/corpus.
# Inputs that crash land in build/fuzz/crashes; copy each into the committed
# corpus once fixed, so the replay test (fuzz_replies_corpus) keeps it fixed.
# Runs at low priority (nice) on one core.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}; shift || true
build=$root/build/fuzz
"$root/tools/install-deps.sh" --fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFABLEMOOR_TESTS=OFF -DFABLEMOOR_FUZZ=ON >/dev/null
nice cmake --build "$build" --target fuzz_replies -j1
mkdir -p "$build/corpus" "$build/crashes"
cd "$build"
# Leak reports need whole stacks to be matched against the suppressions.
export ASAN_OPTIONS=fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
exec nice -n 10 ./fuzz/fuzz_replies -max_total_time=$((minutes * 60)) -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/" "$@" \
    "$build/corpus" "$root/tests/fuzz/corpus/replies"
