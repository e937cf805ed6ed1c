#!/usr/bin/env bash
# Fuzzes the transfer core: arbitrary bytes as a map file through line splitting, the send loop and
# the frame encoder (see fuzz_transfer.cpp for the properties checked).
#
#   fuzz/run-fuzz.sh [--time SECONDS] [--work DIR] [--fuzzer PATH] [-- libFuzzer flags...]
#
#   --time    how long to fuzz after the seed corpus ran (default 600)
#   --work    scratch folder (default build/fuzz/run): corpus/ grows there, crashes/ keeps any
#             input that broke a property, fuzz.log is libFuzzer's own output
#   --fuzzer  an already built fuzz_transfer; without it the script builds one with clang into
#             build/fuzz (needs clang and libclang-rt-14-dev)
#   flags after -- go to libFuzzer and win over the defaults below (e.g. -- -max_len=65536 -jobs=2)
#
# Inputs are capped at 4 KiB: long enough for hundreds of lines, short enough for a few thousand
# runs a second; the longer sample maps are cut to that size as seeds.
#
# The corpus starts afresh from fuzz/corpus/ and the sample maps on every run. Exits non-zero when
# the fuzzer found an input that breaks a property or trips a sanitizer.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=600
work=$root/build/fuzz/run
fuzzer=
while [ $# -gt 0 ]; do
  case $1 in
    --time) seconds=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --fuzzer) fuzzer=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "usage: $0 [--time SECONDS] [--work DIR] [--fuzzer PATH] [-- libFuzzer flags...]" >&2; exit 2 ;;
  esac
done

if [ -z "$fuzzer" ]; then
  build=$root/build/fuzz/clang
  cxx=$(command -v clang++ || command -v clang++-14 || true)
  if [ -z "$cxx" ]; then
    echo "run-fuzz.sh: clang++ not found; install clang and libclang-rt-14-dev" >&2
    exit 1
  fi
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 2 >/dev/null
  fuzzer=$build/fuzz_transfer
fi

rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/crashes"
cp "$here"/corpus/* "$work/corpus/"
for sample in "$root"/samples/*.map "$root"/samples/*.bin; do
  [ -f "$sample" ] && cp "$sample" "$work/corpus/sample-$(basename "$sample")"
done
seeds=$(find "$work/corpus" -type f | wc -l)

# Sanitizer reports end the run; the trace goes to fuzz.log.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
log=$work/fuzz.log
status=0
started=$SECONDS
"$fuzzer" "$work/corpus" \
  -dict="$here/map.dict" \
  -max_len=4096 \
  -max_total_time="$seconds" \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -artifact_prefix="$work/crashes/" \
  -print_final_stats=1 \
  "$@" >"$log" 2>&1 || status=$?
elapsed=$((SECONDS - started))

# The figures: the last status line (coverage, features, corpus) and the final statistics.
last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
echo "seed inputs:     $seeds (fuzz/corpus and samples)"
echo "last status:     ${last:-none}"
echo "executions:      $(stat number_of_executed_units)"
echo "exec/s:          $(stat average_exec_per_sec)"
echo "time (s):        $elapsed (seed corpus included)"
echo "new units:       $(stat new_units_added)"
echo "slowest unit(s): $(stat slowest_unit_time_sec)"
echo "peak RSS (MB):   $(stat peak_rss_mb)"
echo "corpus now:      $(find "$work/corpus" -type f | wc -l) inputs, $(du -sk "$work/corpus" | cut -f1) KiB"
if [ "$status" -ne 0 ]; then
  echo "run-fuzz.sh: the fuzzer failed (exit $status); the end of $log:" >&2
  tail -n 60 "$log" >&2
  ls -l "$work/crashes" >&2
fi
exit "$status"
