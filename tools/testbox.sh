#!/usr/bin/env bash
# A real story box for tests and local runs: a FAT (or ext4) image on a loop
# device mounted at a folder, with the udev-style link
# /dev/disk/by-label/<label> pointing at the loop device, so that programs see
# the volume label as they do on a desktop.
#
#   tools/testbox.sh plug --image IMG --mount DIR [--label L] [--size MiB] [--fresh]
#                         [--fs fat|ext4] [--speed MBPS] [--flush-ms MS]
#                         [--device /dev/loopN]
#       Makes IMG (file system --fs, default fat; label L, default "ORVA-BOX";
#       size default 64 MiB) when it is missing or --fresh is given;
#       otherwise keeps its files (and relabels it when --label is given).
#       Mounts it at DIR and links the label. Prints DIR.
#       --speed MBPS makes the box as slow as a USB stick: every read and
#       write of the device goes through a rate limit of MBPS megabytes per
#       second (nbdkit's rate filter, served as a file by nbdfuse, on which
#       the loop device sits; the loop device keeps at most 4 MiB of unwritten
#       pages, so writes wait for that rate). --device takes that loop device
#       (FAT only), as a stick plugged in after another may get its device node.
#       --flush-ms MS (ext4 only) makes every flush of the device wait MS
#       milliseconds, as a stick's does (about 10 to 30 ms): the image is
#       served by tools/testbox/flushdelay.py, an nbdkit plugin, in the same
#       chain as --speed (nbdkit's delay filter has no delay for flushes).
#       ext4 flushes the device twice for each fsync that commits its
#       journal (before the commit block and after it) and on sync -f;
#       --flush-ms 0 gives the same chain without the wait. IMG.flushes
#       holds the number of flushes since the box was plugged. --speed, too,
#       works on ext4 boxes. A FAT box cannot show a flush's cost: its FUSE
#       driver never flushes the device, whatever the program asks.
#   tools/testbox.sh unplug --mount DIR
#       Removes the label link, unmounts DIR and detaches the loop device.
#       Quiet success when nothing is mounted there.
#   tools/testbox.sh pull --mount DIR
#       Unplugged without warning: files still open on the box fail at once
#       (the FAT driver's connection is cut), then as unplug.
#   tools/testbox.sh readonly --mount DIR on|off
#       Remounts the box read-only or read-write.
#   tools/testbox.sh cleanup
#       Unplugs every box that has a label link (after a failed test).
#   tools/testbox.sh status --mount DIR
#       Prints "<loop device> <label link or -> <ro|rw>", or fails when not mounted.
#
# Needs root. Run it inside tools/in-private-mounts.sh, whose private mount
# namespace has an empty /dev/disk of its own: nothing then leaks onto the
# machine, and everything vanishes with the namespace even after a crash (the
# loop device is set to detach itself once unmounted). Set
# FABLEMOOR_BOX_ON_HOST=1 to allow links in the machine's own /dev/disk.
#
# The volume's serial gets its udev link too (/dev/disk/by-uuid/<serial>).
# Several boxes may carry the same label: the udev name of the label is then
# taken, and the link gets an equivalent name with more characters written
# as \xHH escapes, which decodes to the same label.
#
# FAT: this kernel has no vfat driver, so the FAT box is mounted through FUSE
# (fusefat, "-o rw+,fsname=<loop device>": the mount then names the loop
# device as its source, as a kernel mount of a stick names its device). It is
# FAT16 (mkfs.vfat -F 16: up to 2 GiB, the same name rules as FAT32), because
# fusefat's FAT32 answers statfs with a total size of 0 and Qt then leaves the
# volume out of QStorageInfo::mountedVolumes(); that is a fault of this FUSE
# driver, not of a real box. fusefat also lists the root folder's volume
# label entry as an empty file, which no real FAT driver does, so the image
# carries no label of its own ("NO NAME"): the label is kept beside the image
# in IMG.label, and programs read it, as always, from /dev/disk/by-label.
# fusefat must have written everything back before its loop device goes:
# unplug waits for it to end.
set -euo pipefail

bylabel=/dev/disk/by-label
byuuid=/dev/disk/by-uuid

# The commands and their helpers, one file a subject.
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=testbox/common.sh
. "$here/testbox/common.sh"
# shellcheck source=testbox/plug.sh
. "$here/testbox/plug.sh"
# shellcheck source=testbox/unplug.sh
. "$here/testbox/unplug.sh"

[ $# -ge 1 ] || { usage >&2; exit 2; }
cmd=$1; shift
case $cmd in
    plug) cmd_plug "$@" ;;
    unplug) cmd_unplug "$@" ;;
    pull) cmd_unplug --pull "$@" ;;
    readonly) cmd_readonly "$@" ;;
    status) cmd_status "$@" ;;
    cleanup) cmd_cleanup ;;
    -h | --help | help) usage ;;
    *) usage >&2; exit 2 ;;
esac
