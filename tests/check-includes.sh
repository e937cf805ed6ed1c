#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Every include of a project header names its folder from the source root
# ("serial/serialcomm.h"), so a reader sees which library a file reaches. Fails on a bare include
# ("serialcomm.h") anywhere in the tree but moc's own (*.moc) and the vendored Wintab headers.
#   tests/check-includes.sh [source-root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
bare=$(find . \( -path './build*' -o -path ./out -o -path ./packaging/windows/wintab \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"/]+"' |
  grep -vE '"[^"]+\.moc"' || true)
if [ -n "$bare" ]; then
  echo "Includes that do not name their folder (write \"folder/header.h\"):" >&2
  echo "$bare" >&2
  exit 1
fi
# And every named header is there, from the root.
missing=$(find . \( -path './build*' -o -path ./out -o -path ./packaging/windows/wintab \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
  xargs -0 grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+/[^"]+"' |
  sed -E 's/.*"([^"]+)"/\1/' | sort -u | while read -r inc; do [ -f "$inc" ] || echo "$inc"; done)
if [ -n "$missing" ]; then
  echo "Includes of headers not found under the source root:" >&2
  echo "$missing" >&2
  exit 1
fi
echo "every include names its folder"
