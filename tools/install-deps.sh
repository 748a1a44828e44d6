#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent and quick when everything is present. With --fuzz, also what
# tools/fuzz.sh needs.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev
    qttools5-dev qttools5-dev-tools
    qml-module-qtquick2 qml-module-qtquick-window2 qml-module-qtquick-controls2
    qml-module-qtquick-templates2 qml-module-qtgraphicaleffects qml-module-qtquick-layouts
    # Qt 6 (tools/test.sh's third build, tools/run.sh --qt6)
    qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-qpa-plugins
    qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
    qml6-module-qtquick-templates qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    xvfb xauth xdotool x11-utils imagemagick
    tesseract-ocr tesseract-ocr-eng tesseract-ocr-ell
    python3 python3-pil python3-xlib openssl libssl-dev ca-certificates
    dbus at-spi2-core python3-pyatspi
    # A stand-in udisks2 on a private system bus, for the eject tests
    python3-dbusmock
    util-linux mount e2fsprogs iproute2
    dosfstools fusefat fuse nbdkit libnbd-bin
    # tools/testbox.sh --flush-ms serves its box through a Python nbdkit plugin
    nbdkit-plugin-python
    curl
    # bench/: the writer's flushes per file are counted with strace
    strace
    dpkg-dev lintian desktop-file-utils appstream man-db binutils
    fonts-roboto-unhinted
)
# Fuzzing (tools/fuzz.sh) also needs clang with its libFuzzer runtime.
if [ "${1:-}" = "--fuzz" ]; then
    packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
