#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Compares two Debian packages byte for byte and, when they differ, says where:
#   packaging/compare-debs.sh A.deb B.deb
# Exits 0 when they are identical, 1 when not. With diffoscope installed (Debian's `diffoscope`,
# optional) its report is printed; otherwise this script's own: the ar members, the control files,
# the file list with modes, owners and times, and for each file whose bytes differ what differs in
# it (an unpacked text's lines; a program's sections, its differing strings and build ids).
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 A.deb B.deb" >&2
  exit 2
fi
a=$(realpath "$1") b=$(realpath "$2")
cmp -s "$a" "$b" && exit 0

echo "compare-debs.sh: $a and $b differ ($(stat -c %s "$a") and $(stat -c %s "$b") bytes)"
if command -v diffoscope >/dev/null; then
  diffoscope --no-progress "$a" "$b"
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Lines of two texts that differ, at most 40.
show() { diff -u --label "$1 (first)" --label "$1 (second)" "$2" "$3" | head -n 40 | sed 's/^/    /'; }
show_cmd() { # what command...
  local what=$1
  shift
  "$@" "$tmp/a/$what" >"$tmp/x.a" 2>&1
  "$@" "$tmp/b/$what" >"$tmp/x.b" 2>&1
  show "$what" "$tmp/x.a" "$tmp/x.b"
}

mkdir -p "$tmp/a" "$tmp/b" "$tmp/ar.a" "$tmp/ar.b"
ar tv "$a" >"$tmp/members.a"
ar tv "$b" >"$tmp/members.b"
cmp -s "$tmp/members.a" "$tmp/members.b" ||
  { echo "  the ar members (names, owners, modes, times, sizes):"; show ar "$tmp/members.a" "$tmp/members.b"; }
(cd "$tmp/ar.a" && ar x "$a")
(cd "$tmp/ar.b" && ar x "$b")
for m in $(ar t "$a"); do
  if ! cmp -s "$tmp/ar.a/$m" "$tmp/ar.b/$m"; then echo "  member $m differs"; fi
done

# The archives' listings: names, modes, owners, sizes and times.
for part in ctrl fsys; do
  dpkg-deb --$part-tarfile "$a" | tar -tv --full-time >"$tmp/$part.a" 2>/dev/null
  dpkg-deb --$part-tarfile "$b" | tar -tv --full-time >"$tmp/$part.b" 2>/dev/null
  cmp -s "$tmp/$part.a" "$tmp/$part.b" ||
    { echo "  the listing of the ${part/fsys/data} archive:"; show "$part listing" "$tmp/$part.a" "$tmp/$part.b"; }
done
dpkg-deb -R "$a" "$tmp/a"
dpkg-deb -R "$b" "$tmp/b"

# Each file whose bytes differ, by kind.
(cd "$tmp/a" && find . -type f | sort) >"$tmp/files.a"
(cd "$tmp/b" && find . -type f | sort) >"$tmp/files.b"
cmp -s "$tmp/files.a" "$tmp/files.b" || { echo "  the file lists:"; show files "$tmp/files.a" "$tmp/files.b"; }
while read -r f; do
  [ -f "$tmp/b/$f" ] || continue
  cmp -s "$tmp/a/$f" "$tmp/b/$f" && continue
  echo "  $f differs ($(cmp "$tmp/a/$f" "$tmp/b/$f" -l 2>/dev/null | wc -l) bytes):"
  case $(file -b "$tmp/a/$f") in
    ELF*)
      show_cmd "$f" readelf --wide --sections
      show_cmd "$f" readelf --notes
      # The printable strings of at least 6 characters that only one of them has.
      strings -n 6 "$tmp/a/$f" | sort >"$tmp/s.a"
      strings -n 6 "$tmp/b/$f" | sort >"$tmp/s.b"
      echo "    strings only in the first:"
      comm -23 "$tmp/s.a" "$tmp/s.b" | head -n 15 | sed 's/^/      /'
      echo "    strings only in the second:"
      comm -13 "$tmp/s.a" "$tmp/s.b" | head -n 15 | sed 's/^/      /'
      # Which sections' bytes differ.
      for s in $(readelf --wide --sections "$tmp/a/$f" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\) .*/\1/p'); do
        objcopy -O binary --only-section="$s" "$tmp/a/$f" "$tmp/sec.a" 2>/dev/null || continue
        objcopy -O binary --only-section="$s" "$tmp/b/$f" "$tmp/sec.b" 2>/dev/null || continue
        cmp -s "$tmp/sec.a" "$tmp/sec.b" || echo "    section $s differs"
      done
      ;;
    gzip*)
      echo "    gzip header: $(head -c 10 "$tmp/a/$f" | od -An -tx1) / $(head -c 10 "$tmp/b/$f" | od -An -tx1)"
      zcat "$tmp/a/$f" >"$tmp/z.a"
      zcat "$tmp/b/$f" >"$tmp/z.b"
      show "$f (unpacked)" "$tmp/z.a" "$tmp/z.b"
      ;;
    *text*)
      show "$f" "$tmp/a/$f" "$tmp/b/$f"
      ;;
    *)
      cmp -l "$tmp/a/$f" "$tmp/b/$f" | head -n 10 | sed 's/^/    offset, octal bytes: /'
      ;;
  esac
done <"$tmp/files.a"
exit 1
