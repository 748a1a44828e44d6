#!/usr/bin/env bash
# Configures and builds one local variant against the stand-in service.
#   tools/build.sh <build-dir> [extra cmake args...]
# The stand-in listens on FABLEMOOR_PORT (default 47443) of 127.0.0.1; its CA
# is embedded through the extra-CA build setting.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
port=${FABLEMOOR_PORT:-47443}
tls=$("$root/tools/make-ca.sh" "$root/build/state/tls")
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DFABLEMOOR_SERVICE_URL="https://127.0.0.1:$port/api/v1" \
    -DFABLEMOOR_PROBE_URL="https://127.0.0.1:$port/" \
    -DFABLEMOOR_EXTRA_CA="$tls/ca.pem" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"

# Put the Greek catalogue where Qt looks for it, so the program starts in
# Greek (needs write access to Qt's translations directory, as root).
if [ -w "$(qmake -query QT_INSTALL_TRANSLATIONS 2>/dev/null || echo /nonexistent)" ]; then
    cmake --install "$build" --component translations >/dev/null
else
    echo "build: cannot install the Greek catalogue (not root?); texts stay English" >&2
fi
