#!/usr/bin/env bash
# Builds the program and the benchmark programs (Release, into build/bench)
# and runs every benchmark, printing one table at the end.
#
#   bench/run.sh [--no-build] [bench.py options, see bench/bench.py --help]
#
# Needs root: the story boxes are loop-mounted inside a private mount
# namespace (tools/in-private-mounts.sh) and the cold-cache runs drop the page
# cache. Without a DISPLAY the start-up runs use a virtual X display (Xvfb).
# The stand-in listens on 127.0.0.1:FABLEMOOR_PORT (default 47643 here, so
# that a tools/run.sh session on 47443 is not disturbed); the build embeds
# that port. FABLEMOOR_BENCH_BUILD names another build folder (default
# build/bench), e.g. one built for another port so that two people's runs
# never meet. The driver runs under /usr/bin/python3 when there is one: the
# closing benchmark needs its python3-xlib.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${FABLEMOOR_BENCH_BUILD:-$root/build/bench}"
export FABLEMOOR_PORT=${FABLEMOOR_PORT:-47643}

do_build=1
if [ "${1:-}" = "--no-build" ]; then do_build=0; shift; fi

[ "$(id -u)" -eq 0 ] || { echo "bench: needs root" >&2; exit 1; }
if [ "$do_build" = 1 ]; then
    "$root/tools/install-deps.sh"
    nice "$root/tools/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release \
        -DFABLEMOOR_TESTS=OFF -DFABLEMOOR_BENCH=ON
fi

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
command=("$python" "$root/bench/bench.py" --build "$build" --port "$FABLEMOOR_PORT" "$@")
if [ -z "${DISPLAY:-}" ]; then
    command=(xvfb-run -a -s "-screen 0 1280x1024x24" "${command[@]}")
fi
exec "$root/tools/in-private-mounts.sh" "${command[@]}"
