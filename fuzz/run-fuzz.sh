#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Fuzzes the transfer core (see fuzz_*.cpp for the properties checked):
#   lines     arbitrary bytes as a map file through line splitting, at once and in pieces
#   send      the same through the send loop and the frame encoder, at most 256 frames per input
#   mapcheck  the same through the map check, against problems worked out independently
#
#   fuzz/run-fuzz.sh [--target lines|send|mapcheck|all] [--time SECONDS] [--work DIR] [--fuzzer PATH]
#                    [-- libFuzzer flags...]
#
#   --target  which target to run (default all: each in turn, each for --time)
#   --time    how long to fuzz each target after its seed corpus ran (default 600)
#   --work    scratch folder (default build/fuzz/run): per target, <target>/corpus grows there,
#             <target>/crashes keeps any input that broke a property, <target>/fuzz.log is
#             libFuzzer's own output
#   --fuzzer  an already built fuzzer for a single --target; without it the script builds the
#             targets with clang into build/fuzz/clang (needs clang and libclang-rt-14-dev)
#   flags after -- go to libFuzzer and win over the defaults below (e.g. -- -max_len=65536)
#
# Inputs are capped at 4 KiB: long enough for hundreds of lines, short enough for thousands of
# runs a second; the longer sample maps are cut to that size as seeds.
#
# The corpus starts afresh from fuzz/corpus/ and the sample maps on every run. Exits non-zero when
# a fuzzer found an input that breaks a property or trips a sanitizer.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=600
work=$root/build/fuzz/run
fuzzer=
target=all
usage="usage: $0 [--target lines|send|mapcheck|all] [--time SECONDS] [--work DIR] [--fuzzer PATH] [-- libFuzzer flags...]"
while [ $# -gt 0 ]; do
  case $1 in
    --target) target=$2; shift 2 ;;
    --time) seconds=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --fuzzer) fuzzer=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
case $target in
  lines | send | mapcheck) targets=$target ;;
  all) targets="lines send mapcheck" ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if [ -n "$fuzzer" ] && [ "$target" = all ]; then
  echo "run-fuzz.sh: --fuzzer needs a single --target" >&2
  exit 2
fi

if [ -z "$fuzzer" ]; then
  build=$root/build/fuzz/clang
  cxx=$(command -v clang++ || command -v clang++-14 || true)
  if [ -z "$cxx" ]; then
    echo "run-fuzz.sh: clang++ not found; install clang and libclang-rt-14-dev" >&2
    exit 1
  fi
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 2 >/dev/null
fi

# Sanitizer reports end the run; the trace goes to fuzz.log. An input lives for well under a
# millisecond, so a 16 MB quarantine still catches a use after free within it, without the
# default 256 MB cycling through fresh pages; filling only the first 256 bytes of each allocation
# spares a 4 KiB memset per input copy.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:quarantine_size_mb=16:max_malloc_fill_size=256}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
for name in $targets; do
  exe=${fuzzer:-$build/fuzz_$name}
  dir=$work/$name
  rm -rf "$dir/corpus"
  mkdir -p "$dir/corpus" "$dir/crashes"
  cp "$here"/corpus/* "$dir/corpus/"
  for sample in "$root"/samples/*.map "$root"/samples/*.bin; do
    [ -f "$sample" ] && cp "$sample" "$dir/corpus/sample-$(basename "$sample")"
  done
  seeds=$(find "$dir/corpus" -type f | wc -l)

  log=$dir/fuzz.log
  run=0
  started=$SECONDS
  "$exe" "$dir/corpus" \
    -dict="$here/map.dict" \
    -max_len=4096 \
    -max_total_time="$seconds" \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -artifact_prefix="$dir/crashes/" \
    -print_final_stats=1 \
    "$@" >"$log" 2>&1 || run=$?
  elapsed=$((SECONDS - started))

  # The figures: the last status line (coverage, features, corpus) and the final statistics.
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
  echo "== fuzz_$name"
  echo "seed inputs:     $seeds (fuzz/corpus and samples)"
  echo "last status:     ${last:-none}"
  echo "executions:      $(stat number_of_executed_units)"
  echo "exec/s:          $(stat average_exec_per_sec)"
  echo "time (s):        $elapsed (seed corpus included)"
  echo "new units:       $(stat new_units_added)"
  echo "slowest unit(s): $(stat slowest_unit_time_sec)"
  echo "peak RSS (MB):   $(stat peak_rss_mb)"
  echo "corpus now:      $(find "$dir/corpus" -type f | wc -l) inputs, $(du -sk "$dir/corpus" | cut -f1) KiB"
  if [ "$run" -ne 0 ]; then
    echo "run-fuzz.sh: fuzz_$name failed (exit $run); the end of $log:" >&2
    tail -n 60 "$log" >&2
    ls -l "$dir/crashes" >&2
    status=$run
  fi
done
exit "$status"
