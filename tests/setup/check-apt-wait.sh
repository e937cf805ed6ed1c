#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The set-up (./run, ./test through scripts/common.sh) waits for another package manager that holds
# a lock instead of stopping, and still stops at once on any other apt failure. apt-get, sudo and
# dpkg-query are stand-ins on PATH that play the situations:
#   tests/setup/check-apt-wait.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "check-apt-wait: FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir "$work/bin"
# apt-get: logs its arguments; refuses with apt's own lock message while $work/locked-N counts down
# (N a number of refusals still to come), or fails as told by $work/broken.
cat >"$work/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$WORK/calls"
if [ -f "$WORK/broken" ]; then
  echo "E: Unable to locate package no-such-package" >&2
  exit 100
fi
left=$(cat "$WORK/locked" 2>/dev/null || echo 0)
if [ "$left" -gt 0 ]; then
  echo $((left - 1)) >"$WORK/locked"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
echo "apt-get did: $*"
SH
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
# Every package is missing.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
chmod +x "$work/bin/"*

# Runs the set-up's installer in a shell of its own: PACKAGES..., with the stand-ins first on PATH.
install() {
  rm -f "$work/calls"
  WORK=$work PATH="$work/bin:$PATH" TQM_APT_LOCK_POLL=0.1 TQM_APT_LOCK_WAIT=${wait_for:-30} \
    bash -c 'set -euo pipefail; source "$1/scripts/common.sh"; shift; tqm_install_missing "$@"' _ "$root" "$@" \
    >"$work/out" 2>"$work/err"
}
calls() { grep -c "$1" "$work/calls" || true; }

# 1. The lists' lock is held for three tries, then free: the update is tried again, the install
#    runs once, apt is told to wait for the dpkg lock, and the user is told why it waits.
echo 3 >"$work/locked"
if install pandoc; then
  [ "$(calls '^-o DPkg::Lock::Timeout=30 update')" = 4 ] || fail "the update ran $(calls update) times, not 4: $(cat "$work/calls")"
  [ "$(calls 'install .*--no-install-recommends pandoc')" = 1 ] || fail "no single install: $(cat "$work/calls")"
  grep -q 'DPkg::Lock::Timeout=30 install' "$work/calls" || fail "apt is not told to wait for the dpkg lock"
  grep -q 'waiting for it to finish' "$work/err" || fail "the wait is not told: $(cat "$work/err")"
  [ "$(grep -c 'waiting' "$work/err")" = 1 ] || fail "the wait is told more than once"
  grep -q 'apt-get did: .*install' "$work/out" || fail "apt's own output did not come through"
else
  fail "a lock held for three tries stopped the set-up: $(cat "$work/err")"
fi

# 2. Any other failure stops at once, with apt's words.
rm -f "$work/locked"
touch "$work/broken"
if install no-such-package; then
  fail "a failing apt-get did not stop the set-up"
else
  [ "$(wc -l <"$work/calls")" = 1 ] || fail "a failure that is no lock was tried again: $(cat "$work/calls")"
  grep -q 'Unable to locate package' "$work/err" || fail "apt's error was not shown: $(cat "$work/err")"
fi
rm -f "$work/broken"

# 3. A lock that stays held past the limit stops the set-up with apt's lock message.
echo 1000 >"$work/locked"
SECONDS=0
if wait_for=1 install pandoc; then
  fail "a lock held past the limit did not stop the set-up"
else
  grep -q 'Could not get lock' "$work/err" || fail "the lock message was not shown at the end: $(cat "$work/err")"
  [ "$SECONDS" -le 5 ] || fail "the set-up waited $SECONDS s past a limit of 1 s"
fi

[ "$failures" -eq 0 ] || exit 1
echo "check-apt-wait: the set-up waits for a held lock and stops on other failures"
