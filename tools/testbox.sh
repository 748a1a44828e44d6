#!/usr/bin/env bash
# A real story box for tests and local runs: an ext4 image loop-mounted at a
# folder, with the udev-style link /dev/disk/by-label/<label> pointing at its
# loop device, so that programs see the volume label as they do on a desktop.
#
#   tools/testbox.sh plug --image IMG --mount DIR [--label L] [--size MiB] [--fresh]
#       Makes IMG (ext4, label L, default "ORVA-BOX", size default 64 MiB) when
#       it is missing or --fresh is given; otherwise keeps its files (and
#       relabels it when --label is given). Mounts it at DIR and links the
#       label. Prints DIR.
#   tools/testbox.sh unplug --mount DIR
#       Removes the label link, unmounts DIR and detaches the loop device.
#       Quiet success when nothing is mounted there.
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
# Several boxes may carry the same label: the udev name of the label is then
# taken, and the link gets an equivalent name with more characters written
# as \xHH escapes, which decodes to the same label.
set -euo pipefail

bylabel=/dev/disk/by-label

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

links_of() { # <device>: label links that point at it
    local dev=$1 l
    [ -d "$bylabel" ] || return 0
    for l in "$bylabel"/*; do
        [ -L "$l" ] || continue
        [ "$(readlink -f "$l")" = "$dev" ] && printf '%s\n' "$l"
    done
    return 0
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

cmd_plug() {
    local image='' mount='' label='' size=64 fresh=0
    while [ $# -gt 0 ]; do
        case $1 in
            --image) image=$2; shift 2 ;;
            --mount) mount=$2; shift 2 ;;
            --label) label=$2; shift 2 ;;
            --size) size=$2; shift 2 ;;
            --fresh) fresh=1; shift ;;
            *) die "plug: unknown argument $1" ;;
        esac
    done
    [ -n "$image" ] && [ -n "$mount" ] || die "plug needs --image and --mount"
    need_root
    need_private_dev_disk
    [ -z "$(mounted_device "$mount")" ] || die "something is already mounted at $mount"

    local made=0
    if [ "$fresh" = 1 ] || [ ! -s "$image" ]; then
        [ -n "$label" ] || label=ORVA-BOX
        mkdir -p "$(dirname "$image")"
        rm -f "$image"
        truncate -s "${size}M" "$image"
        mkfs.ext4 -q -F -m 0 -L "$label" "$image" >/dev/null 2>&1 ||
            { rm -f "$image"; die "mkfs.ext4 failed for $image"; }
        made=1
    elif [ -n "$label" ]; then
        e2label "$image" "$label" || die "cannot set label of $image"
    fi
    label=$(e2label "$image" 2>/dev/null) || die "$image is not an ext4 image"

    mkdir -p "$mount"
    # -o loop sets the loop device to detach itself when unmounted.
    mount -t ext4 -o loop "$image" "$mount" || die "cannot mount $image at $mount"
    local dev
    dev=$(mounted_device "$mount")
    [ "$made" = 1 ] && rmdir "$mount/lost+found" 2>/dev/null || true
    if ! link_label "$dev" "$label"; then
        umount "$mount" || true
        die "cannot link label '$label'"
    fi
    printf '%s\n' "$mount"
}

cmd_unplug() {
    local mount=''
    while [ $# -gt 0 ]; do
        case $1 in
            --mount) mount=$2; shift 2 ;;
            *) die "unplug: unknown argument $1" ;;
        esac
    done
    [ -n "$mount" ] || die "unplug needs --mount"
    need_root
    local dev back l
    dev=$(mounted_device "$mount")
    [ -n "$dev" ] || return 0
    back=$(losetup -n -O BACK-FILE "$dev" 2>/dev/null | sed 's/[[:space:]]*$//' || true)
    while IFS= read -r l; do
        [ -n "$l" ] && rm -f "$l"
    done < <(links_of "$dev")
    sync -f "$mount" 2>/dev/null || true
    if ! umount "$mount" 2>/dev/null; then
        # Busy (a file still open): detach now, release when closed, as a
        # pulled-out stick would.
        umount -l "$mount" || die "cannot unmount $mount"
    fi
    # Normally detached already (autoclear); make sure of it.
    if [[ $dev == /dev/loop* ]] && [ -n "$back" ] &&
        losetup -n -O BACK-FILE "$dev" 2>/dev/null | grep -qF "$back"; then
        losetup -d "$dev" 2>/dev/null || true
    fi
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
    if [ "$mode" = on ]; then
        mount -o remount,ro "$mount"
    else
        mount -o remount,rw "$mount"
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
    link=$(links_of "$dev" | head -n1)
    opts=$(findmnt -n -o OPTIONS --mountpoint "$mount" | tail -n1)
    printf '%s %s %s\n' "$dev" "${link:--}" "${opts%%,*}"
}

cmd_cleanup() {
    need_root
    local l dev mp
    [ -d "$bylabel" ] || return 0
    for l in "$bylabel"/*; do
        [ -L "$l" ] || continue
        dev=$(readlink -f "$l" || true)
        rm -f "$l"
        [[ $dev == /dev/loop* ]] || continue
        for mp in $(findmnt -n -o TARGET -S "$dev" 2>/dev/null); do
            cmd_unplug --mount "$mp"
        done
    done
}

[ $# -ge 1 ] || { usage >&2; exit 2; }
cmd=$1; shift
case $cmd in
    plug) cmd_plug "$@" ;;
    unplug) cmd_unplug "$@" ;;
    readonly) cmd_readonly "$@" ;;
    status) cmd_status "$@" ;;
    cleanup) cmd_cleanup ;;
    -h | --help | help) usage ;;
    *) usage >&2; exit 2 ;;
esac
