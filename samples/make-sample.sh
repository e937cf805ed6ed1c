#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Makes the sample map from a generated binary image:
#   sample.bin  4096 bytes: a small table of safety points as a receiver would store it
#   sample.map  the same bytes as an Intel HEX map file at 0F800..107FF hex (segments 0 and 1),
#               type 02/00/01 records, 16 data bytes a line, CR LF line ends
# Usage: samples/make-sample.sh [OUTDIR]   (default: the folder of this script)
# Needs srecord's srec_cat (apt-get install srecord). The output is the same on every run.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here}
base=0xF800

if ! command -v srec_cat >/dev/null; then
  echo "make-sample.sh: srec_cat not found; install it with: apt-get install srecord" >&2
  exit 1
fi
mkdir -p "$out"

# The image: a 32-byte header, then 254 point records of 16 bytes.
#   header  "TQMMAP02", record count (2, big endian), record size, region 'K', build date as
#           BCD 2024-09-15, then the title "KR SAFETY POINTS"
#   record  latitude and longitude in 1/100000 degree (4 bytes each, big endian), kind, speed
#           limit (km/h, 0 for none), heading in degrees (2), point number (2), flags, and a
#           check byte that makes the record's bytes add up to a multiple of 256
# A fixed-seed Park-Miller generator keeps the bytes the same on every run. awk writes every
# byte as a \0ooo escape; printf %b turns them into bytes (NUL included).
bytes=$(awk 'BEGIN {
    for (i = 32; i < 127; i++)
        ord[sprintf("%c", i)] = i
    seed = 20240915
    count = 254
    emit_text("TQMMAP02")
    emit(int(count / 256)); emit(count % 256); emit(16); emit(75)
    emit(32); emit(36); emit(9); emit(21)
    emit_text("KR SAFETY POINTS")
    split("50 60 70 80 100 110", camera, " ")
    split("40 50 60", bend, " ")
    for (n = 1; n <= count; n++) {
        lat = 3310000 + next_rand() % 540000
        lon = 12460000 + next_rand() % 720000
        kind = 1 + next_rand() % 5
        if (kind == 1) speed = camera[1 + next_rand() % 6]
        else if (kind == 2) speed = 0
        else if (kind == 3) speed = 30
        else if (kind == 4) speed = bend[1 + next_rand() % 3]
        else speed = 50 + 10 * (next_rand() % 2)
        heading = next_rand() % 360
        flags = next_rand() % 4
        sum = 0
        rec(int(lat / 16777216) % 256); rec(int(lat / 65536) % 256); rec(int(lat / 256) % 256); rec(lat % 256)
        rec(int(lon / 16777216) % 256); rec(int(lon / 65536) % 256); rec(int(lon / 256) % 256); rec(lon % 256)
        rec(kind); rec(speed)
        rec(int(heading / 256)); rec(heading % 256)
        rec(int(n / 256)); rec(n % 256)
        rec(flags)
        emit((256 - sum % 256) % 256)
    }
}
function next_rand() { seed = (seed * 16807) % 2147483647; return seed }
function emit(b) { printf "\\0%03o", b }
function rec(b) { sum += b; emit(b) }
function emit_text(s,    i) { for (i = 1; i <= length(s); i++) emit(ord[substr(s, i, 1)]) }
')
printf '%b' "$bytes" >"$out/sample.bin"

size=$(stat -c %s "$out/sample.bin")
if [ "$size" -ne 4096 ]; then
  echo "make-sample.sh: sample.bin has $size bytes, expected 4096" >&2
  exit 1
fi

srec_cat "$out/sample.bin" -binary -offset "$base" \
  -o "$out/sample.map" -intel -address-length=3 -obs=16 -crlf

echo "wrote $out/sample.bin ($size bytes) and $out/sample.map ($(wc -l <"$out/sample.map") lines)"
