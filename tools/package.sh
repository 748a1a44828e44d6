#!/usr/bin/env bash
# Builds the Debian package of the program.
#
#   tools/package.sh           production settings:
#                              build/package/fablemoor_<version>_amd64.deb
#   tools/package.sh --local   the local stand-in's settings, as tools/build.sh
#                              compiles in (FABLEMOOR_PORT, the test CA), for
#                              trying the package out on this machine:
#                              build/package-local/fablemoor_<version>_amd64.deb
#
# A Release build without the tests, compiled with Debian's hardening flags
# (dpkg-buildflags) in <output folder>/tree, then packaged by CPack (see
# tools/packaging/CMakeLists.txt) and checked as the test suite checks the
# packages of the builds it tests (tests/package). Install the package with
#   apt install ./build/package/fablemoor_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mode=production
case ${1:-} in
    '') ;;
    --local) mode=local ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "package: unknown option $1 (see --help)" >&2; exit 2 ;;
esac

"$root/tools/install-deps.sh"

if [ "$mode" = local ]; then
    out="$root/build/package-local"
    port=${FABLEMOOR_PORT:-47443}
    tls=$("$root/tools/make-ca.sh" "$root/build/state/tls")
    settings=(-DFABLEMOOR_SERVICE_URL="https://127.0.0.1:$port/api/v1"
              -DFABLEMOOR_PROBE_URL="https://127.0.0.1:$port/"
              -DFABLEMOOR_EXTRA_CA="$tls/ca.pem")
else
    out="$root/build/package"
    # Back to the defaults of CMakeLists.txt, whatever the cache holds.
    settings=(-UFABLEMOOR_SERVICE_URL -UFABLEMOOR_PROBE_URL -DFABLEMOOR_EXTRA_CA=)
fi

# Debian's flags for packaged programs, without debugging information
# (stripped anyway) and with the optimisation of the Release build type.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$root" -B "$out/tree" -DCMAKE_BUILD_TYPE=Release -DFABLEMOOR_TESTS=OFF \
    -DFABLEMOOR_BENCH=OFF -DFABLEMOOR_SANITIZE=OFF \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    "${settings[@]}" >/dev/null
cmake --build "$out/tree" -j"$(nproc)"

rm -f "$out"/fablemoor_*.deb
(cd "$out/tree" && cpack --config CPackConfig.cmake -B "$out" >/dev/null)
package=$(ls "$out"/fablemoor_*.deb)

# The test suite's checks of the package, on this one (scratch files in
# <output folder>/checks).
for check in files entries depends lintian; do
    python3 "$root/tests/package/package_checks.py" "$check" --package-dir "$out" \
        --build-dir "$out/tree" --scratch-dir "$out/checks" | tail -n 1
done
echo "package: $package ($mode settings)"
