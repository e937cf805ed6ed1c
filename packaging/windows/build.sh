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
#   tqm5150-upgrade-<version>-source.tar.gz  the source of both (what the notices point to)
#   stage/                                what both contain
#   build/                                the CMake build tree (tests: build/tests/...)
# Two runs on one commit give the same bytes (packaging/windows/check-reproducible.sh): times are
# the commit's (SOURCE_DATE_EPOCH), and no folder of the build machine gets into the programs.
#
# The user manual goes into the installer when the tree can build it (docs/manual/build.sh), or
# from TQM_MANUAL_DIR (a folder with tqm5150-manual.html and .pdf); otherwise the installer is made
# without it. The station program goes in whenever the tree builds it.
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
  libwine-dev wine wine64 nsis python3
)
# shellcheck source=../../scripts/common.sh
source "$ROOT/scripts/common.sh"
tqm_install_missing "${PACKAGES[@]}"

# The static Qt: built once, then taken from the cache.
"$HERE/build-qt.sh"
QT_PREFIX=$("$HERE/build-qt.sh" --print-prefix)

# One time for every file of the packages: the commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || stat -c %Y "$ROOT/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH
export TZ=UTC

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
# The command-line sender and the station ship whenever the tree has them.
[ -f "$BUILD/sender/tqm5150-send.exe" ] && programs+=(tqm5150-send)
station=$(find "$BUILD" -name tqm5150-station.exe -not -path '*/CMakeFiles/*' | head -n1)
[ -n "$station" ] && programs+=(tqm5150-station)
unstripped=()
for p in "${programs[@]}"; do
  exe=$(find "$BUILD" -name "$p.exe" -not -path '*/CMakeFiles/*' | head -n1)
  unstripped+=("$exe")
  x86_64-w64-mingw32-strip -o "$STAGE/$p.exe" "$exe"
  # Nothing but the system's own DLLs: no Qt, C++ runtime or thread library beside the program.
  foreign=$(x86_64-w64-mingw32-objdump -p "$STAGE/$p.exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|imm32|winmm|ws2_32|uuid|dwmapi|uxtheme|version|setupapi|shlwapi|netapi32|userenv|wtsapi32|d3d9|d3d11|d3d12|dxgi|dwrite|d2d1|mpr|authz|msvcrt|api-ms-win-.*|dxguid|winspool|rpcrt4|crypt32|bcrypt|ntdll|comctl32|secur32|iphlpapi|cfgmgr32|shcore|ncrypt|normaliz|d3dcompiler_47)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "build.sh: $p.exe needs DLLs that are not part of Windows: $foreign" >&2
    exit 1
  fi
done

# The notices must name what this static Qt and these programs hold.
python3 "$HERE/make-notices.py" --qt-prefix "$QT_PREFIX" --check "$HERE/THIRD-PARTY-NOTICES.txt" \
  --binaries "${unstripped[@]}"

# The user manual: built by the tree's own script when it has one (from its committed pictures,
# for the version in this build's cache), or taken from TQM_MANUAL_DIR.
MANUAL_DIR=${TQM_MANUAL_DIR:-}
if [ -z "$MANUAL_DIR" ] && [ -x "$ROOT/docs/manual/build.sh" ]; then
  MANUAL_DIR=$OUT/manual
  "$ROOT/docs/manual/build.sh" --build "$BUILD" --out "$MANUAL_DIR"
fi
manual=()
if [ -n "$MANUAL_DIR" ]; then
  for f in tqm5150-manual.html tqm5150-manual.pdf; do
    [ -f "$MANUAL_DIR/$f" ] || { echo "build.sh: $MANUAL_DIR/$f is missing" >&2; exit 1; }
    cp "$MANUAL_DIR/$f" "$STAGE/" && manual+=("$f")
  done
fi

# Texts for Windows: CRLF line ends, and a byte-order mark on those with Hangul (Notepad before
# Windows 10 1903 reads UTF-8 without one as the ANSI code page). The README names the manual only
# when it is there.
crlf() { sed 's/\r$//; s/$/\r/'; }
bom() { printf '\xef\xbb\xbf'; cat; }
if [ ${#manual[@]} -gt 0 ]; then
  sed 's/^@MANUAL@//' "$HERE/README.txt" | crlf | bom >"$STAGE/README.txt"
else
  sed '/^@MANUAL@/d' "$HERE/README.txt" | crlf | bom >"$STAGE/README.txt"
fi
crlf <"$ROOT/LICENSES/GPL-3.0-or-later.txt" >"$STAGE/LICENSE.txt"
sed "s/@VERSION@/$VERSION/g" "$HERE/THIRD-PARTY-NOTICES.txt" | crlf | bom >"$STAGE/THIRD-PARTY-NOTICES.txt"
cp "$BUILD/artwork/png/tqm5150-upgrade.ico" "$STAGE/"
# The installer and the zip keep each file's time: the commit's.
find "$STAGE" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

SETUP=$OUT/tqm5150-upgrade-$VERSION-setup.exe
ZIP=$OUT/tqm5150-upgrade-$VERSION-win64.zip
SOURCE=$OUT/tqm5150-upgrade-$VERSION-source.tar.gz
nsis_defines=(-DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$SETUP")
[ ${#manual[@]} -gt 0 ] && nsis_defines+=(-DMANUAL)
[ -n "$station" ] && nsis_defines+=(-DSTATION)
makensis -V2 "${nsis_defines[@]}" "$HERE/installer.nsi"

# The zip: names sorted, the commit's time, no extra fields (owner, times of the build machine).
rm -f "$ZIP"
zipped=("${programs[@]/%/.exe}" README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt "${manual[@]}")
mapfile -t zipped < <(printf '%s\n' "${zipped[@]}" | LC_ALL=C sort)
(cd "$STAGE" && zip -q -X -D -9 "$ZIP" "${zipped[@]}")

# The source of this edition, as the notices promise: the commit built (with any uncommitted
# change to tracked files, so the tarball matches the programs), or the tree itself when it is
# not a git checkout (a build from the tarball).
rm -f "$SOURCE"
if git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
  tree=$(git -C "$ROOT" stash create 2>/dev/null || true)
  if [ -n "$tree" ]; then
    echo "build.sh: the tree has uncommitted changes; the source tarball holds them" >&2
  else
    tree=HEAD
  fi
  git -C "$ROOT" archive --format=tar --prefix="tqm5150-upgrade-$VERSION/" "$tree" | gzip -n -9 >"$SOURCE"
else
  tar -C "$ROOT/.." --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --exclude="$(basename "$ROOT")/build" --transform="s,^$(basename "$ROOT"),tqm5150-upgrade-$VERSION," \
    -cf - "$(basename "$ROOT")" | gzip -n -9 >"$SOURCE"
fi

echo
echo "Windows edition $VERSION (bytes, file):"
staged=()
for p in "${programs[@]}"; do staged+=("$STAGE/$p.exe"); done
ls -l "$SETUP" "$ZIP" "$SOURCE" "${staged[@]}" | awk '{print "  " $5 "\t" $NF}'
