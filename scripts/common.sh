# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Shared by ./run, ./test and the packaging scripts: what they install when it is missing.
# shellcheck shell=bash disable=SC2034  # the variables are for the scripts that source this file

TQM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TQM_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-translations-l10n
  libqt6svg6 qt6-qpa-plugins
  fonts-nanum fonts-dejavu-core srecord
  xvfb xauth
)
# Only ./test needs these: clang and its runtime build the fuzz target for the smoke run; a window
# manager, xdotool and xprop let the key tests run on a private Xvfb; reuse checks the licence lines.
# The screen-reader check reads the windows back over AT-SPI (at-spi2-core's bus on a D-Bus session
# of its own, Debian's GObject bindings for Python with the AT-SPI typelib). Python also reads the
# sources for the texts the manual must explain.
TQM_TEST_PACKAGES=(clang libclang-rt-dev openbox xdotool x11-utils reuse at-spi2-core dbus python3-gi gir1.2-atspi-2.0 python3)
# packaging/build-deb.sh: dpkg-shlibdeps (dpkg-dev) and file work out the package's library
# dependencies. packaging/check.sh (run by ./test) adds lintian, which judges the package and reads
# its manual pages with man-db.
TQM_DEB_PACKAGES=(dpkg-dev file python3)
# scripts/make-screenshots.sh: a window manager, key presses, window geometry and the crops of the
# captures; Debian's Python runs the capture scripts.
TQM_SCREENSHOT_PACKAGES=(imagemagick xdotool openbox x11-utils python3)
# The manual's Windows pictures (make-screenshots.sh --windows): Wine, a Korean locale made with
# localedef (locales) for Wine's code pages and its own windows, the Nanum faces standing in for
# Windows' Korean fonts, and the native build of the simulator.
TQM_WINE_SCREENSHOT_PACKAGES=(wine wine64 locales fonts-nanum cmake ninja-build)
# docs/manual/build.sh: Pandoc turns the manual's text into HTML, WeasyPrint lays it out as PDF with
# the Nanum fonts embedded; pdffonts (poppler-utils) checks that they are. Taking the pictures anew
# (--fresh-shots, docs/manual/check.sh) needs the screenshot packages too.
TQM_MANUAL_PACKAGES=(pandoc weasyprint poppler-utils fonts-nanum)
TQM_CHECK_PACKAGES=(lintian man-db)

# The time of the files in a package: the commit's (a Debian build takes its changelog's), unless
# SOURCE_DATE_EPOCH is set already. The same commit gives the same bytes, wherever it is built.
tqm_source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif git -C "$TQM_ROOT" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$TQM_ROOT" log -1 --format=%ct
  else
    date -d "$(sed -n 's/^ -- .*>  //p' "$TQM_ROOT/packaging/changelog" | head -n1)" +%s
  fi
}

tqm_install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  tqm_apt_get update -qq || return
  DEBIAN_FRONTEND=noninteractive tqm_apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

# How long the set-up waits for another package manager, and how often it looks again.
TQM_APT_LOCK_WAIT=${TQM_APT_LOCK_WAIT:-1800}
TQM_APT_LOCK_POLL=${TQM_APT_LOCK_POLL:-5}

# apt-get (with sudo when not root) that waits while another package manager holds a lock (a fresh
# desktop's automatic updates, an installer in another window) instead of stopping with exit 100.
# apt waits for the dpkg lock itself when told to (DPkg::Lock::Timeout); the locks of the package
# lists and of the download folder it does not wait for, so a run refused for one of them is
# tried again until TQM_APT_LOCK_WAIT seconds have passed.
tqm_apt_get() {
  local sudo=() errors status deadline=$((SECONDS + TQM_APT_LOCK_WAIT)) told=0
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  while :; do
    status=0
    # apt's errors are kept to tell a lock from other failures; its output goes through.
    { errors=$("${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$TQM_APT_LOCK_WAIT" "$@" 2>&1 >&3); } 3>&1 || status=$?
    if [ "$status" -ne 0 ] && grep -q 'Could not get lock' <<<"$errors" && [ "$SECONDS" -lt "$deadline" ]; then
      if [ "$told" -eq 0 ]; then
        echo "Another package manager is at work ($(grep -m1 -o 'held by process.*' <<<"$errors" || echo 'a lock is held')); waiting for it to finish..." >&2
        told=1
      fi
      sleep "$TQM_APT_LOCK_POLL"
      continue
    fi
    [ -n "$errors" ] && printf '%s\n' "$errors" >&2
    return "$status"
  done
}
