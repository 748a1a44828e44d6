#!/usr/bin/env bash
# Runs a command in a private mount namespace with its own, empty
# /dev/disk, so that test volumes mounted (and labels linked) by the command
# never show on the machine and vanish with it.
set -euo pipefail
[ -d /dev/disk ] || mkdir -p /dev/disk
exec unshare --mount --propagation private -- bash -c '
    mount -t tmpfs -o mode=755 fablemoor-disk /dev/disk
    exec "$@"' in-private-mounts "$@"
