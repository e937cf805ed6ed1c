#!/usr/bin/env bash
# The Windows edition tested end to end under Wine, through the window system:
#
#   packaging/windows/test-under-wine.sh [--no-build] [--keep]
#
# Builds with build.sh (unless --no-build), then in a fresh Wine prefix on a private Xvfb screen
# with openbox: installs the installer silently, maps COM1 to the receiver simulator's
# pseudo-terminal (registry key HKLM\Software\Wine\Ports), and
#   1. runs the unit tests that belong on Windows under Wine, on that screen: core, guide, and the
#      serial port's contract test (over COM5 and COM6, two pseudo-terminals joined by socat) and
#      fault table (drivers played through the table of Win32 calls);
#   2. drives one whole upgrade of samples/sample.map through the installed console's windows
#      with xdotool, and fails unless the simulator saw every frame valid, its image equals the map
#      and the console showed the success box;
#   3. the same upgrade with tqm5150-send.exe (when the tree has the sender);
#   4. a line hung up in the middle of the transfer, which must end in the failure box;
#   5. a silent uninstall.
# --compare-linux also measures the CPU per frame over a 16 KiB map (16,384 frames), from the answer
# "예" to the outcome box, through the Windows build's windows and then the Linux build's, in the
# same run. --keep keeps the Wine prefix and logs in build/windows/wine-test.
# Leaves build/windows/wine-main-window.png (the main window as Wine shows it) and
# build/windows/wine-report.txt (line rate, CPU per frame, sizes). Exit status 0 only if all passed.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build/windows
WORK=$OUT/wine-test
BUILD_FIRST=1
KEEP=0
COMPARE_LINUX=0
for arg in "$@"; do
  case $arg in
    --no-build) BUILD_FIRST=0 ;;
    --keep) KEEP=1 ;;
    --compare-linux) COMPARE_LINUX=1 ;;
    *) echo "usage: $0 [--no-build] [--keep] [--compare-linux]" >&2; exit 2 ;;
  esac
done

PACKAGES=(wine wine64 xvfb xauth xdotool openbox imagemagick python3 cmake ninja-build socat)
# shellcheck source=../../scripts/common.sh
source "$ROOT/scripts/common.sh"
tqm_install_missing "${PACKAGES[@]}"

[ "$BUILD_FIRST" -eq 1 ] && "$HERE/build.sh"
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$OUT/build/CMakeCache.txt")
SETUP=$OUT/tqm5150-upgrade-$VERSION-setup.exe
[ -f "$SETUP" ] || { echo "no installer at $SETUP: run packaging/windows/build.sh" >&2; exit 1; }

# The simulator runs on this machine (it is POSIX); a small native build of it alone.
HOST=$OUT/host
cmake -S "$ROOT" -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQM_TESTS=OFF >/dev/null
cmake --build "$HOST" --target tqm5150-sim >/dev/null
# The Linux console for the comparison: TQM_LINUX_BUILD names a build tree that has it.
LINUX_BUILD=${TQM_LINUX_BUILD:-$HOST}
if [ "$COMPARE_LINUX" -eq 1 ] && [ "$LINUX_BUILD" = "$HOST" ]; then
  cmake --build "$HOST" --target tqm5150-upgrade >/dev/null
fi
SIM=$HOST/sim/tqm5150-sim

rm -rf "$WORK" && mkdir -p "$WORK"
export WINEPREFIX=$WORK/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko download prompts in a fresh prefix, no menu entries on this desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8

pids=()
cleanup() {
  local status=$?
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ "$KEEP" -eq 0 ] && [ $status -eq 0 ] && rm -rf "$WORK"
  exit $status
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  import -window root "$WORK/failure.png" 2>/dev/null && echo "  screen at failure: $WORK/failure.png" >&2
  KEEP=1
  exit 1
}

# A private X screen larger than the biggest window (the installation guide is 1370x1132).
for n in $(seq 90 130); do
  [ -e /tmp/.X$n-lock ] || { DISPLAY_NUM=$n; break; }
done
Xvfb ":$DISPLAY_NUM" -screen 0 1600x1400x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$DISPLAY_NUM"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$WORK/openbox.log" 2>&1 &
pids+=($!)

echo "== Wine prefix and silent install"
wineboot -i >"$WORK/wineboot.log" 2>&1
wineserver -w
wine "$SETUP" /S >"$WORK/setup.log" 2>&1 || fail "the installer failed (exit $?)"
wineserver -w
C=$WINEPREFIX/drive_c
APP="$C/Program Files/TQM5150 Upgrade"
[ -f "$APP/tqm5150-upgrade.exe" ] || fail "tqm5150-upgrade.exe was not installed"
[ -f "$APP/uninstall.exe" ] || fail "no uninstaller"
ls "$C/ProgramData/Microsoft/Windows/Start Menu/Programs/TQM5150 업그레이드/"*.lnk >/dev/null 2>&1 ||
  fail "no Start-menu entry"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TQM5150 Upgrade' /v DisplayVersion 2>/dev/null |
  grep -q "$VERSION" || fail "the uninstall entry is missing"
echo "installed: $(ls "$APP" | tr '\n' ' ')"

mkdir -p "$C/maps"
cp "$ROOT/samples/sample.map" "$C/maps/sample.map"
# 16 KiB of data in records of 16 (16,384 frames), in the layout of the simulator's image, for the
# CPU figure.
python3 - "$C/maps/big.map" <<'PY'
import sys
def rec(t, a, d):
    b = bytes([len(d), a >> 8 & 255, a & 255, t]) + d
    return ":" + (b + bytes([-sum(b) & 255])).hex().upper()
lines = [rec(2, 0, bytes.fromhex("1000"))]
lines += [rec(0, a, bytes((a + i) & 255 for i in range(16))) for a in range(0, 16384, 16)]
lines.append(rec(1, 0, b""))
open(sys.argv[1], "w", newline="").write("\r\n".join(lines) + "\r\n")
PY
# COM1: the simulator's pseudo-terminal. COM5 and COM6: two pseudo-terminals joined by socat, for
# the serial port's contract test (the port under test on COM5, the test's far end on COM6).
socat "pty,raw,echo=0,link=$WORK/com5" "pty,raw,echo=0,link=$WORK/com6" >"$WORK/socat.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -L "$WORK/com5" ] && [ -L "$WORK/com6" ] && break; sleep 0.1; done
# socat ends when either end is closed; a process that holds both open (and never reads) keeps the
# pair up while the tests open and close the ports.
sleep 100000 7<>"$WORK/com5" 8<>"$WORK/com6" &
pids+=($!)
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$WORK/com1" /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /t REG_SZ /d "$WORK/com5" /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Wine\Ports' /v COM6 /t REG_SZ /d "$WORK/com6" /f >/dev/null 2>&1
wineserver -w

echo "== Unit tests under Wine (core, guide, serial)"
(cd "$OUT/build" && ctest --output-on-failure --timeout 120 -R 'tst_(core|guide|winserial)') \
  >"$WORK/ctest.log" 2>&1 || { cat "$WORK/ctest.log"; fail "unit tests under Wine"; }
grep -E 'tests passed|Total Test time' "$WORK/ctest.log"
# The contract test on its own, its report in a file (ctest sees no output from Wine): it must have
# run over the joined ports, not skipped for want of them.
(cd "$OUT/build/tests/serial" && TQM_TEST_PORT=COM5 TQM_TEST_FAR_PORT=COM6 QT_QPA_PLATFORM=windows \
  timeout 120 wine tst_serialcontract.exe -o "$WORK/contract.txt,txt") >/dev/null 2>&1 ||
  { cat "$WORK/contract.txt"; fail "the serial contract test under Wine"; }
grep -q 'no far end' "$WORK/contract.txt" && fail "the serial contract test found no far end"
grep -E '^Totals' "$WORK/contract.txt" | sed 's/^/serial contract: /'

# --- helpers for driving the windows ---
wait_window() { # NAME-REGEX [SECONDS] -> prints the window id
  local name=$1 limit=${2:-30} id
  for _ in $(seq $((limit * 5))); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | tail -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
press() { # WINDOW-ID KEYS...
  local id=$1
  shift
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key --delay 80 "$@"
}
cpu_ticks() { # PID -> utime+stime in clock ticks
  awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0
}
thread_ticks() { # PID -> one line per thread: id, utime+stime in clock ticks
  local t
  for t in /proc/"$1"/task/*; do echo "${t##*/} $(awk '{print $14 + $15}' "$t/stat" 2>/dev/null || echo 0)"; done
}
start_sim() { # NAME [simulator options]
  local name=$1
  shift
  "$SIM" --link "$WORK/com1" --boot-delay 2 --report "$WORK/$name.json" --image "$WORK/$name.hex" "$@" \
    >"$WORK/$name.sim.log" 2>&1 &
  SIM_PID=$!
  pids+=("$SIM_PID")
  for _ in $(seq 50); do [ -L "$WORK/com1" ] && return 0; sleep 0.1; done
  fail "the simulator did not start"
}
stop_sim() {
  kill -INT "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
}
report() { # NAME KEY... -> the value from the simulator's JSON report
  python3 - "$WORK/$1.json" "${@:2}" <<'PY'
import json, sys
v = json.load(open(sys.argv[1]))
for k in sys.argv[2:]:
    v = v[k] if not k.isdigit() else v[int(k)]
print(v)
PY
}
check_upgrade() { # NAME [MAP] -> fails unless every frame was valid and the image equals the map
  local name=$1 map=${2:-sample.map}
  [ "$(report "$name" bad_frames)" = 0 ] || fail "$name: $(report "$name" bad_frames) bad frames"
  [ "$(report "$name" frames)" -gt 0 ] || fail "$name: no frames"
  cmp -s "$WORK/$name.hex" "$C/maps/$map" || fail "$name: the simulator's image differs from the map"
}

# Starts the console (the installed one under Wine, or with "linux" the native build), opens the
# port and the map (C:\maps\MAP, sample.map unless given) through its windows and answers Yes.
# Sets MAIN, CONSOLE_PID and APP_PID, and CPU0 and T0 at the answer.
console_upgrade_start() {
  local name=$1 file=${3:-sample.map}
  local map="C:\\maps\\$file"
  if [ "${2:-}" = linux ]; then
    TQM5150_COM1=$WORK/com1 QT_QPA_PLATFORM=xcb "$LINUX_BUILD/console/tqm5150-upgrade" >"$WORK/$name.console.log" 2>&1 &
    map=$C/maps/$file
  else
    (cd "$C" && exec wine "C:\\Program Files\\TQM5150 Upgrade\\tqm5150-upgrade.exe") >"$WORK/$name.console.log" 2>&1 &
  fi
  CONSOLE_PID=$!
  APP_PID=$CONSOLE_PID
  pids+=("$CONSOLE_PID")
  MAIN=$(wait_window 'TQM5150 \*$' 60) || fail "$name: the main window did not appear"
  sleep 1
  press "$MAIN" alt+s
  PORTWIN=$(wait_window '통신포트설정') || fail "$name: no port window"
  press "$PORTWIN" alt+e
  local box
  box=$(wait_window '포트설정완료') || fail "$name: the port did not open"
  press "$box" Return
  sleep 3 # the simulated receiver powers on 2 s after the port opened
  press "$MAIN" alt+f
  sleep 0.5
  xdotool key o
  local dialog
  dialog=$(wait_window '열기|Open') || fail "$name: no file dialog"
  sleep 0.5
  # xdotool cannot type Hangul into Wine; the map lies on an ASCII path.
  press "$dialog" ctrl+a
  xdotool type --delay 30 "$map"
  xdotool key Return
  box=$(wait_window '파일전송') || fail "$name: no confirmation question"
  press "$box" Return
  T0=$(date +%s.%N)
  if [ "${2:-}" != linux ]; then
    # The process that runs the program (Wine's loader starts it under the program's name).
    local found
    for _ in $(seq 20); do
      found=$(pgrep -f 'TQM5150 Upgrade.tqm5150-upgrade.exe' | head -n1 || true)
      [ -n "$found" ] && { APP_PID=$found; break; }
      sleep 0.2
    done
  fi
  CPU0=$(cpu_ticks "$APP_PID")
  thread_ticks "$APP_PID" >"$WORK/$name.threads0"
}
console_quit() {
  local box
  press "$MAIN" alt+x
  box=$(wait_window '프로그램 종료' 10) || fail "no exit question"
  press "$box" Return
  for _ in $(seq 50); do kill -0 "$CONSOLE_PID" 2>/dev/null || break; sleep 0.2; done
  wineserver -w
}

# One whole upgrade through the windows, measured from the answer to the outcome box:
# NAME [linux|windows] [MAP]
measured_upgrade() {
  local name=$1 mode=${2:-} file=${3:-sample.map}
  [ "$mode" = windows ] && mode=
  local t0 t1 cpu0 cpu1 srv srv0=0 srv1=0 box title
  srv=$(pgrep -x 'wineserver(64)?' | head -n1 || true)
  start_sim "$name"
  [ -n "$srv" ] && [ -z "$mode" ] && srv0=$(cpu_ticks "$srv")
  console_upgrade_start "$name" "$mode" "$file"
  t0=$T0
  cpu0=$CPU0
  [ "$name" = console ] && { import -window "$MAIN" "$OUT/wine-main-window.png" 2>/dev/null || true; }
  # TQM_PROFILE=1: where the program's CPU goes, by module, from the answer to the outcome box.
  local perf=
  if [ "${TQM_PROFILE:-0}" = 1 ] && command -v perf >/dev/null; then
    perf record -q -F 997 -p "$APP_PID" -o "$WORK/$name.perf" >/dev/null 2>&1 &
    perf=$!
  fi
  wait_window '전송 중' 20 >/dev/null || fail "$name: the progress window did not appear"
  box=$(wait_window '전송완료|전송오류' 180) || fail "$name: no outcome box"
  cpu1=$(cpu_ticks "$APP_PID")
  thread_ticks "$APP_PID" >"$WORK/$name.threads1"
  if [ -n "$perf" ]; then
    kill -INT "$perf" 2>/dev/null || true
    wait "$perf" 2>/dev/null || true
  fi
  [ -n "$srv" ] && [ -z "$mode" ] && srv1=$(cpu_ticks "$srv")
  t1=$(date +%s.%N)
  title=$(xdotool getwindowname "$box")
  press "$box" Return
  [ "$title" = "전송완료" ] || fail "$name: the outcome box is \"$title\", not the success box"
  console_quit
  stop_sim
  check_upgrade "$name" "$file"
  python3 - "$WORK/$name.json" "$cpu0" "$cpu1" "$srv0" "$srv1" "$(getconf CLK_TCK)" "$t0" "$t1" "$name" "$WORK" \
    >"$WORK/$name.figures" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
c0, c1, s0, s1, hz = map(int, sys.argv[2:7]); t0, t1 = map(float, sys.argv[7:9]); name = sys.argv[9]
frames = r["frames"]
d = r["downloads"][-1]
print(f"{name}: {frames} frames, {r['bad_frames']} bad; {d['bytes']} bytes in {d['duration_s']:.3f} s = "
      f"{d['bytes'] / d['duration_s']:.1f} bytes/s, utilisation {d['utilisation']:.4f} of 1920 bytes/s")
line = (f"{name}: CPU {(c1 - c0) / hz:.2f} s in the program over {t1 - t0:.1f} s (the answer to the outcome "
        f"box) = {(c1 - c0) / hz / frames * 1e6:.0f} us per frame")
if s1 > s0:
    line += f"; with wineserver ({(s1 - s0) / hz:.2f} s) {((c1 - c0) + (s1 - s0)) / hz / frames * 1e6:.0f} us per frame"
print(line)
# Where it went, by thread (the busiest first).
work = sys.argv[10]
t0 = dict(l.split() for l in open(f"{work}/{name}.threads0") if len(l.split()) == 2)
t1 = dict(l.split() for l in open(f"{work}/{name}.threads1") if len(l.split()) == 2)
used = sorted(((int(v) - int(t0.get(k, 0)), k) for k, v in t1.items()), reverse=True)
print(f"{name}: by thread, us per frame: " +
      ", ".join(f"{k} {d / hz / frames * 1e6:.0f}" for d, k in used[:5] if d > 0))
PY
  cat "$WORK/$name.figures"
  if [ -f "$WORK/$name.perf" ]; then
    perf report -q -i "$WORK/$name.perf" --sort dso --percent-limit 2 2>/dev/null | sed "s/^/$name: /" |
      tee -a "$WORK/$name.figures"
  fi
}

echo "== A whole upgrade through the console's windows"
measured_upgrade console
echo "console: success box, every frame valid, image equal to the map"

echo "== The same upgrade with tqm5150-send.exe"
if [ -f "$APP/tqm5150-send.exe" ]; then
  start_sim sender
  (cd "$C" && wine "C:\\Program Files\\TQM5150 Upgrade\\tqm5150-send.exe" --port COM1 --wait 60 'C:\maps\sample.map') \
    >"$WORK/sender.log" 2>&1 </dev/null || { cat "$WORK/sender.log"; fail "tqm5150-send.exe failed (exit $?)"; }
  wineserver -w
  stop_sim
  check_upgrade sender
  echo "sender: exit 0, $(report sender frames) frames all valid, image equal to the map"
else
  echo "SKIP: this tree has no tqm5150-send"
fi

echo "== A line hung up in the middle of the transfer"
start_sim hangup --unplug-after 1000
console_upgrade_start hangup
wait_window '전송 중' 20 >/dev/null || fail "hang-up: the progress window did not appear"
box=$(wait_window '전송완료|전송오류' 120) || fail "hang-up: no outcome box"
name=$(xdotool getwindowname "$box")
press "$box" Return
[ "$name" = "전송오류" ] || fail "hang-up: the outcome box is \"$name\", not the failure box"
console_quit
stop_sim
[ "$(report hangup hang_ups)" -ge 1 ] || fail "hang-up: the simulator did not hang up"
echo "hang-up: failure box after $(report hangup frames) frames"

if [ "$COMPARE_LINUX" -eq 1 ]; then
  echo "== CPU per frame over 16,384 frames: the Windows build under Wine, then the Linux build"
  measured_upgrade wine16k windows big.map
  measured_upgrade linux16k linux big.map
fi

echo "== Silent uninstall"
wine "$APP/uninstall.exe" /S >/dev/null 2>&1 || true
wineserver -w
for _ in $(seq 50); do [ -f "$APP/tqm5150-upgrade.exe" ] || break; sleep 0.2; done
[ -f "$APP/tqm5150-upgrade.exe" ] && fail "the uninstaller left the program behind"
echo "uninstalled"

{
  echo "Windows edition $VERSION under $(wine --version)"
  cat "$WORK/console.figures"
  for f in wine16k linux16k; do [ -f "$WORK/$f.figures" ] && cat "$WORK/$f.figures"; done
  echo "installer $(stat -c %s "$SETUP") bytes"
} >"$OUT/wine-report.txt"
echo
echo "PASS: the Windows edition under Wine (figures in build/windows/wine-report.txt,"
echo "      the main window in build/windows/wine-main-window.png)"
