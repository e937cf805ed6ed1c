#!/usr/bin/env bash
# Builds the Debian package from a clean build folder.
#   packaging/build-deb.sh [BUILD_DIR]      (default: build/deb)
# Prints the path of the .deb (BUILD_DIR/tqm5150-upgrade_<version>_<arch>.deb). Install it with
#   sudo apt-get install ./tqm5150-upgrade_<version>_<arch>.deb
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
# dpkg-shlibdeps (dpkg-dev) and file work out the package's library dependencies.
tqm_install_missing "${TQM_PACKAGES[@]}" dpkg-dev file

build=${1:-$TQM_ROOT/build/deb}
rm -rf "$build"
cmake -S "$TQM_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQM_FUZZ=OFF >/dev/null
# Only what the package holds; the tests and benchmarks are not installed.
cmake --build "$build" -j "$(nproc)" --target tqm5150-upgrade tqm5150-sim
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tqm5150-upgrade_*.deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "$deb"
