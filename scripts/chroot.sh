# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# A Debian release in a chroot, for building, testing and installing there from this machine:
# sourced by scripts/trixie-check.sh and packaging/build-deb.sh (after scripts/common.sh).
#   tqm_chroot_ensure trixie           made once with debootstrap, kept in the per-user cache
#   tqm_chroot_run trixie DIR CMD...   runs CMD as root in DIR, a folder inside the chroot
# debootstrap is not installed on the machine: its package is fetched with `apt-get download` and
# unpacked into the cache, as the Windows build keeps its Qt there. Needs root (chroot, mount).
# shellcheck shell=bash

TQM_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/tqm5150
# deb.debian.org unless the caller names a closer mirror.
TQM_DEBIAN_MIRROR=${TQM_DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The chroot where the project is built and tested (./test installs its packages there), and the
# pristine `base` it was copied from, where a package is tried on a system that has nothing else.
tqm_chroot_dir() { echo "$TQM_CACHE/chroot-$1-$(dpkg --print-architecture)${2:+-$2}"; }

tqm_chroot_need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$0: making and entering a chroot needs root (run it with sudo)" >&2
    exit 1
  fi
}

# The debootstrap of this machine's release, unpacked into the cache; prints its folder.
tqm_debootstrap() {
  local dir=$TQM_CACHE/debootstrap
  if [ ! -x "$dir/usr/sbin/debootstrap" ]; then
    local dl
    dl=$(mktemp -d)
    chmod 755 "$dl" # apt fetches as its own user
    (cd "$dl" && apt-get download debootstrap >/dev/null) || {
      apt-get update -qq && (cd "$dl" && apt-get download debootstrap >/dev/null)
    }
    rm -rf "$dir.new"
    dpkg -x "$dl"/debootstrap_*.deb "$dir.new"
    rm -rf "$dl" "$dir"
    mv "$dir.new" "$dir"
  fi
  echo "$dir"
}

# Makes the chroots of a release once: a minimal system (debootstrap's minbase) with apt and the
# release's security and point-release updates in its sources, kept pristine as the base, and a
# copy of it to build and test in; later calls bring both up to date. --fresh makes them anew.
tqm_chroot_ensure() {
  local release=$1 fresh=${2:-} base dev ds
  base=$(tqm_chroot_dir "$release" base)
  dev=$(tqm_chroot_dir "$release")
  tqm_chroot_need_root
  mkdir -p "$TQM_CACHE"
  if [ "$fresh" = --fresh ]; then rm -rf "$base" "$dev"; fi
  if [ ! -f "$base/.tqm-ready" ]; then
    tqm_install_missing wget gpgv
    ds=$(tqm_debootstrap)
    echo "Making the $release chroot in $base (debootstrap, a few minutes)"
    rm -rf "$base"
    DEBOOTSTRAP_DIR=$ds/usr/share/debootstrap "$ds/usr/sbin/debootstrap" --variant=minbase \
      --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
      "$release" "$base" "$TQM_DEBIAN_MIRROR" >"$TQM_CACHE/debootstrap-$release.log" 2>&1 || {
      tail -n 20 "$TQM_CACHE/debootstrap-$release.log" >&2
      echo "$0: debootstrap of $release failed (whole log: $TQM_CACHE/debootstrap-$release.log)" >&2
      exit 1
    }
    printf '%s\n' "deb $TQM_DEBIAN_MIRROR $release main" "deb $TQM_DEBIAN_MIRROR $release-updates main" \
      "deb http://deb.debian.org/debian-security $release-security main" >"$base/etc/apt/sources.list"
    # No recommended packages, as the scripts install them on a machine.
    echo 'APT::Install-Recommends "false";' >"$base/etc/apt/apt.conf.d/90tqm-no-recommends"
    date -u +%FT%TZ >"$base/.tqm-ready"
  fi
  local update='apt-get update -qq && apt-get -y -qq dist-upgrade >/dev/null && apt-get clean'
  TQM_CHROOT_KIND=base tqm_chroot_run "$release" / bash -c "$update"
  if [ ! -f "$dev/.tqm-ready" ]; then
    rm -rf "$dev"
    cp -a "$base" "$dev"
  else
    tqm_chroot_run "$release" / bash -c "$update"
  fi
}

# Runs a command as root inside a chroot, in its own mount and process namespaces: /proc, /sys,
# /dev with a pseudo-terminal instance of its own (the tests' pty numbers do not mix with the
# machine's), a fresh /dev/shm and /tmp. Everything it started, Xvfb included, ends with it, and no
# mount outlives it. The environment is a clean one; SOURCE_DATE_EPOCH and CMAKE_BUILD_PARALLEL_LEVEL
# pass through. TQM_CHROOT_KIND picks the chroot: dev (the default), base (the pristine one, for its
# updates), throwaway (an overlay on the pristine one, gone afterwards).
tqm_chroot_run() {
  local release=$1 dir=$2 root upper=
  shift 2
  case ${TQM_CHROOT_KIND:-dev} in
    dev) root=$(tqm_chroot_dir "$release") ;;
    base) root=$(tqm_chroot_dir "$release" base) ;;
    throwaway)
      root=$(tqm_chroot_dir "$release" base)
      upper=$(mktemp -d "$TQM_CACHE/throwaway-XXXXXX")
      ;;
  esac
  local env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    LANG=C.UTF-8 TERM="${TERM:-dumb}" DEBIAN_FRONTEND=noninteractive)
  [ -n "${SOURCE_DATE_EPOCH:-}" ] && env+=(SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH")
  [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] && env+=(CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL")
  [ -n "$upper" ] || cp /etc/resolv.conf "$root/etc/resolv.conf"
  local rc=0
  # shellcheck disable=SC2016 # the scripts expand their own arguments
  unshare --mount --pid --fork --kill-child -- bash -euc '
    root=$1 upper=$2
    shift 2
    mount --make-rprivate /
    if [ -n "$upper" ]; then
      mkdir "$upper/upper" "$upper/work" "$upper/root"
      mount -t overlay overlay -o "lowerdir=$root,upperdir=$upper/upper,workdir=$upper/work" "$upper/root"
      root=$upper/root
      cp /etc/resolv.conf "$root/etc/resolv.conf"
    fi
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    exec chroot "$root" "$@"
  ' tqm-chroot "$root" "$upper" /usr/bin/env -i "${env[@]}" bash -c 'cd "$0" && exec "$@"' "$dir" "$@" ||
    rc=$?
  [ -z "$upper" ] || rm -rf "$upper"
  return "$rc"
}
