#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package from the release build (the `release` preset that ./run builds, in
# build/release) with the `deb` package preset:
#   packaging/build-deb.sh
# Prints the package's main fields and the path of the .deb (build/deb/tqm5150-upgrade_<version>_<arch>.deb).
# Install it with
#   sudo apt-get install ./build/deb/tqm5150-upgrade_<version>_<arch>.deb
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
tqm_install_missing "${TQM_PACKAGES[@]}" "${TQM_DEB_PACKAGES[@]}"

cd "$TQM_ROOT"
# Every installed program, without tests (TQM_TESTS=OFF in the preset); hardened flags.
cmake --preset release >/dev/null
cmake --build --preset release
# The user manual (HTML and PDF) for /usr/share/doc/tqm5150-upgrade.
docs/manual/build.sh --build build/release --out build/release/manual >/dev/null
rm -rf build/deb
cpack --preset deb >/dev/null
debs=(build/deb/tqm5150-upgrade_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "build-deb.sh: expected one .deb in build/deb, found: ${debs[*]}" >&2
  exit 1
fi
deb=$TQM_ROOT/${debs[0]}
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "$deb"
