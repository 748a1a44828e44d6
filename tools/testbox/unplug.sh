# Sourced by tools/testbox.sh: unplugging, pulling, read-only, status and
# clean-up.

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
