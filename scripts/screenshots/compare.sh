#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Whether the pictures kept in the tree are those the programs give now:
#   scripts/screenshots/compare.sh KEPT_DIR FRESH_DIR TAKEN_ON [SIZE_ONLY...]
# The same set of PNG files, each of the same size and, but for a text caret's blink (20 pixels at
# most), the same pixels. TAKEN_ON is the Debian release (VERSION_ID) the kept pictures were taken
# on: another release draws the same windows with another Qt, FreeType or Wine, so there only the
# sizes are compared. SIZE_ONLY names pictures whose content moves by itself (a progress bar where
# the capture finds it, the machine's own ports, a disk's free space). Prints each difference; exit
# 1 when there is one.
set -euo pipefail
kept=${1:?kept pictures}
fresh=${2:?fresh pictures}
taken_on=${3:?release the pictures were taken on}
shift 3
size_only=" $* "
release_here=$(. /etc/os-release && echo "${VERSION_ID:-}")

failures=0
fail() {
  echo "compare: $*" >&2
  failures=$((failures + 1))
}
size() { identify -format '%wx%h' "$1"; }
for new in "$fresh"/*.png; do
  name=$(basename "$new")
  old=$kept/$name
  if [ ! -f "$old" ]; then
    fail "the programs now give $name, which $kept lacks"
  elif [ "$(size "$new")" != "$(size "$old")" ]; then
    fail "$name is $(size "$old") in $kept, the program now shows $(size "$new")"
  elif [ "$release_here" = "$taken_on" ] && [[ $size_only != *" ${name%.png} "* ]]; then
    # compare prints the count of differing pixels, large ones as 1.2e+06.
    differ=$(compare -metric AE "$new" "$old" null: 2>&1 || true)
    awk -v n="$differ" 'BEGIN { exit !(n ~ /^[0-9.e+]+$/ && n + 0 <= 20) }' ||
      fail "$name: $differ pixels differ from what the program now shows"
  fi
done
for old in "$kept"/*.png; do
  [ -f "$fresh/$(basename "$old")" ] || fail "$kept/$(basename "$old") is no longer taken"
done
if [ "$release_here" != "$taken_on" ]; then
  echo "compare: note: the pictures in $kept were taken on Debian $taken_on; on this system" \
    "(${release_here:-unknown}) only their sizes are compared" >&2
fi
[ "$failures" -eq 0 ]
