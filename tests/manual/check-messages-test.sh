#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# docs/manual/check-messages.py on a small tree of its own: it finds the texts as C++ writes them
# (joined literals, raw strings, escapes, placeholders), leaves out what is no message, passes when
# the manual has every one and fails naming file, line and text when one is missing.
#   tests/manual/check-messages-test.sh
set -euo pipefail
check=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs/manual/check-messages.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check-messages-test: FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/desk" "$work/guide" "$work/tests"
touch "$work/desk/CMakeLists.txt" "$work/guide/CMakeLists.txt" "$work/tests/CMakeLists.txt"
cat >"$work/desk/unit.cpp" <<'CPP'
// 주석의 한글은 메시지가 아닙니다.
void f()
{
    emit said(QStringLiteral("포트 %1을(를) 열었습니다.").arg(port));
    say(QStringLiteral("수신기가 응답했습니다 (%1자). 시작 바이트 \"y\"를 "
                       "보냅니다.").arg(n)); /* 닫는 주석 "따옴표" */
    box->setAccessibleName(QStringLiteral("화면 낭독용 이름"));
    const QCommandLineOption port({QStringLiteral("p")}, QStringLiteral("도움말의 설명"));
    text = m_parser.helpText() + QStringLiteral(R"(
예:
  도움말 끝)");
#ifdef Q_OS_WIN
    m = QStringLiteral("관리자에게 문의하십시오.");
#else
    m = QStringLiteral("dialout 그룹에 넣으십시오.");
#endif
    button = new QPushButton(QStringLiteral("맵 열기(&O)..."));
}
CPP
echo 'void g() { label(QStringLiteral("설계된 안내 창의 글")); }' >"$work/guide/form.cpp"
echo 'void t() { QCOMPARE(x, QStringLiteral("시험의 글")); }' >"$work/tests/t.cpp"
cat >"$work/manual.md" <<'MD'
<!-- 포트 -->
| 메시지 | 할 일 |
|---|---|
| 포트 *COM3*을(를) 열었습니다. | 기다립니다. |
| 수신기가 응답했습니다 (20자). 시작 바이트 "y"를 보냅니다. | |
| 관리자에게 문의하십시오. / dialout 그룹에 넣으십시오. | |

**맵 열기(O)...**를 누릅니다.
MD

out=$("$check" --root "$work" --manual "$work/manual.md" 2>&1) || fail "a manual with every entry did not pass: $out"
grep -q 'all 5 texts' <<<"$out" || fail "not the five texts of the tree: $out"
listed=$("$check" --root "$work" --manual "$work/manual.md" --list 2>&1)
for left in '(screen reader) desk/unit.cpp:7' '(--help) desk/unit.cpp:8' '(--help) desk/unit.cpp:9'; do
  grep -qF "$left" <<<"$listed" || fail "not left out: $left; the listing: $listed"
done
grep -qE '주석|설계된|시험의' <<<"$listed" && fail "a comment, the guide windows or a test counted: $listed"

# One entry gone: the check fails and names it.
sed -i '/수신기가 응답했습니다/d' "$work/manual.md"
if out=$("$check" --root "$work" --manual "$work/manual.md" 2>&1); then
  fail "a missing entry passed: $out"
else
  grep -qF 'desk/unit.cpp:5: no entry in the manual: 수신기가 응답했습니다 (%1자). 시작 바이트 "y"를 보냅니다.' <<<"$out" ||
    fail "the missing text is not named with its place: $out"
  grep -q '1 of 5 texts' <<<"$out" || fail "the count is not told: $out"
fi
# A placeholder's pieces far apart in the manual are no entry.
{ printf '포트 하나를 고릅니다. '; printf '가%.0s' $(seq 200); printf ' 을(를) 열었습니다.\n'; } >"$work/far.md"
out=$("$check" --root "$work" --manual "$work/far.md" 2>&1 || true)
grep -q 'desk/unit.cpp:4: no entry' <<<"$out" || fail "pieces of a text far apart were taken for its entry"

[ "$failures" -eq 0 ] || exit 1
echo "check-messages-test: texts found as C++ writes them, non-messages left out, a missing entry named"
