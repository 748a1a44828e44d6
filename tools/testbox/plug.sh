# Sourced by tools/testbox.sh: plugging a box in.

# Waits until no loop device holds the image: a box unplugged while a file
# was open is detached only when the file closes, and two drivers must never
# share one image.
wait_image_free() { # <image>
    local n
    for ((n = 0; n < 300; n++)); do
        [ -z "$(losetup -n -O NAME -j "$1" 2>/dev/null)" ] && return 0
        sleep 0.1
    done
    die "$1 is still in use"
}

# Serves the image through nbdkit as the file IMAGE.nbd/disk (nbdfuse), for
# a loop device to sit on: with a rate limit of SPEED MB/s (the rate filter)
# and a wait of FLUSH milliseconds in every flush (tools/testbox/
# flushdelay.py in place of nbdkit's file plugin), either or both. Sets
# plug_nbd_dir and plug_nbd_pid, which undo_plug and unplug tear down.
serve_image() { # <image> <speed> <flush ms>
    local image=$1 speed=$2 flush=$3 n filters=() plugin=(file "$image") args=()
    if [ -n "$speed" ]; then
        local bits
        bits=$(awk -v s="$speed" 'BEGIN { printf "%d", s * 8000000 }')
        [ "$bits" -gt 0 ] || die "--speed must be a positive number of MB/s"
        # nbdkit's rate is in bits per second, for reads and writes alike.
        filters=(--filter=rate)
        args=(rate="$bits")
    fi
    if [ -n "$flush" ]; then
        nbdkit python --dump-plugin >/dev/null 2>&1 ||
            die "--flush-ms needs nbdkit's Python plugin (nbdkit-plugin-python, tools/install-deps.sh)"
        plugin=(python "$here/testbox/flushdelay.py" file="$image" flush-ms="$flush"
            count="$image.flushes")
    fi
    plug_nbd_dir="$image.nbd"
    mkdir -p "$plug_nbd_dir"
    rm -f "$plug_nbd_dir.pid"
    setsid nbdfuse -P "$plug_nbd_dir.pid" "$plug_nbd_dir/disk" --command \
        nbdkit -s "${filters[@]}" "${plugin[@]}" "${args[@]}" \
        </dev/null >/dev/null 2>&1 &
    plug_nbd_pid=$!
    for ((n = 0; n < 100; n++)); do
        [ -s "$plug_nbd_dir.pid" ] && break
        kill -0 "$plug_nbd_pid" 2>/dev/null || die "nbdfuse did not start for $image"
        sleep 0.1
    done
    rm -f "$plug_nbd_dir.pid"
    [ -e "$plug_nbd_dir/disk" ] || die "nbdfuse did not serve $image"
}

save_state() { # <mount>
    mkdir -p "$statedir"
    printf 'fuse=%s\nnbd=%s\nnbddir=%s\n' "$plug_fuse_pid" "$plug_nbd_pid" "$plug_nbd_dir" \
        >"$(state_file "$1")"
}

plug_fat() { # <image> <mount> <speed> <device>
    local image=$1 mount=$2 speed=$3 device=$4 backing=$1 n
    wait_image_free "$image"
    trap 'undo_plug' EXIT
    if [ -n "$speed" ]; then
        serve_image "$image" "$speed" ''
        backing="$plug_nbd_dir/disk"
    fi
    if [ -n "$device" ]; then
        losetup "$device" "$backing" || die "cannot attach $backing to $device"
        plug_dev=$device
    else
        plug_dev=$(flock "$LOOP_LOCK" losetup -f --show "$backing") ||
            die "no loop device for $backing"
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
    save_state "$mount"
    trap - EXIT
}

plug_ext4() { # <image> <mount> <speed> <flush ms>
    local image=$1 mount=$2 speed=$3 flush=$4
    if [ -z "$speed$flush" ]; then
        # -o loop sets the loop device to detach itself when unmounted.
        flock "$LOOP_LOCK" mount -t ext4 -o loop "$image" "$mount" ||
            die "cannot mount $image at $mount"
        return 0
    fi
    wait_image_free "$image"
    trap 'undo_plug' EXIT
    serve_image "$image" "$speed" "$flush"
    plug_dev=$(flock "$LOOP_LOCK" losetup -f --show "$plug_nbd_dir/disk") ||
        die "no loop device for $image"
    mount -t ext4 "$plug_dev" "$mount" || die "cannot mount $image at $mount"
    plug_mount=$mount
    # Only now: a loop device set to detach itself before anything holds it
    # open would go at once.
    set_autoclear "$plug_dev" || die "cannot set $plug_dev to detach itself"
    # ext4's dirty pages count against the loop device too: with a rate,
    # writers wait for the device once a few MiB are dirty, as on a stick.
    [ -n "$speed" ] && { hold_rate "$plug_dev" on || die "cannot limit the dirty pages of $plug_dev"; }
    save_state "$mount"
    trap - EXIT
}

cmd_plug() {
    local image='' mount='' label='' size=64 fresh=0 fs='' speed='' device='' flush=''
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
            --flush-ms) flush=$2; shift 2 ;;
            *) die "plug: unknown argument $1" ;;
        esac
    done
    [ -n "$image" ] && [ -n "$mount" ] || die "plug needs --image and --mount"
    case $fs in '' | fat | ext4) ;; *) die "--fs is fat or ext4" ;; esac
    [ -z "$flush" ] || [[ $flush =~ ^[0-9]+$ ]] || die "--flush-ms is a whole number of milliseconds"
    need_root
    need_private_dev_disk
    [ -z "$(mounted_device "$mount")" ] || die "something is already mounted at $mount"

    local made=0
    if [ "$fresh" = 1 ] || [ ! -s "$image" ]; then
        [ -n "$label" ] || label=ORVA-BOX
        [ -n "$fs" ] || fs=fat
        mkdir -p "$(dirname "$image")"
        rm -f "$image" "$image.label" "$image.flushes"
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
        # fusefat never flushes its device: a flush's cost cannot show.
        [ -n "$flush" ] && die "--flush-ms needs an ext4 box (fusefat never flushes)"
        [ -n "$label" ] && printf '%s\n' "$label" >"$image.label"
        label=$(cat "$image.label" 2>/dev/null) || label=ORVA-BOX
    else
        [ -n "$device" ] && die "--device needs a FAT box"
        if [ "$made" = 0 ] && [ -n "$label" ]; then
            e2label "$image" "$label" || die "cannot set label of $image"
        fi
        label=$(e2label "$image" 2>/dev/null) || die "$image is not an ext4 image"
    fi

    mkdir -p "$mount"
    if [ "$fs" = fat ]; then
        plug_fat "$image" "$mount" "$speed" "$device"
    else
        plug_ext4 "$image" "$mount" "$speed" "$flush"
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
