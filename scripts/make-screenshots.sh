#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the two screenshots that the port picture and file picture windows show, from the
# running program, so that they can be made again whenever the windows change:
#   artwork/shot-port.png  the main window with the port selection window in front, Com1 chosen
#   artwork/shot-file.png  the main window with the file-open dialog in front, "*.map", one file
# The program runs in a virtual X server with a window manager; COM1 is a pseudo-terminal whose
# other end plays the receiver. Rebuild afterwards to embed the new pictures.
#   scripts/make-screenshots.sh [BUILD_DIR]     (JOBS=N limits the build's parallel jobs)
# With --manual, takes the user manual's pictures instead, one a window, from the programs of a
# build that has them (console, simulator, station; docs/manual/build.sh calls this), into OUT_DIR:
#   scripts/make-screenshots.sh --manual BUILD_DIR OUT_DIR
# With --windows, the manual's Windows pictures (docs/manual/images/windows), from the Windows build
# that packaging/windows/build.sh left in build/windows, run under Wine (the simulator is built for
# this machine beside it, as the Wine test does):
#   scripts/make-screenshots.sh --windows OUT_DIR
set -euo pipefail
source "$(dirname "$0")/common.sh"
tqm_install_missing "${TQM_PACKAGES[@]}" "${TQM_SCREENSHOT_PACKAGES[@]}"

if [ "${1:-}" = --windows ]; then
  out=${2:?output directory}
  tqm_install_missing "${TQM_WINE_SCREENSHOT_PACKAGES[@]}"
  windows=$TQM_ROOT/build/windows
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$windows/build/CMakeCache.txt" 2>/dev/null || true)
  setup=$windows/tqm5150-upgrade-$version-setup.exe
  [ -n "$version" ] && [ -f "$setup" ] || { echo "make-screenshots: no installer in $windows: run packaging/windows/build.sh" >&2; exit 1; }
  cmake -S "$TQM_ROOT" -B "$windows/host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQM_TESTS=OFF >/dev/null
  cmake --build "$windows/host" --target tqm5150-sim >/dev/null
  mkdir -p "$out"
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/bin/python3 "$TQM_ROOT/scripts/screenshots/windows.py" \
    "$setup" "$windows/host/sim/tqm5150-sim" "$TQM_ROOT/samples/sample.map" "$out"
  exit 0
fi

if [ "${1:-}" = --manual ]; then
  build=$(cd "${2:?build directory}" && pwd)
  out=${3:?output directory}
  mkdir -p "$out"
  for program in console/tqm5150-upgrade sim/tqm5150-sim station/tqm5150-station; do
    [ -x "$build/$program" ] || { echo "make-screenshots: $build/$program is not built" >&2; exit 1; }
  done
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/bin/python3 "$TQM_ROOT/scripts/screenshots/manual.py" \
    "$build/console/tqm5150-upgrade" "$build/sim/tqm5150-sim" "$TQM_ROOT/samples/sample.map" "$out"
  # The station at work on four ports, as a desk's laptop shows it and as a small screen does.
  xvfb-run -a -s "-screen 0 1920x1080x24" \
    /usr/bin/python3 "$TQM_ROOT/scripts/screenshots/station.py" "$build/station/tqm5150-station" \
    "$build/sim/tqm5150-sim" "$TQM_ROOT/samples/sample.map" "$out" 1920 --start-page
  xvfb-run -a -s "-screen 0 1024x768x24" \
    /usr/bin/python3 "$TQM_ROOT/scripts/screenshots/station.py" "$build/station/tqm5150-station" \
    "$build/sim/tqm5150-sim" "$TQM_ROOT/samples/sample.map" "$out" 1024 --history
  exit 0
fi

build=${1:-$TQM_ROOT/build/screenshots}
cmake -S "$TQM_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target tqm5150-upgrade -j "${JOBS:-$(nproc)}"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24" \
  /usr/bin/python3 "$TQM_ROOT/scripts/screenshots/capture.py" --screen 1280x1024 \
  "$build/console/tqm5150-upgrade" "$TQM_ROOT/samples/sample.map" "$out/shot-port.png" "$out/shot-file.png"

for shot in shot-port.png shot-file.png; do
  [ -s "$out/$shot" ] || { echo "make-screenshots: $shot was not made" >&2; exit 1; }
  cp "$out/$shot" "$TQM_ROOT/artwork/$shot"
  echo "artwork/$shot: $(identify -format '%wx%h' "$TQM_ROOT/artwork/$shot")"
done
