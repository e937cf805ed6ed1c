#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds a static qtbase (Core, Gui, Widgets, Test) for x86_64-w64-mingw32 from Debian's own source
# package and installs it in the per-user cache. Prints the install prefix on its last line.
# The result is keyed by Qt's version and a hash of the configure flags and this script, so only the
# first run pays (about 35 minutes on 2 cores).
#
#   packaging/windows/build-qt.sh [--print-prefix]
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
JOBS=${TQM_JOBS:-2}

# The host Qt provides moc, rcc and uic; the target Qt must be the same version.
QT_DEB_VERSION=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
if [ -z "$QT_DEB_VERSION" ]; then
  echo "build-qt.sh: qt6-base-dev is not installed (the host Qt)" >&2
  exit 1
fi
QT_VERSION=${QT_DEB_VERSION%%+*}   # 6.4.2+dfsg-10 -> 6.4.2

CONFIGURE_FLAGS=(
  -release -static -static-runtime -opensource -confirm-license
  -nomake examples -nomake tests
  -no-dbus -no-icu -no-openssl -no-glib -no-zstd
  -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -no-harfbuzz -qt-doubleconversion
  -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent
  -no-feature-vulkan
  # What the programs never use, left out to shorten the build (the programs' own widgets, the
  # file dialog and the message boxes stay complete).
  -no-feature-graphicsview -no-feature-calendarwidget -no-feature-datetimeedit -no-feature-dial
  -no-feature-lcdnumber -no-feature-mdiarea -no-feature-fontcombobox -no-feature-keysequenceedit
  -no-feature-splashscreen -no-feature-toolbox -no-feature-wizard -no-feature-colordialog
  -no-feature-fontdialog -no-feature-columnview -no-feature-undoview -no-feature-undogroup
  -no-feature-undostack -no-feature-undocommand -no-feature-datawidgetmapper -no-feature-scroller
  -no-feature-commandlinkbutton -no-feature-errormessage -no-feature-progressdialog
  -no-feature-syntaxhighlighter -no-feature-textodfwriter -no-feature-textmarkdownreader
  -no-feature-textmarkdownwriter -no-feature-pdf -no-feature-movie
  --
  -DINPUT_opengl=no
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DCMAKE_TOOLCHAIN_FILE=@HERE@/mingw-w64-x86_64.cmake
  -DCMAKE_CXX_FLAGS=-I@WINTAB@
)
KEY=$( { printf '%s\n' "$QT_DEB_VERSION" "${CONFIGURE_FLAGS[@]}"; cat "$HERE/mingw-w64-x86_64.cmake" "$HERE/wintab/"*; } \
  | sha256sum | cut -c1-12)
CACHE_ROOT=${XDG_CACHE_HOME:-$HOME/.cache}/tqm5150
PREFIX=$CACHE_ROOT/qt-$QT_VERSION-mingw64-static-$KEY

if [ "${1:-}" = "--print-prefix" ]; then
  echo "$PREFIX"
  exit 0
fi
if [ -f "$PREFIX/.complete" ]; then
  echo "Static Qt $QT_VERSION for Windows: cached in $PREFIX"
  echo "$PREFIX"
  exit 0
fi

# One build tree per Qt version: a changed configuration is configured again in that tree, so
# what the change does not touch is not compiled again, and an interrupted build resumes.
WORK=""
for dir in "$CACHE_ROOT"/qt-work-*; do
  [ "$(cat "$dir/build/.qt-version" 2>/dev/null)" = "$QT_DEB_VERSION" ] && { WORK=$dir; break; }
done
[ -n "$WORK" ] || WORK=$CACHE_ROOT/qt-work-$KEY
SRC_ROOT=$CACHE_ROOT/src/qt6-base-$QT_DEB_VERSION
mkdir -p "$WORK" "$SRC_ROOT"

# --- the source: Debian's package of the installed version, fetched through a private apt list ---
SRC_DIR=$(find "$SRC_ROOT" -mindepth 1 -maxdepth 1 -type d -name "qt6-base-$QT_VERSION*" | head -n1)
if [ -z "$SRC_DIR" ] || [ ! -x "$SRC_DIR/configure" ]; then
  cd "$SRC_ROOT"
  mkdir -p apt/lists/partial apt/cache/archives/partial
  printf 'deb-src http://deb.debian.org/debian bookworm main\ndeb-src http://deb.debian.org/debian-security bookworm-security main\ndeb-src http://deb.debian.org/debian bookworm-updates main\n' \
    >apt/sources.list
  APT_OPTS=(
    -o Dir::Etc::sourcelist="$SRC_ROOT/apt/sources.list" -o Dir::Etc::sourceparts=-
    -o Dir::State::Lists="$SRC_ROOT/apt/lists" -o Dir::Cache="$SRC_ROOT/apt/cache"
    -o APT::Sandbox::User=root
  )
  echo "Fetching the source of qt6-base $QT_DEB_VERSION from Debian..."
  if ! apt-get "${APT_OPTS[@]}" update -qq ||
    ! apt-get "${APT_OPTS[@]}" source -qq "qt6-base=$QT_DEB_VERSION"; then
    echo "build-qt.sh: cannot fetch the source of qt6-base $QT_DEB_VERSION from deb.debian.org;" >&2
    echo "  the Windows build needs it once (it is cached afterwards in $CACHE_ROOT)." >&2
    exit 1
  fi
  SRC_DIR=$(find "$SRC_ROOT" -mindepth 1 -maxdepth 1 -type d -name "qt6-base-$QT_VERSION*" | head -n1)
fi
cd "$WORK"

# Debian's repacked source drops the Wintab headers the Windows platform plugin includes; Wine's
# LGPL headers (libwine-dev) declare the same interface and are served through small wrappers.
WINTAB_INC=$WORK/wintab-include
rm -rf "$WINTAB_INC" && mkdir -p "$WINTAB_INC"
cp "$HERE/wintab/"*.h "$WINTAB_INC/"
FLAGS=("${CONFIGURE_FLAGS[@]}")
FLAGS=("${FLAGS[@]/@WINTAB@/$WINTAB_INC}")
FLAGS=("${FLAGS[@]/@HERE@/$HERE}")
# A build tree configured before keeps its features unless they are set as cache entries.
for f in "${CONFIGURE_FLAGS[@]}"; do
  case $f in -no-feature-*) FLAGS+=("-DFEATURE_${f#-no-feature-}=OFF") ;; esac
done
FLAGS+=(-DFEATURE_harfbuzz=OFF)

# Our changes to the build of Qt (not to what the programs get from it); applied once.
for p in "$HERE/qt-patches/"*.patch; do
  stamp=$SRC_DIR/.tqm-applied-$(basename "$p")
  [ -f "$stamp" ] && continue
  patch -d "$SRC_DIR" -p1 -s <"$p"
  touch "$stamp"
done

if [ "$(cat build/.configured 2>/dev/null)" != "$KEY" ]; then
  [ -f build/.qt-version ] || { rm -rf build && mkdir build; }
  cd build
  rm -f .configured
  echo "Configuring static Qt $QT_VERSION for x86_64-w64-mingw32 (log: $WORK/build/configure.log)"
  "$SRC_DIR/configure" -prefix "$PREFIX" "${FLAGS[@]}" >configure.log 2>&1 ||
    { tail -40 configure.log >&2; exit 1; }
  echo "$QT_DEB_VERSION" >.qt-version
  echo "$KEY" >.configured
else
  cd build
fi
echo "Building with -j$JOBS (log: $WORK/build/build.log)"
cmake --build . --parallel "$JOBS" >build.log 2>&1 || { grep -m20 -B2 -A8 'error' build.log >&2 || tail -40 build.log >&2; exit 1; }
cmake --install . >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
printf '%s\n' "$QT_DEB_VERSION" "${CONFIGURE_FLAGS[@]}" >"$PREFIX/.complete"
echo "Static Qt built in $((SECONDS / 60)) min $((SECONDS % 60)) s"
cd "$CACHE_ROOT" && rm -rf "$WORK"
echo "$PREFIX"
