#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The Debian 13 (trixie) check from a Debian 12 machine: the project's own ./test, run inside a
# trixie chroot on a clean copy of the committed tree (HEAD, as `git archive` gives it).
#   sudo scripts/trixie-check.sh            ./test (both passes and the package check)
#   sudo scripts/trixie-check.sh --quick    ./test --quick
#   sudo scripts/trixie-check.sh --fresh    make the chroot anew first
# The chroot is made once with debootstrap and kept in the per-user cache
# (~/.cache/tqm5150/chroot-trixie-<arch>); ./test installs what it needs inside it, as on a fresh
# machine. The copy and its build folders stay in the chroot's /build/src until the next run; the
# output is also written to build/trixie-check.log.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/.. source=scripts/common.sh
source "$(dirname "$0")/common.sh"
# shellcheck source-path=SCRIPTDIR/.. source=scripts/chroot.sh
source "$(dirname "$0")/chroot.sh"

test_args=() fresh=
for arg in "$@"; do
  case $arg in
    --quick) test_args=(--quick) ;;
    --fresh) fresh=--fresh ;;
    *) echo "usage: $0 [--quick] [--fresh]" >&2; exit 2 ;;
  esac
done
tqm_chroot_need_root
cd "$TQM_ROOT"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "trixie-check.sh: note: uncommitted changes are not part of the check (it tests HEAD)" >&2
mkdir -p build
log=$TQM_ROOT/build/trixie-check.log
start=$(date +%s)
{
  # Making and updating the chroot one at a time (a package build may be using it too); then one
  # check at a time in its copy of the tree.
  mkdir -p "$TQM_CACHE"
  exec 9>"$TQM_CACHE/chroot-trixie.lock"
  flock 9
  tqm_chroot_ensure trixie $fresh
  flock -u 9
  exec 7>"$TQM_CACHE/chroot-trixie-check.lock"
  flock 7
  root=$(tqm_chroot_dir trixie)
  rm -rf "$root/build/src"
  mkdir -p "$root/build/src"
  git archive --format=tar HEAD | tar -x -C "$root/build/src"
  echo "trixie-check.sh: $(git log -1 --format='%h %s') in $root/build/src"
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
  rc=0
  tqm_chroot_run trixie /build/src ./test "${test_args[@]}" || rc=$?
  echo "trixie-check.sh: ./test ${test_args[*]} inside Debian $(cat "$root/etc/debian_version") exited $rc" \
    "after $(( ($(date +%s) - start) / 60 )) min $(( ($(date +%s) - start) % 60 )) s"
  exit "$rc"
} 2>&1 | tee "$log"
