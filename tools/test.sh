#!/usr/bin/env bash
# Builds and runs the whole test suite three times: a normal build and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, both with Qt 5,
# and a normal build with Qt 6 (build/qt6; no package tests there, the Debian
# package is made with Qt 5). Headless; needs root for the loop-mounted test
# volumes.
#
# The tests spend most of their time waiting (on the stand-in, the box, the
# window), so the builds run one after another in the background while the
# tests of the variant built before them run, and CTest runs three tests at a
# time; the end-to-end scenarios each have a network of their own, and the
# few other tests that need the stand-in's fixed port hold a CTest resource lock.
# Tests that hold a wall-clock limit (label "timing") wait until every build
# is done, and then run one at a time.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" || exit 1

variants=(normal sanitize qt6)
mkdir -p "$root/build"
for variant in "${variants[@]}"; do
    rm -f "$root/build/$variant.built" "$root/build/$variant.failed"
done

# Builds every variant in turn; a marker file says when each is ready.
build_all() {
    for variant in "${variants[@]}"; do
        local build="$root/build/$variant" extra=()
        [ "$variant" = sanitize ] && extra=(-DFABLEMOOR_SANITIZE=ON)
        [ "$variant" = qt6 ] && extra=(-DQT_MAJOR_VERSION=6)
        if "$root/tools/build.sh" "$build" "${extra[@]}" >"$root/build/$variant.log" 2>&1; then
            touch "$root/build/$variant.built"
        else
            touch "$root/build/$variant.failed"
        fi
    done
}
build_all &
builder=$!
# Stop the background builds if this script is interrupted.
trap 'kill $builder 2>/dev/null; exit 130' INT TERM

status=0
for variant in "${variants[@]}"; do
    build="$root/build/$variant"
    while [ ! -e "$build.built" ] && [ ! -e "$build.failed" ]; do
        if ! kill -0 $builder 2>/dev/null && [ ! -e "$build.built" ]; then
            touch "$build.failed"
            break
        fi
        sleep 2
    done
    echo "=== $variant build ($(date +%T))"
    if [ -e "$build.failed" ]; then
        cat "$build.log"
        echo "=== $variant build failed"
        status=1
        continue
    fi
    # Compiler warnings stay visible in the log.
    grep -E 'warning:' "$build.log" || true
    echo "=== $variant tests ($(date +%T))"
    # Temporary files and Qt's runtime folder go inside the build folder, so
    # a test killed before its clean-up leaves nothing in /tmp. Tools
    # registered with CTest (label "tool", e.g. ui_screenshots) are left out,
    # and the timing tests come after the builds.
    scratch="$build/test-scratch"
    rm -rf "$scratch"
    mkdir -p "$scratch/tmp" "$scratch/runtime"
    chmod 700 "$scratch/runtime"
    (cd "$build" && TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
        ctest -j3 --output-on-failure --timeout 600 -LE '^(tool|timing)$') || status=1
done
wait $builder

# Nothing is built any more: the timing tests of each variant built, alone.
for variant in "${variants[@]}"; do
    build="$root/build/$variant"
    [ -e "$build.built" ] || continue
    echo "=== $variant timing tests ($(date +%T))"
    scratch="$build/test-scratch"
    (cd "$build" && TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
        ctest --output-on-failure --timeout 600 -L '^timing$') || status=1
done
echo "=== done ($(date +%T))"
exit $status
