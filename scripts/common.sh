# Shared by ./run and ./test: install what is missing, then configure and build.
# shellcheck shell=bash

TQM_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TQM_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-translations-l10n
  libqt6svg6 qt6-qpa-plugins
  fonts-nanum fonts-dejavu-core srecord
  xvfb xauth
)
# Only ./test needs these: clang and its runtime build the fuzz target for the smoke run; a window
# manager, xdotool and xprop let the key tests run on a private Xvfb.
TQM_TEST_PACKAGES=(clang libclang-rt-14-dev openbox xdotool x11-utils)

tqm_install_missing() {
  local missing=() pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# tqm_build DIR BUILD_TYPE [extra cmake args...]; TQM_TARGETS limits what is built.
tqm_build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$TQM_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$dir" -j "$(nproc)" ${TQM_TARGETS:+--target $TQM_TARGETS}
}
