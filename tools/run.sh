#!/usr/bin/env bash
# Builds the program against the local stand-in service and runs it, with
# the stand-in serving and a demo story box plugged in.
#
#   tools/run.sh [options] [-- program arguments]
#
#   --no-service      do not start the stand-in (the program then shows its
#                     internet error screen)
#   --no-box          do not plug in the demo box (the connect-the-box screen);
#                     a script run with --exec can plug it later
#   --fresh-box       make the demo box image anew (normally it is kept, so a
#                     second synchronisation finds its files)
#   --box-fs FS       file system of the demo box: fat (default) or ext4
#   --box-speed MBPS  a FAT box that reads and writes at most MBPS MB/s, like
#                     a USB stick (see tools/testbox.sh --speed)
#   --qt6             the program built with Qt 6, in build/run-qt6
#   --no-build        use build/run (or build/run-qt6) as it is
#   --faults MODES    fault modes of the stand-in from the start, comma-separated
#   --exec CMD ARGS   run CMD in place of the program (must come last), in the
#                     same mount namespace and display, with these set:
#                       FABLEMOOR_PROGRAM        the program to start
#                       FABLEMOOR_STANDIN_ORIGIN https://127.0.0.1:PORT
#                       FABLEMOOR_STANDIN_DATA   the stand-in's data folder
#                       FABLEMOOR_BOX_IMAGE      the demo box image
#                       FABLEMOOR_BOX_ROOT       where the box is (or would be) mounted
#                     e.g. to plug the box in later:
#                       tools/testbox.sh plug --image "$FABLEMOOR_BOX_IMAGE" \
#                                             --mount "$FABLEMOOR_BOX_ROOT"
#
# The stand-in listens on 127.0.0.1:FABLEMOOR_PORT (default 47443) with its
# data in build/state/standin; the box image is build/state/box/box-fat.img
# (FAT16 through FUSE, or box-ext4.img with --box-fs ext4; labelled
# ORVA-BOX), mounted at build/state/box/mnt inside a private
# mount namespace (tools/in-private-mounts.sh), so it needs root; the program
# runs in that namespace too. Everything is stopped and unmounted when the
# window closes.
#
# With no DISPLAY the window runs inside a virtual X display (Xvfb, the first
# free display from FABLEMOOR_XVFB_DISPLAY, default :99), which keeps the program fully working
# but shows nothing on a screen; take screenshots with `import -window root`
# against that display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/run"
state="$root/build/state"
port=${FABLEMOOR_PORT:-47443}
box_root="$state/box/mnt"
original_args=("$@")

want_service=1 want_box=1 fresh_box=0 do_build=1 faults='' exec_cmd=() box_fs=fat box_speed=''
qt_args=()
while [ $# -gt 0 ]; do
    case $1 in
        --box-fs) box_fs=$2; shift 2 ;;
        --box-speed) box_speed=$2; shift 2 ;;
        --no-service) want_service=0; shift ;;
        --no-box) want_box=0; shift ;;
        --fresh-box) fresh_box=1; shift ;;
        --no-build) do_build=0; shift ;;
        --qt6) build="$root/build/run-qt6" qt_args=(-DQT_MAJOR_VERSION=6); shift ;;
        --faults) faults=$2; shift 2 ;;
        --exec) shift; exec_cmd=("$@"); set --; break ;;
        --) shift; break ;;
        -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "run: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
done
program_args=("$@")
case $box_fs in fat | ext4) ;; *) echo "run: --box-fs is fat or ext4" >&2; exit 2 ;; esac
box_image="$state/box/box-$box_fs.img"

if [ -z "${FABLEMOOR_RUN_INSIDE:-}" ]; then
    "$root/tools/install-deps.sh"
    if [ "$do_build" = 1 ]; then
        # The program only: the test suite is tools/test.sh's.
        "$root/tools/build.sh" "$build" -DFABLEMOOR_TESTS=OFF "${qt_args[@]}"
    fi
    [ -x "$build/fablemoor" ] || { echo "run: $build/fablemoor is missing" >&2; exit 1; }
    if [ "$(id -u)" -eq 0 ]; then
        # Again, in a private mount namespace with its own /dev/disk: the box
        # and its label link live and die there, with the program.
        FABLEMOOR_RUN_INSIDE=1 exec "$root/tools/in-private-mounts.sh" \
            "$0" --no-build "${original_args[@]}"
    fi
    if [ "$want_box" = 1 ]; then
        echo "run: not root, so no story box (mounting it needs root)" >&2
        want_box=0
    fi
fi

standin_pid=''
box_plugged=0
cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$standin_pid" ] && kill -0 "$standin_pid" 2>/dev/null; then
        kill -TERM "$standin_pid" 2>/dev/null || true
        wait "$standin_pid" 2>/dev/null || true
    fi
    if [ "$box_plugged" = 1 ] || [ -n "$(findmnt -n --mountpoint "$box_root" 2>/dev/null)" ]; then
        "$root/tools/testbox.sh" unplug --mount "$box_root" || true
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ "$want_service" = 1 ]; then
    mkdir -p "$state"
    ready="$state/standin.url"
    rm -f "$ready"
    fault_args=()
    [ -n "$faults" ] && fault_args=(--faults "$faults")
    python3 "$root/tools/standin/standin.py" --port "$port" --data "$state/standin" \
        --tls-dir "$state/tls" --ready-file "$ready" "${fault_args[@]}" >/dev/null </dev/null &
    standin_pid=$!
    # It writes the ready file whole once it listens (the first start also
    # makes the demo data).
    for _ in $(seq 1 1200); do
        [ -e "$ready" ] && break
        kill -0 "$standin_pid" 2>/dev/null || { echo "run: the stand-in did not start" >&2; exit 1; }
        sleep 0.1
    done
    [ -e "$ready" ] || { echo "run: the stand-in is not ready" >&2; exit 1; }
    echo "run: story service stand-in at $(head -n1 "$ready")"
fi

if [ "$want_box" = 1 ]; then
    fresh=()
    [ "$fresh_box" = 1 ] && fresh=(--fresh)
    speed=()
    [ -n "$box_speed" ] && speed=(--speed "$box_speed")
    "$root/tools/testbox.sh" plug --image "$box_image" --mount "$box_root" \
        --label ORVA-BOX --size 256 --fs "$box_fs" "${fresh[@]}" "${speed[@]}" >/dev/null
    box_plugged=1
    echo "run: story box ORVA-BOX ($box_fs${box_speed:+, $box_speed MB/s}) mounted at $box_root"
fi

# Qt's runtime folder beside the rest of this run's state, not in /tmp.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$state/runtime"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
fi

export FABLEMOOR_PROGRAM="$build/fablemoor"
export FABLEMOOR_STANDIN_ORIGIN="https://127.0.0.1:$port"
export FABLEMOOR_STANDIN_DATA="$state/standin"
export FABLEMOOR_BOX_IMAGE="$box_image"
export FABLEMOOR_BOX_ROOT="$box_root"

command=("$build/fablemoor" "${program_args[@]}")
[ ${#exec_cmd[@]} -gt 0 ] && command=("${exec_cmd[@]}")

# Not exec: the clean-up runs when the window closes.
if [ -n "${DISPLAY:-}" ]; then
    "${command[@]}"
else
    # -a: the first free display from there on, so a display left over by a
    # killed run (its lock file in /tmp) does not stop this one.
    echo "run: no DISPLAY, running under Xvfb (the first free display from :${FABLEMOOR_XVFB_DISPLAY:-99})"
    xvfb-run -a -n "${FABLEMOOR_XVFB_DISPLAY:-99}" -s "-screen 0 1280x1024x24" "${command[@]}"
fi
