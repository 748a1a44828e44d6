#!/usr/bin/env bash
# Applies the house C++ style (.clang-format) to every tracked C++ file.
#   tools/format.sh           rewrite the files in place
#   tools/format.sh --check   list the files that differ; exit 1 if any do
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    status=0
    for f in "${files[@]}"; do
        if ! clang-format --style=file "$f" | cmp -s - "$f"; then
            echo "$f"
            status=1
        fi
    done
    exit $status
fi
clang-format --style=file -i "${files[@]}"
