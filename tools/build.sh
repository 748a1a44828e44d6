#!/usr/bin/env bash
# Configures and builds one local variant against the stand-in service.
#   tools/build.sh <build-dir> [extra cmake args...]
# The stand-in listens on FABLEMOOR_PORT (default 47443) of 127.0.0.1; its CA
# is embedded through the extra-CA build setting. Everything it makes stays
# in the build folder and build/state; the Greek catalogue is built into the
# program, so nothing is installed anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
    sed -n '2,3p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
build=$1; shift
port=${FABLEMOOR_PORT:-47443}
tls=$("$root/tools/make-ca.sh" "$root/build/state/tls")
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DFABLEMOOR_SERVICE_URL="https://127.0.0.1:$port/api/v1" \
    -DFABLEMOOR_PROBE_URL="https://127.0.0.1:$port/" \
    -DFABLEMOOR_EXTRA_CA="$tls/ca.pem" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
