#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# What ./test checks of the user manual, built from the tree for the release build (after
# packaging/check.sh has built it and the package):
#   docs/manual/check.sh
# 1. docs/manual/build.sh with pictures taken anew from the release programs: every picture the text
#    shows is made, the HTML carries them all inside, the PDF has its fonts embedded and names the
#    project's version.
# 2. The pictures kept in docs/manual/images are those the programs give now: the same set, each of
#    the same size and, but for a text caret's blink (20 pixels at most), the same pixels (size
#    only: the progress window's bar stands where the moment of the capture finds it, the station
#    pictures list the machine's own ports and show the moment's times; on other releases than
#    Debian 12, sizes only). A window that changed its design or its place in the day shows up
#    here; then run scripts/make-screenshots.sh --manual build/release docs/manual/images. (The
#    comparison is scripts/screenshots/compare.sh; the Windows pictures in
#    docs/manual/images/windows are taken and compared the same way by
#    packaging/windows/test-under-wine.sh.)
# 3. The Debian package installs the HTML and the PDF in /usr/share/doc/tqm5150-upgrade.
# 4. The PDF as a printed page (docs/manual/check-pdf.py): no word broken at a line's end, no page
#    under a third full but a chapter's last, lead-ins with their pictures and tables, "차례",
#    commands that can be copied as they stand; and that check itself fails on a small document
#    laid out without print.lua's help (a few seconds).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR/../.. source=scripts/common.sh
source "$here/../../scripts/common.sh"
tqm_install_missing "${TQM_MANUAL_PACKAGES[@]}" "${TQM_SCREENSHOT_PACKAGES[@]}"
cd "$TQM_ROOT"
build=${1:-build/release}

failures=0
fail() {
  echo "manual/check.sh: FAIL: $*" >&2
  failures=$((failures + 1))
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

# --- 1. the manual from the tree, its pictures from the programs ---
docs/manual/build.sh --build "$build" --out "$tmp/out" --fresh-shots >"$tmp/build.log" 2>&1 ||
  { cat "$tmp/build.log" >&2; fail "build.sh failed"; }
html=$tmp/out/tqm5150-manual.html pdf=$tmp/out/tqm5150-manual.pdf
shown=$(grep -c '](images/' docs/manual/tqm5150-manual.md)
if [ -s "$html" ]; then
  embedded=$(grep -o '<img src="data:image/png;base64,' "$html" | wc -l)
  [ "$embedded" -eq "$shown" ] || fail "the HTML carries $embedded pictures inside, the text shows $shown"
  ! grep -q 'src="images/' "$html" || fail "the HTML points at picture files instead of carrying them"
else
  fail "no HTML"
fi
if [ -s "$pdf" ]; then
  pdffonts "$pdf" >"$tmp/fonts.txt"
  grep -q 'NanumGothic' "$tmp/fonts.txt" || fail "the PDF has no Nanum face: $(cat "$tmp/fonts.txt")"
  awk 'NR > 2 && $(NF-4) != "yes" { bad = 1 } END { exit bad }' "$tmp/fonts.txt" || fail "the PDF has fonts not embedded"
  # (Into a file first: grep -q would end the pipe early, which pipefail counts as a failure.)
  pdftotext "$pdf" "$tmp/text.txt"
  grep -q "버전 $version" "$tmp/text.txt" || fail "the PDF does not name version $version"
  pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
  pdfimages -list "$pdf" | awk 'NR > 2' | wc -l >"$tmp/images.txt"
  [ "$(cat "$tmp/images.txt")" -ge "$shown" ] || fail "the PDF holds $(cat "$tmp/images.txt") pictures, the text shows $shown"
else
  fail "no PDF"
fi

# --- 2. the kept pictures are the programs' own ---
# Taken on Debian 12; elsewhere only their sizes are compared. The progress window's bar stands
# where the capture finds it; the station lists the machine's own ports and shows the times, dates
# and progress of the moment it is taken: sizes only.
scripts/screenshots/compare.sh docs/manual/images "$tmp/out/images" 12 progress station-1920 station-1024 \
  station-start station-history ||
  fail "the kept pictures are not those the programs give now"

# --- 3. the package ---
debs=(build/deb/tqm5150-upgrade_*.deb)
if [ -f "${debs[0]}" ]; then
  dpkg-deb -c "${debs[0]}" >"$tmp/contents.txt"
  for f in doc/tqm5150-upgrade/tqm5150-manual.html doc/tqm5150-upgrade/tqm5150-manual.pdf \
    doc-base/tqm5150-upgrade.tqm5150-manual; do
    grep -q "/usr/share/$f\$" "$tmp/contents.txt" || fail "the package lacks /usr/share/$f"
  done
else
  fail "no package in build/deb (packaging/check.sh makes it)"
fi

# --- 4. the printed page ---
if [ -s "$pdf" ] && [ -s "$html" ]; then
  python3 docs/manual/check-pdf.py "$html" "$pdf" docs/manual/tqm5150-manual.md >"$tmp/check-pdf.log" 2>&1 ||
    { cat "$tmp/check-pdf.log" >&2; fail "the PDF as a printed page"; }
fi
# The check on a small document of its own: laid out as the manual is, it passes; laid out as the
# renderer does by itself (words broken anywhere, a lead-in left behind), it must fail.
mkdir "$tmp/self"
python3 - "$tmp/self/doc.md" <<'PY'
import sys
words = "수신기의 응답이 정확히 일흔일곱 자 또는 일흔여덟 자이면 업그레이드가 성공한 것으로 판정합니다."
body = "\n\n".join(f"## 절 {n}\n\n" + " ".join([words] * 9) for n in range(1, 5))
lead = "\n\n" + " ".join([words] * 16) + " 다음 표가 그 뜻입니다.\n\n| 글 | 뜻 |\n|---|---|\n| 성공 | 판정합니다. |\n"
open(sys.argv[1], "w").write("# 장\n\n" + body + lead)
PY
cp docs/manual/manual.css docs/manual/print.lua "$tmp/self/"
(
  cd "$tmp/self"
  pandoc doc.md --from markdown-smart --to html5 --standalone --lua-filter print.lua --toc \
    --metadata title=시험 --metadata toc-title=차례 --css manual.css -V lang=ko -o doc.html
  weasyprint -q doc.html good.pdf
  printf 'span.w { white-space: normal !important } div.lead { page-break-after: auto !important }\n' >raw.css
  weasyprint -q -s raw.css doc.html raw.pdf
) || fail "the check's own document could not be made"
python3 docs/manual/check-pdf.py "$tmp/self/doc.html" "$tmp/self/good.pdf" >"$tmp/self/good.log" 2>&1 ||
  { cat "$tmp/self/good.log" >&2; fail "check-pdf.py fails a document laid out as the manual is"; }
if python3 docs/manual/check-pdf.py "$tmp/self/doc.html" "$tmp/self/raw.pdf" >"$tmp/self/raw.log" 2>&1; then
  fail "check-pdf.py passes words broken anywhere"
else
  grep -q "broken at a line's end" "$tmp/self/raw.log" || fail "check-pdf.py does not see broken words: $(cat "$tmp/self/raw.log")"
fi

if [ "$failures" -gt 0 ]; then
  echo "manual/check.sh: $failures check(s) failed; to retake the pictures:" >&2
  echo "  scripts/make-screenshots.sh --manual $build docs/manual/images" >&2
  exit 1
fi
echo "manual/check.sh: $shown pictures, ${pages:-?} PDF pages, fonts embedded, version $version, in the package"
