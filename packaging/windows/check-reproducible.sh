#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Windows edition of one commit twice, in two clones in folders of different names and
# lengths, one after the other, and compares what they give byte for byte: the programs, the
# installer, the zip and the source tarball. Exit status 0 only if every file is the same.
#
#   packaging/windows/check-reproducible.sh [COMMIT]     (HEAD by default; about 8 minutes)
#
# The static Qt comes from the cache both times (build-qt.sh), as in any build; what is compared
# is what this project adds on top of it.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
COMMIT=$(git -C "$ROOT" rev-parse "${1:-HEAD}")
WORK=$ROOT/build/reproducible
rm -rf "$WORK" && mkdir -p "$WORK"

build_in() {
  local dir=$1
  git clone -q --no-checkout "$ROOT" "$dir"
  git -C "$dir" checkout -q "$COMMIT"
  echo "== building $COMMIT in $dir"
  "$dir/packaging/windows/build.sh" --no-tests >"$dir.log" 2>&1 || { tail -30 "$dir.log" >&2; exit 1; }
}
build_in "$WORK/a"
build_in "$WORK/second-build-elsewhere"

A=$WORK/a/build/windows
B=$WORK/second-build-elsewhere/build/windows
status=0
compared=0
for f in "$A"/*.exe "$A"/*.zip "$A"/*.tar.gz "$A"/stage/*.exe; do
  rel=${f#"$A"/}
  compared=$((compared + 1))
  if cmp -s "$f" "$B/$rel"; then
    echo "same       $(stat -c %s "$f")  $rel  $(sha256sum <"$f" | cut -c1-16)"
  else
    echo "DIFFERENT  $rel: $(cmp -l "$f" "$B/$rel" 2>/dev/null | wc -l) bytes differ"
    status=1
  fi
done
echo "$compared files compared"
[ $status -eq 0 ] && echo "PASS: two builds of $COMMIT are byte-identical" || echo "FAIL: the builds differ"
exit $status
