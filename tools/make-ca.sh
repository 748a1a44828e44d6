#!/usr/bin/env bash
# Makes a throw-away local CA and a server certificate for 127.0.0.1 and
# localhost in DIR (default: build/state/tls). Keeps existing files.
# Also makes a second, untrusted CA with its own server certificate in
# DIR/untrusted, for tests of a server the program must not trust.
set -euo pipefail
dir=${1:-"$(cd "$(dirname "$0")/.." && pwd)/build/state/tls"}
mkdir -p "$dir"

make_pair() { # <dir> <CA name>
    local d=$1 name=$2
    mkdir -p "$d"
    if [ -s "$d/ca.pem" ] && [ -s "$d/server.pem" ] && [ -s "$d/server.key" ]; then
        return 0
    fi
    openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -sha256 \
        -keyout "$d/ca.key" -out "$d/ca.pem" -subj "/CN=$name" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -sha256 \
        -keyout "$d/server.key" -out "$d/server.csr" -subj "/CN=localhost" 2>/dev/null
    printf '%s\n' "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        "basicConstraints=CA:FALSE" "keyUsage=digitalSignature,keyEncipherment" \
        "extendedKeyUsage=serverAuth" > "$d/server.ext"
    openssl x509 -req -in "$d/server.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" \
        -CAcreateserial -out "$d/server.pem" -days 825 -sha256 \
        -extfile "$d/server.ext" 2>/dev/null
    rm -f "$d/server.csr" "$d/server.ext"
    chmod 600 "$d/ca.key" "$d/server.key"
}

make_pair "$dir" "Fablemoor local test CA"
make_pair "$dir/untrusted" "Fablemoor untrusted test CA"
echo "$dir"
