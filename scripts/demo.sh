#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

# A dry run without a receiver: starts the receiver simulator, points COM1 at it and starts the
# console. When the console closes, the simulator prints its summary.
#   scripts/demo.sh BUILD_DIR        (./run --demo calls this)
set -euo pipefail
build=${1:?build directory}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
demo=${TMPDIR:-/tmp}/tqm5150-demo
mkdir -p "$demo"
link=$demo/com1

"$build/sim/tqm5150-sim" --link "$link" --boot-delay 2 \
  --report "$demo/report.json" --image "$demo/image.hex" &
sim=$!
trap 'kill -INT $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -L "$link" ] && break
  sleep 0.1
done

cat <<MSG

Simulated receiver on COM1 ($link). A dry run:
  1. 통신포트설정(&S), Com1 is chosen, press 확   인(&E), then OK.
  2. Wait two seconds: the simulated receiver "powers on".
  3. 파일 열기(&F) / 열기(&O), choose $here/samples/sample.map, answer 예.
  4. "전송 중...." shows the transfer, then "업그레이드를 성공적으로 완료했습니다."
Close the console to see the simulator's summary (also in $demo/report.json,
the rebuilt memory in $demo/image.hex).

MSG
TQM5150_COM1=$link "$build/console/tqm5150-upgrade" || true
