#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package for a Debian release from the release build (the `release` preset that
# ./run builds, in build/release) with the `deb` package preset:
#   packaging/build-deb.sh                     for the release this machine runs
#   packaging/build-deb.sh --release trixie    for Debian 13, built in a trixie chroot (needs root)
#   packaging/build-deb.sh --release bookworm  for Debian 12, likewise from a Debian 13 machine
#   ... --check                                then lintian, and the package installed and started
#                                              in a pristine chroot of its release
# The version names the release: tqm5150-upgrade_<version>+deb12_<arch>.deb for Debian 12,
# +deb13 for Debian 13, each in build/deb. Prints the package's main fields and its path last.
# A chroot build takes the committed tree (HEAD, as `git archive` gives it), from scratch.
# SOURCE_DATE_EPOCH (the package's file times) is the commit's time unless set.
set -euo pipefail
# As dpkg-buildpackage does: the modes in the package (CPack takes the ar members' from the files
# it writes) do not depend on the builder's umask.
umask 022
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
cd "$TQM_ROOT"

declare -A debian_of=([bookworm]=12 [trixie]=13)
here=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
release=$here check=0
while [ $# -gt 0 ]; do
  case $1 in
    --release) release=${2:-}; shift 2 ;;
    --check) check=1; shift ;;
    *) echo "usage: $0 [--release bookworm|trixie] [--check]" >&2; exit 2 ;;
  esac
done
if [ -z "${debian_of[$release]:-}" ]; then
  echo "$0: packages are made for Debian 12 (bookworm) and 13 (trixie), not '$release'" >&2
  exit 2
fi
SOURCE_DATE_EPOCH=$(tqm_source_date_epoch)
export SOURCE_DATE_EPOCH

if [ "$release" = "$here" ]; then
  tqm_install_missing "${TQM_PACKAGES[@]}" "${TQM_DEB_PACKAGES[@]}"
  # Every installed program, without tests (TQM_TESTS=OFF in the preset); hardened, reproducible.
  cmake --preset release >/dev/null
  cmake --build --preset release
  # The user manual (HTML and PDF) for /usr/share/doc/tqm5150-upgrade.
  docs/manual/build.sh --build build/release --out build/release/manual >/dev/null
  suffix=$(sed -n 's/^TQM_DEB_VERSION_SUFFIX:STRING=//p' build/release/CMakeCache.txt)
  rm -rf build/deb/_CPack_Packages build/deb/tqm5150-upgrade_*"$suffix"_*.deb
  cpack --preset deb >/dev/null
  debs=(build/deb/tqm5150-upgrade_*"$suffix"_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "build-deb.sh: expected one .deb in build/deb, found: ${debs[*]}" >&2
    exit 1
  fi
  deb=$TQM_ROOT/${debs[0]}
  # Installed-Size by dpkg's rule, not by the build folder's file system (CPack counts folders too).
  python3 packaging/installed-size.py "$deb" >/dev/null
else
  # shellcheck source-path=SCRIPTDIR/.. source=scripts/chroot.sh
  source scripts/chroot.sh
  # Making and updating the chroot one at a time (scripts/trixie-check.sh may be using it too);
  # then one package build at a time.
  mkdir -p "$TQM_CACHE"
  exec 9>"$TQM_CACHE/chroot-$release.lock"
  flock 9
  tqm_chroot_ensure "$release"
  flock -u 9
  exec 7>"$TQM_CACHE/chroot-$release-deb.lock"
  flock 7
  root=$(tqm_chroot_dir "$release")
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "build-deb.sh: note: uncommitted changes are not in the package (it is built from HEAD)" >&2
  rm -rf "$root/build/deb-src"
  mkdir -p "$root/build/deb-src" build/deb
  git archive --format=tar HEAD | tar -x -C "$root/build/deb-src"
  tqm_chroot_run "$release" /build/deb-src packaging/build-deb.sh --release "$release" >&2
  built=("$root"/build/deb-src/build/deb/tqm5150-upgrade_*+deb"${debian_of[$release]}"_*.deb)
  rm -f build/deb/tqm5150-upgrade_*+deb"${debian_of[$release]}"_*.deb
  cp "${built[0]}" build/deb/
  deb=$TQM_ROOT/build/deb/$(basename "${built[0]}")
fi

if [ "$check" -eq 1 ]; then
  # shellcheck source-path=SCRIPTDIR/.. source=scripts/chroot.sh
  source scripts/chroot.sh
  if [ "$release" = "$here" ]; then
    tqm_install_missing "${TQM_CHECK_PACKAGES[@]}"
    lintian=$(lintian --info --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)
  else
    cp "$deb" "$root/build/"
    # shellcheck disable=SC2016 # expanded inside the chroot
    lintian=$(tqm_chroot_run "$release" /build bash -c \
      'apt-get install -y -qq lintian man-db >/dev/null && lintian --info --display-info "$0"' \
      "$(basename "$deb")" 2>&1 | grep -v '^running with root privileges' || true)
  fi
  echo "$lintian" >&2
  if grep -qE '^[EW]: ' <<<"$lintian"; then
    echo "build-deb.sh: lintian reports errors or warnings for $(basename "$deb")" >&2
    exit 1
  fi
  # Installed with apt on a minimal system of its release (which brings its dependencies), then
  # started: the sender and the simulator answer, the console runs for 4 s on the offscreen
  # platform and on an X server (the xcb plugin and the fonts the package depends on).
  mkdir -p "$TQM_CACHE"
  exec 9>"$TQM_CACHE/chroot-$release.lock"
  flock 9
  tqm_chroot_ensure "$release"
  mkdir -p "$(tqm_chroot_dir "$release" base)/build"
  cp "$deb" "$(tqm_chroot_dir "$release" base)/build/"
  # shellcheck disable=SC2016 # expanded inside the chroot
  TQM_CHROOT_KIND=throwaway tqm_chroot_run "$release" /build bash -euc '
    apt-get install -y -qq "./$0" >/dev/null
    tqm5150-send --version
    tqm5150-sim --help >/dev/null
    rc=0; QT_QPA_PLATFORM=offscreen timeout 4 tqm5150-upgrade || rc=$?
    [ "$rc" -eq 124 ] || { echo "the console ended by itself (exit $rc) on the offscreen platform"; exit 1; }
    apt-get install -y -qq xvfb xauth >/dev/null
    rc=0; HOME=/tmp xvfb-run -a timeout 4 tqm5150-upgrade || rc=$?
    [ "$rc" -eq 124 ] || { echo "the console ended by itself (exit $rc) on an X server"; exit 1; }
    echo "installed on Debian $(cat /etc/debian_version): $(dpkg-query -W tqm5150-upgrade); it starts"
  ' "$(basename "$deb")" >&2
  rm -f "$(tqm_chroot_dir "$release" base)/build/$(basename "$deb")"
fi
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "$deb"
