#!/usr/bin/env bash
# A real story box for tests and local runs: a FAT (or ext4) image on a loop
# device mounted at a folder, with the udev-style link
# /dev/disk/by-label/<label> pointing at the loop device, so that programs see
# the volume label as they do on a desktop.
#
#   tools/testbox.sh plug --image IMG --mount DIR [--label L] [--size MiB] [--fresh]
#                         [--fs fat|ext4] [--speed MBPS] [--device /dev/loopN]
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

die() { echo "testbox: $*" >&2; exit 1; }

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

need_root() { [ "$(id -u)" -eq 0 ] || die "needs root"; }

need_private_dev_disk() {
    [ "${FABLEMOOR_BOX_ON_HOST:-0}" = 1 ] && return 0
    local src
    src=$({ findmnt -n -o SOURCE --mountpoint /dev/disk 2>/dev/null || true; } | tail -n1)
    [ "$src" = fablemoor-disk ] ||
        die "/dev/disk is the machine's own; run inside tools/in-private-mounts.sh"
}

# Name of the label's link as udev writes it: characters outside
# [A-Za-z0-9#+-.:=@_] as \xHH, UTF-8 kept. With n > 0 the first n ASCII
# characters are escaped too, which gives another name for the same label.
encode_label() {
    local s=$1 n=${2:-0} out='' c i code
    local LC_ALL=C
    for ((i = 0; i < ${#s}; i++)); do
        c=${s:i:1}
        printf -v code '%d' "'$c"
        ((code < 0)) && code=$((code + 256))
        if ((code >= 128)); then
            out+=$c
        elif ((i < n)) || [[ ! $c =~ ^[A-Za-z0-9#+.:=@_-]$ ]]; then
            printf -v c '\\x%02x' "$code"
            out+=$c
        else
            out+=$c
        fi
    done
    printf '%s' "$out"
}

mounted_device() { { findmnt -n -o SOURCE --mountpoint "$1" 2>/dev/null || true; } | tail -n1; }

links_of() { # <device>: label and serial links that point at it
    local dev=$1 l
    for l in "$bylabel"/* "$byuuid"/*; do
        [ -L "$l" ] || continue
        [ "$(readlink -f "$l")" = "$dev" ] && printf '%s\n' "$l"
    done
    return 0
}

# The volume's serial link, as udev makes it (/dev/disk/by-uuid/<serial>).
link_serial() { # <device> <image>
    local serial
    serial=$(blkid -p -o value -s UUID "$2" 2>/dev/null || true)
    [ -n "$serial" ] || return 0
    mkdir -p "$byuuid"
    ln -sfn "../../${1#/dev/}" "$byuuid/$serial"
}

link_label() { # <device> <label>
    local dev=$1 label=$2 n=0 name target
    [ -n "$label" ] || return 0
    mkdir -p "$bylabel"
    while :; do
        name=$(encode_label "$label" "$n")
        if [ ! -L "$bylabel/$name" ] && [ ! -e "$bylabel/$name" ]; then
            break
        fi
        target=$(readlink -f "$bylabel/$name" || true)
        [ "$target" = "$dev" ] && return 0
        # A link whose device no longer carries a mount is stale.
        if [ -z "$target" ] || ! findmnt -n -S "$target" >/dev/null 2>&1; then
            rm -f "$bylabel/$name"
            break
        fi
        n=$((n + 1))
        ((n <= ${#label})) || die "no free link name for label '$label'"
    done
    ln -s "../../${dev#/dev/}" "$bylabel/$name"
}

statedir=/dev/disk/.fablemoor-testbox

state_file() { printf '%s/%s' "$statedir" "$(printf '%s' "$1" | sed 's|/|%|g')"; }

# Sets the loop device to detach itself once the last user closes it, so a
# box whose FUSE driver dies with its namespace leaves no loop device.
set_autoclear() {
    python3 - "$1" <<'PY'
import fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
info = bytearray(232)                       # struct loop_info64
fcntl.ioctl(fd, 0x4C05, info)               # LOOP_GET_STATUS64
flags = struct.unpack_from("I", info, 52)[0] | 4   # LO_FLAGS_AUTOCLEAR
struct.pack_into("I", info, 52, flags)
fcntl.ioctl(fd, 0x4C04, bytes(info))        # LOOP_SET_STATUS64
os.close(fd)
PY
}

wait_gone() { # <pid> <tenths of a second>
    local pid=$1 n=$2
    while [ "$n" -gt 0 ] && kill -0 "$pid" 2>/dev/null; do
        sleep 0.1
        n=$((n - 1))
    done
    ! kill -0 "$pid" 2>/dev/null
}

image_fs() { # <image>: fat, ext4 or nothing
    case $(blkid -p -o value -s TYPE "$1" 2>/dev/null || true) in
        vfat) echo fat ;;
        ext4) echo ext4 ;;
    esac
}

# fusefat writes into the loop device's page cache and does not pass fsync
# down, so without a limit a whole run's writes stay in memory and the rate
# filter below never applies. A strict per-device dirty limit makes writers
# wait for the device once a few MiB are dirty, as they do on a slow stick.
# The loop device outlives the box, so unplug gives the setting back.
hold_rate() { # <loop device> on|off
    local bdi
    bdi=/sys/class/bdi/$(cat "/sys/block/${1#/dev/}/dev" 2>/dev/null) || return 1
    [ -w "$bdi/strict_limit" ] || return 1
    if [ "$2" = on ]; then
        echo $((4 << 20)) >"$bdi/max_bytes" && echo 1 >"$bdi/strict_limit"
    else
        echo 0 >"$bdi/strict_limit" && echo 100 >"$bdi/max_ratio"
    fi
}

# The pieces of a FAT box being plugged, torn down again when plugging fails.
plug_dev='' plug_fuse_pid='' plug_nbd_pid='' plug_nbd_dir='' plug_mount=''
undo_plug() {
    [ -n "$plug_mount" ] && { umount "$plug_mount" 2>/dev/null || umount -l "$plug_mount" 2>/dev/null || true; }
    [ -n "$plug_fuse_pid" ] && { wait_gone "$plug_fuse_pid" 100 || kill "$plug_fuse_pid" 2>/dev/null || true; }
    [ -n "$plug_dev" ] && { hold_rate "$plug_dev" off 2>/dev/null; losetup -d "$plug_dev" 2>/dev/null; } || true
    if [ -n "$plug_nbd_dir" ]; then
        umount "$plug_nbd_dir" 2>/dev/null || umount -l "$plug_nbd_dir" 2>/dev/null || true
        [ -n "$plug_nbd_pid" ] && { wait_gone "$plug_nbd_pid" 100 || kill "$plug_nbd_pid" 2>/dev/null || true; }
        rmdir "$plug_nbd_dir" 2>/dev/null || true
    fi
}

plug_fat() { # <image> <mount> <speed> <device>
    local image=$1 mount=$2 speed=$3 device=$4 backing=$1 n
    # A box unplugged while a file was open is detached only when the file
    # closes; two drivers must never share one image.
    for ((n = 0; n < 300; n++)); do
        [ -z "$(losetup -n -O NAME -j "$image" 2>/dev/null)" ] && break
        sleep 0.1
    done
    [ -z "$(losetup -n -O NAME -j "$image" 2>/dev/null)" ] || die "$image is still in use"
    trap 'undo_plug' EXIT
    if [ -n "$speed" ]; then
        local bits
        bits=$(awk -v s="$speed" 'BEGIN { printf "%d", s * 8000000 }')
        [ "$bits" -gt 0 ] || die "--speed must be a positive number of MB/s"
        plug_nbd_dir="$image.nbd"
        mkdir -p "$plug_nbd_dir"
        rm -f "$plug_nbd_dir.pid"
        # nbdkit's rate is in bits per second, for reads and writes alike.
        setsid nbdfuse -P "$plug_nbd_dir.pid" "$plug_nbd_dir/disk" --command \
            nbdkit -s --filter=rate file "$image" rate="$bits" \
            </dev/null >/dev/null 2>&1 &
        plug_nbd_pid=$!
        for ((n = 0; n < 100; n++)); do
            [ -s "$plug_nbd_dir.pid" ] && break
            kill -0 "$plug_nbd_pid" 2>/dev/null || die "nbdfuse did not start for $image"
            sleep 0.1
        done
        rm -f "$plug_nbd_dir.pid"
        [ -e "$plug_nbd_dir/disk" ] || die "nbdfuse did not serve $image"
        backing="$plug_nbd_dir/disk"
    fi
    if [ -n "$device" ]; then
        losetup "$device" "$backing" || die "cannot attach $backing to $device"
        plug_dev=$device
    else
        plug_dev=$(losetup -f --show "$backing") || die "no loop device for $backing"
    fi
    setsid fusefat -f -o "rw+,fsname=$plug_dev" "$plug_dev" "$mount" </dev/null >/dev/null 2>&1 &
    plug_fuse_pid=$!
    plug_mount=$mount
    for ((n = 0; n < 100; n++)); do
        [ "$(mounted_device "$mount")" = "$plug_dev" ] && break
        kill -0 "$plug_fuse_pid" 2>/dev/null || die "fusefat could not mount $image"
        sleep 0.1
    done
    [ "$(mounted_device "$mount")" = "$plug_dev" ] || die "fusefat did not mount $image"
    set_autoclear "$plug_dev" || die "cannot set $plug_dev to detach itself"
    [ -n "$speed" ] && { hold_rate "$plug_dev" on || die "cannot limit the dirty pages of $plug_dev"; }
    mkdir -p "$statedir"
    printf 'fuse=%s\nnbd=%s\nnbddir=%s\n' "$plug_fuse_pid" "$plug_nbd_pid" "$plug_nbd_dir" \
        >"$(state_file "$mount")"
    trap - EXIT
}

cmd_plug() {
    local image='' mount='' label='' size=64 fresh=0 fs='' speed='' device=''
    while [ $# -gt 0 ]; do
        case $1 in
            --image) image=$2; shift 2 ;;
            --mount) mount=$2; shift 2 ;;
            --label) label=$2; shift 2 ;;
            --size) size=$2; shift 2 ;;
            --fresh) fresh=1; shift ;;
            --fs) fs=$2; shift 2 ;;
            --speed) speed=$2; shift 2 ;;
            --device) device=$2; shift 2 ;;
            *) die "plug: unknown argument $1" ;;
        esac
    done
    [ -n "$image" ] && [ -n "$mount" ] || die "plug needs --image and --mount"
    case $fs in '' | fat | ext4) ;; *) die "--fs is fat or ext4" ;; esac
    need_root
    need_private_dev_disk
    [ -z "$(mounted_device "$mount")" ] || die "something is already mounted at $mount"

    local made=0
    if [ "$fresh" = 1 ] || [ ! -s "$image" ]; then
        [ -n "$label" ] || label=ORVA-BOX
        [ -n "$fs" ] || fs=fat
        mkdir -p "$(dirname "$image")"
        rm -f "$image" "$image.label"
        truncate -s "${size}M" "$image"
        if [ "$fs" = fat ]; then
            # Below 16 MiB FAT16 needs smaller clusters to have clusters
            # enough; 1 KiB, not one sector: fusefat counts statfs blocks in
            # KiB per cluster and reports a size of 0 for 512-byte clusters.
            local small=()
            [ "$size" -lt 16 ] && small=(-s 2)
            mkfs.vfat -F 16 "${small[@]}" "$image" >/dev/null 2>&1 ||
                { rm -f "$image"; die "mkfs.vfat failed for $image"; }
        else
            mkfs.ext4 -q -F -m 0 -L "$label" "$image" >/dev/null 2>&1 ||
                { rm -f "$image"; die "mkfs.ext4 failed for $image"; }
        fi
        made=1
    fi
    local found
    found=$(image_fs "$image")
    [ -n "$found" ] || die "$image is neither FAT nor ext4"
    [ -z "$fs" ] || [ "$fs" = "$found" ] || die "$image is $found, not $fs"
    fs=$found
    if [ "$fs" = fat ]; then
        [ -n "$label" ] && printf '%s\n' "$label" >"$image.label"
        label=$(cat "$image.label" 2>/dev/null) || label=ORVA-BOX
    else
        [ -n "$speed$device" ] && die "--speed and --device need a FAT box"
        if [ "$made" = 0 ] && [ -n "$label" ]; then
            e2label "$image" "$label" || die "cannot set label of $image"
        fi
        label=$(e2label "$image" 2>/dev/null) || die "$image is not an ext4 image"
    fi

    mkdir -p "$mount"
    if [ "$fs" = fat ]; then
        plug_fat "$image" "$mount" "$speed" "$device"
    else
        # -o loop sets the loop device to detach itself when unmounted.
        mount -t ext4 -o loop "$image" "$mount" || die "cannot mount $image at $mount"
        [ "$made" = 1 ] && rmdir "$mount/lost+found" 2>/dev/null || true
    fi
    local dev
    dev=$(mounted_device "$mount")
    # A loop device that a killed run left limited is given its default back.
    [ -z "$speed" ] && [[ $dev == /dev/loop* ]] && { hold_rate "$dev" off 2>/dev/null || true; }
    link_serial "$dev" "$image"
    if ! link_label "$dev" "$label"; then
        cmd_unplug --mount "$mount" || true
        die "cannot link label '$label'"
    fi
    printf '%s\n' "$mount"
}

cmd_unplug() {
    local mount='' pull=0
    while [ $# -gt 0 ]; do
        case $1 in
            --mount) mount=$2; shift 2 ;;
            --pull) pull=1; shift ;;
            *) die "unplug: unknown argument $1" ;;
        esac
    done
    [ -n "$mount" ] || die "unplug needs --mount"
    need_root
    local dev back l state fuse='' nbd='' nbddir='' lazy=0
    dev=$(mounted_device "$mount")
    [ -n "$dev" ] || return 0
    back=$(losetup -n -O BACK-FILE "$dev" 2>/dev/null | sed 's/[[:space:]]*$//' || true)
    state=$(state_file "$mount")
    if [ -f "$state" ]; then
        fuse=$(sed -n 's/^fuse=//p' "$state")
        nbd=$(sed -n 's/^nbd=//p' "$state")
        nbddir=$(sed -n 's/^nbddir=//p' "$state")
    fi
    while IFS= read -r l; do
        [ -n "$l" ] && rm -f "$l"
    done < <(links_of "$dev")
    if [ "$pull" = 1 ] && [ -n "$fuse" ]; then
        # Cut the FUSE connection: every open file fails from now on.
        local conn fusectl=/sys/fs/fuse/connections
        [ -n "$(ls -A "$fusectl" 2>/dev/null)" ] || mount -t fusectl fusectl "$fusectl" 2>/dev/null || true
        conn=$(mountpoint -d "$mount" 2>/dev/null | cut -d: -f2 || true)
        [ -n "$conn" ] && [ -w "/sys/fs/fuse/connections/$conn/abort" ] &&
            echo 1 >"/sys/fs/fuse/connections/$conn/abort" || true
    else
        sync -f "$mount" 2>/dev/null || true
    fi
    if ! umount "$mount" 2>/dev/null; then
        # Busy (a file still open): detach now, release when closed, as a
        # pulled-out stick would.
        umount -l "$mount" || die "cannot unmount $mount"
        lazy=1
    fi
    if [ -n "$fuse" ]; then
        # fusefat writes its last changes back while it ends; the loop device
        # detaches itself after that (autoclear). A lazily unmounted box ends
        # when its last file closes.
        if [ "$lazy" = 0 ] && ! wait_gone "$fuse" 300; then
            echo "testbox: fusefat for $mount did not end" >&2
        fi
    fi
    # Normally detached already (autoclear); make sure of it.
    if [[ $dev == /dev/loop* ]] && [ -n "$back" ] && { [ -z "$fuse" ] || ! kill -0 "$fuse" 2>/dev/null; } &&
        losetup -n -O BACK-FILE "$dev" 2>/dev/null | grep -qF "$back"; then
        losetup -d "$dev" 2>/dev/null || true
    fi
    if [ -n "$nbddir" ]; then
        [[ $dev == /dev/loop* ]] && hold_rate "$dev" off 2>/dev/null || true
        if ! umount "$nbddir" 2>/dev/null; then
            umount -l "$nbddir" 2>/dev/null || true
        fi
        [ -n "$nbd" ] && { wait_gone "$nbd" 100 || true; }
        rmdir "$nbddir" 2>/dev/null || true
    fi
    rm -f "$state"
    return 0
}

cmd_readonly() {
    local mount='' mode=''
    while [ $# -gt 0 ]; do
        case $1 in
            --mount) mount=$2; shift 2 ;;
            on | off) mode=$1; shift ;;
            *) die "readonly: unknown argument $1" ;;
        esac
    done
    [ -n "$mount" ] && [ -n "$mode" ] || die "readonly needs --mount and on|off"
    need_root
    [ -n "$(mounted_device "$mount")" ] || die "nothing is mounted at $mount"
    # -i: remount the mount itself, without a FUSE helper.
    if [ "$mode" = on ]; then
        mount -i -o remount,ro "$mount"
    else
        mount -i -o remount,rw "$mount"
    fi
}

cmd_status() {
    local mount=''
    while [ $# -gt 0 ]; do
        case $1 in
            --mount) mount=$2; shift 2 ;;
            *) die "status: unknown argument $1" ;;
        esac
    done
    local dev link opts
    dev=$(mounted_device "$mount")
    [ -n "$dev" ] || die "nothing is mounted at $mount"
    link=$(links_of "$dev" | awk '/\/by-label\// && !n { print; n = 1 }')
    opts=$(findmnt -n -o OPTIONS --mountpoint "$mount" | tail -n1)
    printf '%s %s %s\n' "$dev" "${link:--}" "${opts%%,*}"
}

cmd_cleanup() {
    need_root
    local l dev mp
    for l in "$bylabel"/*; do
        [ -L "$l" ] || continue
        dev=$(readlink -f "$l" || true)
        rm -f "$l"
        [[ $dev == /dev/loop* ]] || continue
        for mp in $(findmnt -n -o TARGET -S "$dev" 2>/dev/null); do
            cmd_unplug --mount "$mp"
        done
    done
    # FAT boxes whose link is gone already.
    [ -d "$statedir" ] || return 0
    for l in "$statedir"/*; do
        [ -f "$l" ] || continue
        mp=$(basename "$l" | sed 's|%|/|g')
        cmd_unplug --mount "$mp"
        rm -f "$l"
    done
}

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
