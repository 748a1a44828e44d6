#!/usr/bin/env bash
# Builds the program against the local stand-in service and runs it.
# With no DISPLAY the window runs inside a virtual X display (Xvfb), which
# keeps the program fully working but shows nothing on a screen; take
# screenshots with `import -window root` against that display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
build="$root/build/run"
"$root/tools/build.sh" "$build"

if [ -n "${DISPLAY:-}" ]; then
    "$build/fablemoor" "$@"
else
    echo "run: no DISPLAY, running under Xvfb (display :${FABLEMOOR_XVFB_DISPLAY:-99})"
    xvfb-run -n "${FABLEMOOR_XVFB_DISPLAY:-99}" -s "-screen 0 1280x1024x24" "$build/fablemoor" "$@"
fi
