#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The sender and the station against a real kernel USB-serial driver: Debian's own kernel booted
# under QEMU (TCG, no KVM needed) with QEMU's emulated USB serial adapter, which the kernel's
# ftdi_sio drives, its far end played by tests/vm/rig.py on the host as the receiver; QMP pulls the
# adapter out and plugs it back in.
#   scripts/vm-check.sh                   every case, with the programs of build/release
#   scripts/vm-check.sh upgrade station   only these cases (rig.py --help lists them)
#   scripts/vm-check.sh --build DIR       the programs of another build folder (built already)
#   scripts/vm-check.sh --out DIR         where the logs and result.json go (build/vm-check)
# Packages come from Debian only: QEMU, busybox-static and the kernel package, which is fetched with
# apt-get download and unpacked into the cache, never installed. Cached under
# ~/.cache/tqm5150/vm/: the kernel (by its package's version), the initramfs's base (busybox, the
# drivers, the init script; by their versions and contents) and the programs' part (by the contents
# of every file in it), so that a change rebuilds only what it touches.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/common.sh"

build='' out='' cases=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h | --help) sed -n '7,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "usage: $0 [--build DIR] [--out DIR] [CASE...]" >&2; exit 2 ;;
    *) cases+=("$1"); shift ;;
  esac
done
TQM_VM_PACKAGES=(qemu-system-x86 busybox-static cpio zstd python3 pkg-config)
tqm_install_missing "${TQM_PACKAGES[@]}" "${TQM_VM_PACKAGES[@]}"
cd "$TQM_ROOT"
out=${out:-$TQM_ROOT/build/vm-check}
mkdir -p "$out"
started=$(date +%s)

# The programs: the release build of ./run, the two that run in the machine.
if [ -z "$build" ]; then
  build=$TQM_ROOT/build/release
  cmake --preset release >/dev/null
  cmake --build --preset release --target tqm5150-send tqm5150-station
fi
for p in sender/tqm5150-send station/tqm5150-station; do
  [ -x "$build/$p" ] || { echo "vm-check.sh: no $build/$p" >&2; exit 1; }
done

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tqm5150/vm
mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9

# The drivers the machine loads: the USB host and USB-serial ones, and virtio's serial ports.
modules="usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio virtio_ring virtio virtio_pci_legacy_dev
  virtio_pci_modern_dev virtio_pci virtio_console"
# The kernel: the package Debian's linux-image-amd64 names now, unpacked once per version.
kpkg=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n1)
kver=$(apt-cache policy "$kpkg" 2>/dev/null | sed -n 's/^ *Candidate: //p')
if [ -z "$kpkg" ] || [ -z "$kver" ] || [ "$kver" = "(none)" ]; then
  # No package lists (offline): the newest kernel unpacked before.
  kdir=$(find "$cache" -maxdepth 1 -name 'kernel-*' -type d | sort | tail -n1)
  [ -n "$kdir" ] || { echo "vm-check.sh: no kernel package known; run apt-get update" >&2; exit 1; }
else
  kdir=$cache/kernel-$kpkg-$kver
fi
for m in $modules; do
  [ -e "$kdir/modules/$m.ko" ] || rm -f "$kdir/ready"
done
if [ ! -e "$kdir/ready" ]; then
  echo "vm-check.sh: fetching $kpkg $kver"
  rm -rf "$kdir" "$kdir.tmp"
  mkdir -p "$kdir.tmp/deb"
  # (As root apt warns that it downloads unsandboxed into a folder its own user cannot write.)
  (cd "$kdir.tmp/deb" && apt-get download -q "$kpkg=$kver" 2>&1 | { grep -v 'performed unsandboxed' || true; })
  compgen -G "$kdir.tmp/deb/*.deb" >/dev/null || { echo "vm-check.sh: could not fetch $kpkg" >&2; exit 1; }
  dpkg -x "$kdir.tmp"/deb/*.deb "$kdir.tmp/root"
  mkdir -p "$kdir.tmp/modules"
  cp "$kdir.tmp"/root/boot/vmlinuz-* "$kdir.tmp/vmlinuz"
  for m in $modules; do
    ko=$(find "$kdir.tmp/root/lib/modules" -name "$m.ko*" | head -n1)
    [ -n "$ko" ] || { echo "vm-check.sh: $kpkg has no $m module" >&2; exit 1; }
    case $ko in
      *.xz) xz -dc "$ko" >"$kdir.tmp/modules/$m.ko" ;;
      *.zst) zstd -qdc "$ko" >"$kdir.tmp/modules/$m.ko" ;;
      *) cp "$ko" "$kdir.tmp/modules/$m.ko" ;;
    esac
  done
  rm -rf "$kdir.tmp/deb" "$kdir.tmp/root"
  touch "$kdir.tmp/ready"
  mv "$kdir.tmp" "$kdir"
fi

# Writes the files of folder $1 as a cpio archive (owner root, times zero) to $2.
pack() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0 --reproducible) >"$2"
}

# The initramfs's base: busybox, the init script, the udev stand-in and the drivers.
bbver=$(dpkg-query -W -f='${Version}' busybox-static)
basekey=$( { echo "$kdir $bbver"; cat tests/vm/init tests/vm/ttyrecord; } | sha256sum | cut -c1-16)
base=$cache/base-$basekey.cpio.zst
if [ ! -e "$base" ]; then
  stage=$(mktemp -d)
  mkdir -p "$stage"/{bin,dev,proc,sys,run,tmp,root,lib/modules}
  cp /bin/busybox "$stage/bin/busybox"
  cp tests/vm/init "$stage/init"
  cp tests/vm/ttyrecord "$stage/bin/ttyrecord"
  ln -s busybox "$stage/bin/sh"
  cp "$kdir"/modules/*.ko "$stage/lib/modules/"
  pack "$stage" "$base.cpio"
  zstd -q -T0 -9 --rm "$base.cpio" -o "$base"
  rm -rf "$stage"
  find "$cache" -maxdepth 1 -name 'base-*.cpio.zst' ! -name "base-$basekey.cpio.zst" -delete
fi

# The programs' part: the two programs, the window probe, every library they load (Qt's offscreen
# platform and libudev, which Qt's serial port loads at run time, included) and the maps.
work=$out/stage
rm -rf "$work"
mkdir -p "$work/root/usr/bin" "$work/root/usr/lib" "$work/root/root/maps" "$work/wire"
probe=$out/a11yprobe.so
if [ ! -e "$probe" ] || [ tests/vm/a11yprobe.cpp -nt "$probe" ]; then
  # shellcheck disable=SC2046  # pkg-config's flags are words
  g++ -std=c++17 -O2 -fPIC -shared -Wall -Wextra $(pkg-config --cflags Qt6Widgets) \
    tests/vm/a11yprobe.cpp -o "$probe" $(pkg-config --libs Qt6Widgets)
fi
cp "$build/sender/tqm5150-send" "$build/station/tqm5150-station" "$work/root/usr/bin/"
cp "$probe" "$work/root/usr/lib/a11yprobe.so"
qtplugins=$(pkg-config --variable=libdir Qt6Core)/qt6/plugins
mkdir -p "$work/root/$qtplugins/platforms"
cp "$qtplugins/platforms/libqoffscreen.so" "$work/root/$qtplugins/platforms/"
udev=$(ldconfig -p | sed -n 's/^\s*libudev.so.1 (libc6,x86-64) => //p' | head -n1)
# Merged /usr as on Debian: /lib and /lib64 are links into /usr.
ln -s usr/lib "$work/root/lib"
ln -s usr/lib64 "$work/root/lib64"
for f in "$work"/root/usr/bin/* "$work/root/usr/lib/a11yprobe.so" "$work/root/$qtplugins/platforms/libqoffscreen.so" "$udev"; do
  ldd "$f" | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p; s/^\s*\(\/[^ ]*\) (0x.*/\1/p'
  [ "$f" = "$udev" ] && echo "$udev"
done | sort -u | while read -r lib; do
  dest=$work/root/usr/${lib#/usr/}
  case $lib in /lib/* | /lib64/*) dest=$work/root/usr$lib ;; esac
  mkdir -p "$(dirname "$dest")"
  cp -L "$lib" "$dest"
done
cp samples/sample.map "$work/root/root/maps/sample.map"
# A small map (1024 frames, about 3 s on the line) and a tiny one (64 frames) from the sample's start.
{ head -n 65 samples/sample.map; printf ':00000001FF\r\n'; } >"$work/root/root/maps/small.map"
{ head -n 5 samples/sample.map; printf ':00000001FF\r\n'; } >"$work/root/root/maps/tiny.map"
wires=()
for m in sample small tiny; do
  "$build/sender/tqm5150-send" --dry-run --wire "$work/wire/$m.map" "$work/root/root/maps/$m.map" >/dev/null 2>&1
  wires+=(--wire "$m.map=$work/wire/$m.map")
done
progkey=$(cd "$work/root" && find . -type f | LC_ALL=C sort | xargs sha256sum | sha256sum | cut -c1-16)
progs=$cache/programs-$progkey.cpio.zst
if [ ! -e "$progs" ]; then
  pack "$work/root" "$progs.cpio"
  zstd -q -T0 -3 --rm "$progs.cpio" -o "$progs"
  find "$cache" -maxdepth 1 -name 'programs-*.cpio.zst' ! -name "programs-$progkey.cpio.zst" -delete
fi
# The kernel unpacks one archive after the other.
cat "$base" "$progs" >"$out/initrd"
flock -u 9
echo "vm-check.sh: kernel $(basename "$kdir"), initramfs $(( $(stat -c %s "$out/initrd") / 1048576 )) MiB," \
  "set up in $(( $(date +%s) - started )) s"

rc=0
python3 tests/vm/rig.py --kernel "$kdir/vmlinuz" --initrd "$out/initrd" --out "$out" "${wires[@]}" \
  "${cases[@]}" || rc=$?
echo "vm-check.sh: exit $rc after $(( $(date +%s) - started )) s; logs in $out (machine.log, result.json)"
exit "$rc"
