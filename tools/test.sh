#!/usr/bin/env bash
# Builds and runs the whole test suite three times: a normal build and a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, both with Qt 5,
# and a normal build with Qt 6 (build/qt6; no package tests there, the Debian
# package is made with Qt 5). Headless; needs root for the loop-mounted test
# volumes.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" || exit 1

status=0
for variant in normal sanitize qt6; do
    build="$root/build/$variant"
    extra=()
    [ "$variant" = sanitize ] && extra=(-DFABLEMOOR_SANITIZE=ON)
    [ "$variant" = qt6 ] && extra=(-DQT_MAJOR_VERSION=6)
    echo "=== $variant build"
    if ! "$root/tools/build.sh" "$build" "${extra[@]}"; then
        echo "=== $variant build failed"
        status=1
        continue
    fi
    echo "=== $variant tests"
    # Temporary files and Qt's runtime folder go inside the build folder, so
    # a test killed before its clean-up leaves nothing in /tmp. Tools
    # registered with CTest (label "tool", e.g. ui_screenshots) are left out.
    scratch="$build/test-scratch"
    rm -rf "$scratch"
    mkdir -p "$scratch/tmp" "$scratch/runtime"
    chmod 700 "$scratch/runtime"
    (cd "$build" && TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime" \
        ctest --output-on-failure --timeout 600 -LE '^tool$') || status=1
done
exit $status
