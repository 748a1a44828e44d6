#!/usr/bin/env bash
# Runs a command in a private mount namespace with its own, empty
# /dev/disk, so that test volumes mounted (and labels linked) by the command
# never show on the machine and vanish with it.
#
# The namespace has its own process numbering too: when the command ends, or
# this script is killed, every process left in it (the FUSE drivers of FAT
# boxes, a block-device server) is killed with it, their mounts go with the
# namespace, and their loop devices detach themselves. Boxes still plugged
# when the command ends are unplugged first, so their files are written
# back. The command's exit status is passed on; a command killed by a signal
# ends this script with the same signal.
#
# /tmp is private too: an X server started inside takes its display's lock
# and socket there, so commands run side by side (two tests, or two
# checkouts) never take each other's display for their own.
#
#   tools/in-private-mounts.sh [--net] <command...>
# --net gives the command a network of its own as well, with only its
# loopback: stand-ins on the fixed test port then never meet, so such
# commands may run side by side.
set -uo pipefail
net=()
if [ "${1:-}" = --net ]; then
    net=(--net)
    shift
fi
[ -d /dev/disk ] || mkdir -p /dev/disk
testbox="$(cd "$(dirname "$0")" && pwd)/testbox.sh"
unshare "${net[@]}" --mount --propagation private --pid --fork --kill-child --mount-proc -- bash -c '
    if [ -n "$2" ]; then ip link set lo up || exit 125; fi
    mount -t tmpfs -o mode=755 fablemoor-disk /dev/disk || exit 125
    mount -t tmpfs -o mode=1777 fablemoor-tmp /tmp || exit 125
    testbox=$1; shift 2
    "$@" 0<&0 &
    child=$!
    trap "kill -TERM $child 2>/dev/null" TERM INT HUP
    status=0
    wait "$child" || status=$?
    while kill -0 "$child" 2>/dev/null; do wait "$child"; status=$?; done
    "$testbox" cleanup >/dev/null 2>&1 || true
    exit "$status"' in-private-mounts "$testbox" "${net[*]}" "$@" 0<&0 &
inner=$!
trap 'kill -TERM "$inner" 2>/dev/null' TERM INT HUP
status=0
wait "$inner" || status=$?
while kill -0 "$inner" 2>/dev/null; do wait "$inner"; status=$?; done
trap - TERM INT HUP
if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
    kill -s $((status - 128)) $$
fi
exit "$status"
