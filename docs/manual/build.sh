#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the user manual (Korean) as one self-contained HTML file and a printable PDF with its fonts
# embedded, for the version of the given build (project(VERSION) as its CMakeCache holds it):
#   docs/manual/build.sh --build BUILD_DIR --out OUT_DIR [--fresh-shots]
# OUT_DIR gets tqm5150-manual.html and tqm5150-manual.pdf. The pictures are docs/manual/images/,
# taken from the running programs by scripts/make-screenshots.sh --manual; with --fresh-shots they
# are taken anew from BUILD_DIR's programs into OUT_DIR/images and used instead (the build must hold
# the console and the simulator). docs/manual/images/windows/ (taken under Wine from the Windows
# build by scripts/screenshots/windows.sh) is always the kept one.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../.. source=scripts/common.sh
source "$here/../../scripts/common.sh"

build="" out="" fresh=0
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --fresh-shots) fresh=1; shift ;;
    *) echo "usage: $0 --build BUILD_DIR --out OUT_DIR [--fresh-shots]" >&2; exit 2 ;;
  esac
done
if [ -z "$build" ] || [ -z "$out" ]; then
  echo "usage: $0 --build BUILD_DIR --out OUT_DIR [--fresh-shots]" >&2
  exit 2
fi
tqm_install_missing "${TQM_MANUAL_PACKAGES[@]}"

cache=$build/CMakeCache.txt
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$cache" 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "build.sh: no project version in $cache (configure the build first)" >&2
  exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

images=$here/images
if [ "$fresh" -eq 1 ]; then
  images=$out/images
  rm -rf "$images"
  "$TQM_ROOT/scripts/make-screenshots.sh" --manual "$build" "$images"
fi
# Every picture the text shows must be there: pandoc would only warn.
missing=0
while read -r picture; do
  where=$images
  case $picture in windows/*) where=$here/images ;; esac
  if [ ! -s "$where/$picture" ]; then
    echo "build.sh: the manual shows images/$picture, which $where does not hold" >&2
    missing=1
  fi
done < <(grep -o '](images/[^)]*)' "$here/tqm5150-manual.md" | sed 's/^](images\///; s/)$//' | sort -u)
[ "$missing" -eq 0 ] || exit 1

# The same source gives the same bytes: no build time in the files (the commit's time when known).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$TQM_ROOT" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/images/windows"
cp "$images"/*.png "$work/images/"
# The Windows pictures are taken under Wine from the Windows build (scripts/screenshots/windows.sh),
# never with --fresh-shots: always the kept ones.
cp "$here/images/windows"/*.png "$work/images/windows/"
cp "$here/tqm5150-manual.md" "$here/manual.css" "$here/print.lua" "$work/"
(
  cd "$work"
  # print.lua: Korean words kept whole at line ends, lead-ins kept with what they introduce.
  # Quotes and dots stay as the programs write them, so that a message is found as it stands.
  pandoc tqm5150-manual.md --from markdown-smart --to html5 --standalone --self-contained \
    --lua-filter print.lua --toc --toc-depth=2 --number-sections --css manual.css \
    --metadata title="TQM5150 맵 업그레이드 사용 설명서" --metadata toc-title="차례" \
    --metadata subtitle="업그레이드 콘솔, 업그레이드 스테이션, tqm5150-send · 버전 $version" \
    -V lang=ko --metadata pagetitle="TQM5150 맵 업그레이드 사용 설명서 $version" \
    --output tqm5150-manual.html
  weasyprint --quiet tqm5150-manual.html tqm5150-manual.pdf
)
cp "$work/tqm5150-manual.html" "$work/tqm5150-manual.pdf" "$out/"

# A PDF that needs fonts the reader may not have is no printable manual.
if pdffonts "$out/tqm5150-manual.pdf" | awk 'NR > 2 && $(NF-4) != "yes" { bad = 1 } END { exit !bad }'; then
  echo "build.sh: fonts not embedded in the PDF:" >&2
  pdffonts "$out/tqm5150-manual.pdf" >&2
  exit 1
fi
echo "$out/tqm5150-manual.html"
echo "$out/tqm5150-manual.pdf ($(pdfinfo "$out/tqm5150-manual.pdf" | sed -n 's/^Pages: *//p') pages, version $version)"
