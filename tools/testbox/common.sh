# Sourced by tools/testbox.sh: messages, devices, udev-style links, state
# and the rate limit of a slow box.

die() { echo "testbox: $*" >&2; exit 1; }

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

need_root() { [ "$(id -u)" -eq 0 ] || die "needs root"; }

# Held while a free loop device is taken, and by a test that gives a box's
# device back and takes it again for another image (TestBox::swap), so that
# no box plugged meanwhile takes that device. The machine's loop control
# node serves as the lock file: every box plugged on this machine meets it.
LOOP_LOCK=/dev/loop-control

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

# The pieces of a box being plugged (its FUSE driver, loop device and nbdkit
# chain), torn down again when plugging fails.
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
