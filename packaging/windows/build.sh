#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows edition, cross-built on Debian 12. Run from anywhere in the project:
#
#   packaging/windows/build.sh [--no-tests]
#
# Installs the Debian packages it needs (dpkg first, apt-get only for what is missing), builds a
# static Qt for Windows once (cached in ${XDG_CACHE_HOME:-~/.cache}/tqm5150/), cross-builds the
# programs and the unit tests that belong on Windows, and leaves in build/windows/:
#   tqm5150-upgrade-<version>-setup.exe   the installer (NSIS; /S installs silently)
#   tqm5150-upgrade-<version>-win64.zip   the programs alone
#   stage/                                what both contain
#   build/                                the CMake build tree (tests: build/tests/...)
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build/windows
BUILD=$OUT/build
JOBS=${TQM_JOBS:-2}
TESTS=ON
[ "${1:-}" = "--no-tests" ] && TESTS=OFF

PACKAGES=(
  build-essential cmake ninja-build pkg-config dpkg-dev xz-utils zip
  mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-translations-l10n
  libwine-dev wine wine64 nsis
)
# shellcheck source=../../scripts/common.sh
source "$ROOT/scripts/common.sh"
tqm_install_missing "${PACKAGES[@]}"

# The static Qt: built once, then taken from the cache.
"$HERE/build-qt.sh"
QT_PREFIX=$("$HERE/build-qt.sh" --print-prefix)

echo "Cross-building for Windows in $BUILD"
# The configure log sits beside $OUT: on a fresh clone neither build/ nor $OUT exists yet.
mkdir -p "$OUT"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$QT_PREFIX/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$HERE/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTQM_TESTS="$TESTS" -DTQM_FUZZ=OFF >"$OUT.configure.log" 2>&1 ||
  { cat "$OUT.configure.log" >&2; exit 1; }
rm -f "$OUT.configure.log"
cmake --build "$BUILD" --parallel "$JOBS"

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
STAGE=$OUT/stage
rm -rf "$STAGE" && mkdir -p "$STAGE"
programs=(tqm5150-upgrade)
# The command-line sender ships whenever the tree has it.
[ -f "$BUILD/sender/tqm5150-send.exe" ] && programs+=(tqm5150-send)
[ -f "$BUILD/station/tqm5150-station.exe" ] && programs+=(tqm5150-station)
for p in "${programs[@]}"; do
  exe=$(find "$BUILD" -name "$p.exe" -not -path '*/CMakeFiles/*' | head -n1)
  x86_64-w64-mingw32-strip -o "$STAGE/$p.exe" "$exe"
  # Nothing but the system's own DLLs: no Qt, C++ runtime or thread library beside the program.
  foreign=$(x86_64-w64-mingw32-objdump -p "$STAGE/$p.exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|imm32|winmm|ws2_32|uuid|dwmapi|uxtheme|version|setupapi|shlwapi|netapi32|userenv|wtsapi32|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|mpr|authz|msvcrt|api-ms-win-.*|dxguid|winspool|rpcrt4|crypt32|bcrypt|ntdll|comctl32|secur32|iphlpapi|cfgmgr32|shcore|ncrypt|normaliz|d3dcompiler_47)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "build.sh: $p.exe needs DLLs that are not part of Windows: $foreign" >&2
    exit 1
  fi
done
cp "$BUILD/artwork/png/tqm5150-upgrade.ico" "$STAGE/"
sed 's/$/\r/' "$HERE/README.txt" >"$STAGE/README.txt"

SETUP=$OUT/tqm5150-upgrade-$VERSION-setup.exe
ZIP=$OUT/tqm5150-upgrade-$VERSION-win64.zip
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$SETUP" "$HERE/installer.nsi"
rm -f "$ZIP"
(cd "$STAGE" && zip -q -9 "$ZIP" "${programs[@]/%/.exe}" README.txt)

echo
echo "Windows edition $VERSION (bytes, file):"
staged=()
for p in "${programs[@]}"; do staged+=("$STAGE/$p.exe"); done
ls -l "$SETUP" "$ZIP" "${staged[@]}" | awk '{print "  " $5 "\t" $NF}'
