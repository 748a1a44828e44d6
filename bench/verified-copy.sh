#!/usr/bin/env bash
# The checked copy a technical user makes by hand: each file fetched by curl,
# written by tee and hashed by md5sum in one pipeline, its digest compared
# with the one listed; then the box's file system flushed with sync -f.
#
#   bench/verified-copy.sh LIST CAFILE BOX
#
# LIST is the harness's list, one file a line, "md5<TAB>url<TAB>path". A
# pipeline needs one curl per file, so each file has a connection (and a TLS
# handshake) of its own: curl keeps a connection alive only within one
# process, and one process's output cannot be split into files for tee.
# A digest that differs stops the copy with status 1.
set -euo pipefail
[ $# -eq 3 ] || { sed -n '6p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
list=$1 cafile=$2 box=$3

declare -A made
while IFS=$'\t' read -r md5 url path; do
    dir=${path%/*}
    if [ -z "${made[$dir]:-}" ]; then
        mkdir -p "$dir"
        made[$dir]=1
    fi
    sum=$(curl --silent --show-error --fail --cacert "$cafile" "$url" | tee "$path" | md5sum)
    if [ "${sum%% *}" != "$md5" ]; then
        echo "verified copy: $path: md5 ${sum%% *}, listed $md5" >&2
        exit 1
    fi
done <"$list"
sync -f "$box"
