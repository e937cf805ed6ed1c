#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# What ./test checks of the release build and its package, so that neither breaks unseen:
#   packaging/check.sh
# 1. install: `cmake --install build/release` into a temporary prefix holds the three programs,
#    their manual pages, the menu entry, the icon, the copyright and the changelog; the programs
#    start; each manual page names the options and exit codes that the program's --help names.
# 2. package: packaging/build-deb.sh, then lintian: no error, no warning, no hardening tag, no
#    package twice in Depends.
# 3. one version: the project's (project() in the top CMakeLists.txt) is what the programs'
#    --version, the version window, the package, its changelog and the Windows installer say.
# 4. reproducible: the package built again from a copy of the tree in another folder, later, under
#    another umask and time zone, is byte for byte the same (packaging/compare-debs.sh says where
#    not). The only part that is not incremental: a whole release build, about 3 CPU minutes.
# 1 and 2 reuse the release build of ./run (the `release` preset), so only what changed is compiled.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
tqm_install_missing "${TQM_PACKAGES[@]}" "${TQM_DEB_PACKAGES[@]}" "${TQM_CHECK_PACKAGES[@]}"
cd "$TQM_ROOT"

failures=0
fail() {
  echo "check.sh: FAIL: $*" >&2
  failures=$((failures + 1))
}

SOURCE_DATE_EPOCH=$(tqm_source_date_epoch)
export SOURCE_DATE_EPOCH
cmake --preset release >/dev/null
cmake --build --preset release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- 1. install ---
prefix=$tmp/prefix
cmake --install build/release --prefix "$prefix" >/dev/null
for f in bin/tqm5150-upgrade bin/tqm5150-send bin/tqm5150-sim \
  share/man/man1/tqm5150-upgrade.1.gz share/man/man1/tqm5150-send.1.gz share/man/man1/tqm5150-sim.1.gz \
  share/applications/tqm5150-upgrade.desktop share/icons/hicolor/scalable/apps/tqm5150-upgrade.svg \
  share/doc/tqm5150-upgrade/copyright share/doc/tqm5150-upgrade/changelog.gz; do
  [ -s "$prefix/$f" ] || fail "install: $f is missing"
done

# The programs start from the installed place (no library or plugin only the build tree has).
out=$("$prefix/bin/tqm5150-send" --version 2>&1) || fail "tqm5150-send --version exits $?"
[ "$out" = "tqm5150-send $version" ] || fail "tqm5150-send --version says '$out', not 'tqm5150-send $version'"
"$prefix/bin/tqm5150-send" --help >"$tmp/send.help" 2>&1 || fail "tqm5150-send --help exits $?"
"$prefix/bin/tqm5150-sim" --help >"$tmp/sim.help" 2>&1 || fail "tqm5150-sim --help exits $?"
# The console has no options: it must still be running (not crashed, no library missing) when
# stopped after a few seconds. Its own settings stay in the temporary home.
rc=0
HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_STATE_HOME=$tmp/home/.state QT_QPA_PLATFORM=offscreen \
  timeout 4 "$prefix/bin/tqm5150-upgrade" >"$tmp/console.log" 2>&1 || rc=$?
[ "$rc" -eq 124 ] || { fail "tqm5150-upgrade ended by itself (exit $rc) within 4 s of starting:"; cat "$tmp/console.log" >&2; }

# Options (-x, --xyz) a text names, one a line. In a page: roff's \- and font changes removed first.
options_of() { grep -oE -- '(^|[ ,(])--?[a-zA-Z][a-zA-Z-]*' | sed -E 's/^[ ,(]//' | sort -u; }
# The examples (예) may show other programs' options.
page_text() {
  zcat "$prefix/share/man/man1/$1.1.gz" | grep -v '^\.\\"' | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' |
    awk '/^\.SH/ { skip = ($2 == "예") } !skip'
}
# Exit codes a page lists: the `.B n` tags of its 종료 상태 section.
page_codes() { page_text "$1" | awk '/^\.SH 종료 상태/ { f = 1; next } /^\.SH/ { f = 0 } f && /^\.B [0-9]+$/ { print $2 }'; }
compare() { # what program list-from-help list-from-page
  if [ "$3" != "$4" ]; then
    fail "$2: the manual page's $1 differ from --help's (< help, > page):"
    diff <(echo "$3") <(echo "$4") | grep '^[<>]' >&2 || true
  fi
}
compare options tqm5150-send "$(options_of <"$tmp/send.help")" "$(page_text tqm5150-send | options_of)"
compare options tqm5150-sim "$(options_of <"$tmp/sim.help")" "$(page_text tqm5150-sim | options_of)"
compare "exit codes" tqm5150-send \
  "$(awk '/^종료 코드:/ { f = 1; next } f && /^ +[0-9]+ / { print $1 }' "$tmp/send.help")" \
  "$(page_codes tqm5150-send)"
compare "exit codes" tqm5150-sim \
  "$(sed -n '/^Exit status:/,/^$/p' "$tmp/sim.help" | grep -oE '(^|[ ,])[0-9]+ on ' | awk '{ print $1 }')" \
  "$(page_codes tqm5150-sim)"

# --- 2. package ---
deb=$(packaging/build-deb.sh | tail -n1)
# Lintian's default profile; hardening tags are mostly informational, so they are looked at by name.
lintian --info --display-info "$deb" 2>&1 | grep -v '^running with root privileges' >"$tmp/lintian.txt" || true
if grep -qE '^[EW]: ' "$tmp/lintian.txt"; then
  fail "lintian reports errors or warnings:"
  grep -E '^[EW]: ' "$tmp/lintian.txt" >&2
fi
# No calls whose buffer size the compiler knows leave nothing to fortify in a program (the console
# today), but the flag is gone only when no program uses a fortified call.
hardening=$(grep -E '^[EWI]: .* hardening-' "$tmp/lintian.txt" || true)
unfortified=$(grep -c 'hardening-no-fortify-functions' <<<"$hardening" || true)
if grep -v 'hardening-no-fortify-functions' <<<"$hardening" | grep -q . || [ "$unfortified" -ge 3 ]; then
  fail "lintian: the programs lack hardening:"
  echo "$hardening" >&2
fi
depends=$(dpkg-deb --field "$deb" Depends | sed -e 's/[,|]/\n/g' | sed -E 's/^ *([^ (]+).*/\1/' | sort)
twice=$(uniq -d <<<"$depends")
[ -z "$twice" ] || fail "Depends lists more than once: $twice"

# --- 3. one version ---
# The changelog's latest entry is checked when CMake configures; here what the builds made of it.
suffix=$(sed -n 's/^TQM_DEB_VERSION_SUFFIX:STRING=//p' build/release/CMakeCache.txt)
same() { [ "$2" = "$3" ] || fail "version: $1 says '$2', not '$3'"; }
same "tqm5150-sim --version" "$("$prefix/bin/tqm5150-sim" --version 2>&1)" "tqm5150-sim $version"
same "the package's Version" "$(dpkg-deb --field "$deb" Version)" "$version$suffix"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/tqm5150-upgrade/changelog.gz | zcat >"$tmp/changelog"
same "the package's changelog" "$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)" "$version$suffix"
# The version window's designed text names the version.
grep -qF "업데이트 프로그램 $version\"" guide/form4.cpp ||
  fail "version: the version window (guide/form4.cpp) does not say 업데이트 프로그램 $version"
# The Windows installer has no version of its own: packaging/windows/build.sh hands it CMake's.
if grep -qE '^ *!define +VERSION' packaging/windows/installer.nsi ||
  ! grep -q 'CMAKE_PROJECT_VERSION' packaging/windows/build.sh; then
  fail "version: the Windows installer must take the version from CMake (packaging/windows/build.sh)"
fi

# --- 4. reproducible ---
# A copy of the tree (without build folders) at another path, built from scratch a little later
# under another umask, time zone and locale, and on another kind of file system where there is room
# in /dev/shm (a tmpfs: folders report other sizes there than on a disk's file system).
elsewhere=$tmp
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt 1048576 ]; then
  elsewhere=$(mktemp -d /dev/shm/tqm5150-check.XXXXXX)
  trap 'rm -rf "$tmp" "$elsewhere"' EXIT
fi
second=$elsewhere/again/elsewhere/tqm5150
mkdir -p "$second"
tar -C "$TQM_ROOT" --exclude=./build --exclude=./.git -cf - . | tar -C "$second" -xf -
deb2=$(cd "$second" && umask 0002 && TZ=Asia/Seoul LC_ALL=C.UTF-8 packaging/build-deb.sh | tail -n1)
packaging/compare-debs.sh "$deb" "$deb2" ||
  fail "reproducible: $(basename "$deb") built again in another folder differs (above)"

if [ "$failures" -gt 0 ]; then
  echo "check.sh: $failures check(s) failed" >&2
  exit 1
fi
echo "check.sh: the release build installs and starts; $(basename "$deb") passes lintian, carries" \
  "version $version$suffix as every program does, and is the same when built again elsewhere"
