#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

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
#   3. the same upgrade with tqm5150-send.exe (when the tree has the sender), and through the
#      station's window, started with --port COM1 --start and the map, as a desk's shortcut does;
#   4. a line hung up in the middle of the transfer, which must end in the failure box;
#   5. the sender as Windows programs behave (conventions_checks: /?, backslashes in paths, UTF-16
#      and header-less settings files, the Korean sentence of a lost line before Windows' words;
#      on a Korean Windows, code page 949 in files and pipes, byte for byte, and --json in UTF-8);
#   6. the windows and the sender's console output as a Windows user meets them (ui_checks);
#   7. a silent uninstall;
#   8. the manual's Windows pictures (docs/manual/images/windows) taken again and compared.
# Before the silent install it shows the installer's first pages and keeps pictures of them in
# build/windows/wine-installer/; after it, it checks what went where (notices, licence, README,
# Start-menu entries, PATH untouched unless /PATH, .map only with the station).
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

PACKAGES=(wine wine64 xvfb xauth xdotool openbox imagemagick python3 cmake ninja-build socat locales)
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
# A Korean Windows, where it matters (what a program writes into files and pipes): Wine takes its
# code pages from the locale it starts in, ko_KR giving 949 as a Korean Windows has. The locale is
# made for this run alone (no change to the system's).
KO_LOCALES=$WORK/locales
mkdir -p "$KO_LOCALES"
localedef -i ko_KR -f UTF-8 "$KO_LOCALES/ko_KR.UTF-8" >/dev/null 2>&1 || true
[ -f "$KO_LOCALES/ko_KR.UTF-8/LC_CTYPE" ] || { echo "no Korean locale could be made (locales)" >&2; exit 1; }
ko() { LOCPATH=$KO_LOCALES LC_ALL=ko_KR.UTF-8 "$@"; }
# What a Korean Windows console program writes into a file or pipe for TEXT: CR LF, code page 949.
cp949() { printf '%s\n' "$1" | sed 's/$/\r/' | iconv -f UTF-8 -t CP949; }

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

echo "== Wine prefix and the installer's pages"
wineboot -i >"$WORK/wineboot.log" 2>&1
wineserver -w
# The installer's pages ask for Malgun Gothic (every Windows since Vista has it); Wine has no such
# face, so the host's NanumGothic stands in for it, as a Wine user would set it.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Malgun Gothic" /d NanumGothic /f >/dev/null 2>&1
wineserver -w
# The first two pages as a user sees them (licence, choices), then Cancel: pictures only, for the
# eye (Hangul or boxes); build/windows/wine-installer/.
installer_pages() {
  local shots=$OUT/wine-installer win="" page
  rm -rf "$shots" && mkdir -p "$shots"
  wine "$SETUP" >"$WORK/setup-pages.log" 2>&1 &
  local setup_pid=$!
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name "TQM5150 업그레이드 $VERSION 설치" 2>/dev/null | head -n1) && [ -n "$win" ] && break
    sleep 0.3
  done
  [ -n "$win" ] || fail "the installer's window did not come"
  for page in 1-licence 2-choices; do
    sleep 1.5
    import -window "$win" "$shots/$page.png"
    xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
    xdotool key --window "$win" Return
  done
  xdotool key --window "$win" Escape
  for _ in $(seq 50); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$setup_pid" 2>/dev/null && fail "the installer did not close on Cancel"
  wait "$setup_pid" 2>/dev/null || true
  echo "installer pages: $(ls "$shots" | tr '\n' ' ')"
}
installer_pages

echo "== Silent install"
ENV_KEY='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
path_has_app() { wine reg query "$ENV_KEY" /v Path 2>/dev/null | grep -qi 'TQM5150 Upgrade'; }
wine "$SETUP" /S >"$WORK/setup.log" 2>&1 || fail "the installer failed (exit $?)"
wineserver -w
C=$WINEPREFIX/drive_c
APP="$C/Program Files/TQM5150 Upgrade"
MENU="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/TQM5150 업그레이드"
[ -f "$APP/tqm5150-upgrade.exe" ] || fail "tqm5150-upgrade.exe was not installed"
[ -f "$APP/uninstall.exe" ] || fail "no uninstaller"
[ -f "$MENU/TQM5150 업그레이드.lnk" ] || fail "no Start-menu entry"
[ -f "$APP/tqm5150-send.exe" ] && { [ -f "$MENU/명령 프롬프트 (tqm5150-send).lnk" ] || fail "no command prompt entry"; }
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TQM5150 Upgrade' /v DisplayVersion 2>/dev/null |
  grep -q "$VERSION" || fail "the uninstall entry is missing"
# The licence, the notices (for this version, with Windows line ends) and the README.
for f in LICENSE.txt THIRD-PARTY-NOTICES.txt README.txt; do
  [ -f "$APP/$f" ] || fail "$f was not installed"
done
grep -q "tqm5150-upgrade-$VERSION-source.tar.gz" "$APP/THIRD-PARTY-NOTICES.txt" ||
  fail "the notices do not name this version's source tarball"
grep -q $'\r$' "$APP/THIRD-PARTY-NOTICES.txt" || fail "the notices lack Windows line ends"
grep -q 'ports.ini' "$APP/README.txt" || fail "the README does not tell about ports.ini"
if [ -f "$APP/tqm5150-manual.html" ]; then
  [ -f "$MENU/사용 설명서.lnk" ] || fail "the manual has no Start-menu entry"
fi
path_has_app && fail "the program folder went on PATH though the choice is off by default"
if [ -f "$APP/tqm5150-station.exe" ]; then
  wine reg query 'HKCR\.map' /ve 2>/dev/null | grep -q TQM5150.MapFile || fail ".map is not registered with the station"
  [ -f "$MENU/TQM5150 업그레이드 스테이션.lnk" ] || fail "the station has no Start-menu entry"
else
  wine reg query 'HKCR\TQM5150.MapFile' >/dev/null 2>&1 && fail ".map registered without a station"
fi
# The PATH choice, as an administrator would take it for a silent install.
wine "$SETUP" /S /PATH >>"$WORK/setup.log" 2>&1 || fail "the installer failed with /PATH (exit $?)"
wineserver -w
path_has_app || fail "/PATH did not put the program folder on PATH"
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
(cd "$OUT/build" && ctest --output-on-failure --timeout 120 -R 'tst_(core|guide|winserial|desk_map)') \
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

echo "== One upgrade through the station's window"
if [ -f "$APP/tqm5150-station.exe" ]; then
  # Started as a desk's shortcut would: the port ticked, the map loaded, --start. The console's
  # upgrade above wrote the history the station appends to.
  history=$(find "$C" -name history.jsonl -print -quit)
  [ -n "$history" ] || fail "station: no history.jsonl after the console's upgrade"
  before=$(wc -l <"$history")
  start_sim station
  (cd "$C" && wine "C:\\Program Files\\TQM5150 Upgrade\\tqm5150-station.exe" --port COM1 --start 'C:\maps\sample.map') \
    >"$WORK/station.log" 2>&1 </dev/null &
  STATION_PID=$!
  pids+=("$STATION_PID")
  for _ in $(seq 150); do [ "$(wc -l <"$history")" -gt "$before" ] && break; sleep 1; done
  [ "$(wc -l <"$history")" -gt "$before" ] || fail "station: no record within 150 s"
  record=$(tail -n 1 "$history")
  # Between receivers nothing is sent: the window closes without a question.
  win=$(wait_window 'TQM5150 업그레이드 스테이션' 10) && press "$win" alt+F4
  for _ in $(seq 50); do kill -0 "$STATION_PID" 2>/dev/null || break; sleep 0.2; done
  kill "$STATION_PID" 2>/dev/null && fail "station: the window did not close between receivers"
  wineserver -w
  stop_sim
  python3 -c 'import json, sys; r = json.loads(sys.argv[1]); sys.exit(not (r["program"] == "tqm5150-station" and r["outcome"] == "success"))' \
    "$record" || fail "station: the record is not the station's success: $record"
  check_upgrade station
  echo "station: a success on record, $(report station frames) frames all valid, image equal to the map"

  # Windows as on Linux: the ticked port is saved in the registry and survives the next start (the
  # alert box's setting once saved an empty list before the list was read), and the window carries
  # the station's own icon (its green tile; the console's camera has no green).
  ticked() { wine reg query 'HKCU\Software\tqm5150\tqm5150-station' /v ports 2>/dev/null | tr -d '\r' | grep -c COM1 || true; }
  [ "$(ticked)" -ge 1 ] || fail "station: the ticked port is not in the registry after closing"
  (cd "$C" && wine "C:\\Program Files\\TQM5150 Upgrade\\tqm5150-station.exe") >"$WORK/station2.log" 2>&1 </dev/null &
  STATION_PID=$!
  pids+=("$STATION_PID")
  win=$(wait_window 'TQM5150 업그레이드 스테이션' 30) || fail "station: no window at the second start"
  sleep 2
  # (In hexadecimal: by default xprop draws an icon as characters.)
  xprop -id "$win" -f _NET_WM_ICON 32x ' = $0+\n' _NET_WM_ICON 2>/dev/null | tr ',' '\n' | grep -q '0xff008000' ||
    fail "station: the window has no station icon"
  press "$win" alt+F4
  for _ in $(seq 50); do kill -0 "$STATION_PID" 2>/dev/null || break; sleep 0.2; done
  wineserver -w
  [ "$(ticked)" -ge 1 ] || fail "station: the ticked port was forgotten at the next start"
  echo "station: the ticked port remembered in the registry across a start; the station's own icon"
else
  echo "SKIP: this build has no tqm5150-station"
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

# --- The windows and the sender's console output as a Windows user meets them -----------------
# What can be seen under Wine: which window owns each modal window (the Windows owner, in-process,
# and the stacking after a click on the main window), the fixed frame and missing taskbar button
# of the version window, Enter across windows, fonts, and the sender's Korean on a console and in
# a pipe. Screenshots in build/windows/wine-ui/.
UI_SHOTS=$OUT/wine-ui
stacking_index() { # WINDOW-ID -> its place in the window manager's stacking order (bottom 0)
  xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | tr ' ' '\n' | grep '^0x' |
    awk -v id="$(printf '0x%x' "$1")" '$0 == id { print NR - 1 }'
}
owned_by_main() { # WINDOW-ID: true when the window's chain of owners leads to the main window
  local w=$1 owner
  for _ in 1 2 3; do
    owner=$(xprop -id "$w" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# \(0x[0-9a-f]*\)$/\1/p')
    [ -n "$owner" ] || return 1
    [ "$owner" = "$(printf '0x%x' "$MAIN")" ] && return 0
    w=$owner
  done
  return 1
}
click_main_keeps_in_front() { # BOX-ID WHAT: BOX is owned by the main window (or by a window it owns) and stays above it
  local box=$1 what=$2
  # Wine hands a window's owner to the window manager as the window it is transient for.
  owned_by_main "$box" ||
    fail "ui: $what is not owned by the main window ($(xprop -id "$box" WM_TRANSIENT_FOR))"
  xdotool mousemove --window "$MAIN" 200 120 click 1
  sleep 0.8
  local b m
  b=$(stacking_index "$box")
  m=$(stacking_index "$MAIN")
  [ -n "$b" ] && [ -n "$m" ] && [ "$b" -gt "$m" ] ||
    fail "ui: $what fell behind the main window after a click on it (box $b, main $m)"
  xdotool search --onlyvisible --name "$(xdotool getwindowname "$box")" >/dev/null ||
    fail "ui: $what is no longer shown"
}
console_text() { # FILE: what a terminal shows of Wine's console output (cursor moves as blanks)
  python3 - "$1" <<'PY'
import re, sys
raw = open(sys.argv[1], "rb").read()
text = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), raw)
text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r", b"", text)
sys.stdout.buffer.write(text)
PY
}
shot() { # WINDOW-ID NAME
  import -window "$1" "$UI_SHOTS/$2.png" 2>/dev/null || true
}
ui_checks() {
  rm -rf "$UI_SHOTS" && mkdir -p "$UI_SHOTS"

  echo "-- in-process: owners as Windows has them, Enter on buttons, fonts (tst_console_owners, tst_kit)"
  (cd "$OUT/build" && ctest --output-on-failure --timeout 120 -R 'tst_(console_owners|kit_)') \
    >"$WORK/ui-ctest.log" 2>&1 || { cat "$WORK/ui-ctest.log"; fail "ui: unit tests under Wine"; }
  grep -E 'tests passed' "$WORK/ui-ctest.log"

  echo "-- the sender's help on a console and in a pipe"
  local help=$WORK/ui-help
  # A pseudo-terminal as the console (Wine attaches a console to it, and shows it in UTF-8), then a
  # pipe into a file on a Korean Windows (code page 949), read back from that code page.
  (cd "$C" && script -qfec "stty cols 250 rows 50; wine 'C:\\Program Files\\TQM5150 Upgrade\\tqm5150-send.exe' --help" /dev/null) \
    </dev/null >"$help.tty" 2>&1 || true
  console_text "$help.tty" >"$help.console"
  (cd "$C" && ko wine "C:\\Program Files\\TQM5150 Upgrade\\tqm5150-send.exe" --help) </dev/null 2>/dev/null |
    cat >"$help.pipe.949"
  iconv -f CP949 -t UTF-8 "$help.pipe.949" >"$help.pipe" 2>/dev/null || fail "ui: the help in a pipe is not in code page 949"
  local where
  for where in console pipe; do
    iconv -f UTF-8 -t UTF-8 "$help.$where" >/dev/null 2>&1 || fail "ui: the help on a $where is not UTF-8 text"
    for text in '사용 방법:' '옵션:' '명령행 옵션 도움말을 표시합니다.' '--port COM7' '\\.\COM12' '| more' '종료 코드:'; do
      grep -qF -- "$text" "$help.$where" || { cat "$help.$where"; fail "ui: the help on a $where lacks \"$text\""; }
    done
    for text in 'Usage:' 'Options:' 'Arguments:' 'Displays' '/dev/ttyUSB0' '| less'; do
      grep -qF -- "$text" "$help.$where" && { cat "$help.$where"; fail "ui: the help on a $where shows \"$text\""; }
    done
  done
  # A message on standard error, on the console: Korean, readable.
  (cd "$C" && script -qfec "stty cols 250 rows 50; wine 'C:\\Program Files\\TQM5150 Upgrade\\tqm5150-send.exe' --wait 0 x.map" /dev/null) \
    </dev/null >"$help.error.tty" 2>&1 || true
  console_text "$help.error.tty" >"$help.error"
  grep -qF -- '--wait는 1에서' "$help.error" || { cat "$help.error"; fail "ui: the sender's message on a console is not readable Korean"; }
  echo "sender: Korean help and messages on a console and in a pipe, Windows examples"

  echo "-- the console's windows"
  # The settings file names COM4 (a port that leads nowhere) and has a line it cannot understand;
  # the console writes the problem beside the history, in readable Korean.
  printf '[ports]\r\nCOM4=\\\\.\\COM242\r\n포트=COM9\r\n' | iconv -f UTF-8 -t UTF-16LE |
    { printf '\xff\xfe'; cat; } >"$APPDATA_U/tqm5150/ports.ini"
  rm -f "$LOCALAPPDATA_U/tqm5150/ports-ini-problems.txt"
  # COM1 leads nowhere: the port window's load step reports it, before the window shows.
  (cd "$C" && TQM5150_COM1='\\.\COM241' exec wine "C:\\Program Files\\TQM5150 Upgrade\\tqm5150-upgrade.exe") \
    >"$WORK/ui.console.log" 2>&1 &
  CONSOLE_PID=$!
  pids+=("$CONSOLE_PID")
  MAIN=$(wait_window 'TQM5150 \*$' 60) || fail "ui: the main window did not appear"
  sleep 1
  shot "$MAIN" main-window

  press "$MAIN" alt+s
  local box
  box=$(wait_window 'Port Open Error!') || fail "ui: no port-open error box"
  click_main_keeps_in_front "$box" "the port-open error box"
  shot "$box" port-open-error
  press "$box" Return
  local portwin
  portwin=$(wait_window '통신포트설정') || fail "ui: no port window"
  owned_by_main "$portwin" || fail "ui: the port window is not owned by the main window"
  # Com4 leads nowhere (the settings file says so): its box, from the shown port window, stays in
  # front of the main window after a click on it, and the main window answers again once it is closed.
  # Option5(3), "Com4": 40,96 pixels into the window, 67x19.
  xdotool mousemove --window "$portwin" 70 105 click 1
  box=$(wait_window 'Port Open Error!') || fail "ui: no port-open error box for Com4"
  click_main_keeps_in_front "$box" "the port window's error box for Com4"
  shot "$box" port-open-error-com4
  press "$box" Return
  sleep 0.5
  xdotool search --onlyvisible --name 'Port Open Error!' >/dev/null && fail "ui: Enter did not close the Com4 box"
  portwin=$(wait_window '통신포트설정') || fail "ui: no port window after the Com4 box"
  press "$portwin" alt+e
  box=$(wait_window '포트설정완료') || fail "ui: no port confirmation box"
  click_main_keeps_in_front "$box" "the port confirmation box"
  press "$box" Return
  sleep 0.5
  xdotool search --onlyvisible --name '포트설정완료' >/dev/null && fail "ui: Enter did not close the port confirmation box"

  # The version window: no taskbar button, a frame that neither resizes nor maximises.
  press "$MAIN" alt+v
  local version props
  version=$(wait_window 'Varnhold') || fail "ui: no version window"
  sleep 0.5
  props=$(xprop -id "$version" _NET_WM_STATE WM_NORMAL_HINTS _NET_WM_ALLOWED_ACTIONS)
  grep -q '_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" || { echo "$props"; fail "ui: the version window has a taskbar button"; }
  grep -qE '_NET_WM_ACTION_(RESIZE|MAXIMIZE)' <<<"$props" && { echo "$props"; fail "ui: the version window can be resized or maximised"; }
  local size0 size1
  size0=$(xdotool getwindowgeometry "$version" | sed -n 's/.*Geometry: //p')
  # A double-click on its title bar, which maximised it before.
  local top x y
  top=$(xprop -id "$version" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | cut -d, -f3 | tr -d ' ')
  read -r x y < <(xdotool getwindowgeometry "$version" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  xdotool mousemove "$((x + 60))" "$((y - ${top:-20} / 2))" click --repeat 2 --delay 80 1
  sleep 1
  size1=$(xdotool getwindowgeometry "$version" | sed -n 's/.*Geometry: //p')
  [ "$size0" = "$size1" ] || fail "ui: a double-click on the version window's title bar changed its size ($size0 -> $size1)"
  shot "$version" version-window
  press "$version" Return
  sleep 0.5
  xdotool search --onlyvisible --name 'Varnhold' >/dev/null && fail "ui: Enter did not close the version window"
  echo "version window: no taskbar button, fixed at $size1, closed by Enter"

  # Enter across windows: every Enter on a focused button acts, also the first in a new window.
  press "$MAIN" alt+i
  local n expect=('H/W 업그레이드' '프로그램 사용법')
  wait_window '프로그램 사용법' >/dev/null || fail "ui: no help menu window"
  shot "$(wait_window '프로그램 사용법')" help-menu
  for n in 1 2 3 4 5 6; do
    sleep 0.7
    xdotool key Return
    wait_window "${expect[$(( (n - 1) % 2 ))]}" 5 >/dev/null ||
      fail "ui: Enter number $n did not act (expected \"${expect[$(( (n - 1) % 2 ))]}\")"
  done
  echo "Enter: 6 of 6 presses acted across windows"
  xdotool key alt+s
  local usage
  usage=$(wait_window 'S/W 사용 방법') || fail "ui: no software usage window"
  sleep 0.5
  shot "$usage" software-usage
  press "$usage" alt+e
  local setup
  setup=$(wait_window '프로그램 사용법') || fail "ui: no help menu window after the usage window"
  press "$setup" alt+h
  setup=$(wait_window 'H/W 업그레이드') || fail "ui: no hardware window"
  sleep 0.5
  shot "$setup" hardware-setup
  press "$setup" alt+e
  setup=$(wait_window '프로그램 사용법') || fail "ui: no help menu window"
  press "$setup" alt+e

  console_quit
  grep -qF '포트=COM9' "$LOCALAPPDATA_U/tqm5150/ports-ini-problems.txt" 2>/dev/null ||
    fail "ui: the console did not write the settings file's problem beside the history"
  grep -qF 'ports.ini:3:' "$LOCALAPPDATA_U/tqm5150/ports-ini-problems.txt" ||
    fail "ui: the problem does not name the line ($(cat "$LOCALAPPDATA_U/tqm5150/ports-ini-problems.txt"))"
  grep -qF 'AppData\Roaming\tqm5150\ports.ini' "$LOCALAPPDATA_U/tqm5150/ports-ini-problems.txt" ||
    fail "ui: the problem names the file without Windows separators"
  echo "console: the UTF-16 settings file read, its problem beside the history:"
  sed 's/^/  /' "$LOCALAPPDATA_U/tqm5150/ports-ini-problems.txt"
  rm -f "$APPDATA_U/tqm5150/ports.ini"
  echo "ui: modal boxes stay in front of the main window; screenshots in build/windows/wine-ui/"
}
# The sender as Windows programs behave: /? is help, paths with backslashes, Korean first and the
# system's words after it, settings files in UTF-16 and without a header.
SEND="C:\\Program Files\\TQM5150 Upgrade\\tqm5150-send.exe"
conventions_checks() {
  local out=$WORK/conv
  # (Into files and pipes on a Korean Windows: code page 949, read back from it.)
  (cd "$C" && ko wine "$SEND" '/?') </dev/null 2>&1 | iconv -f CP949 -t UTF-8 >"$out.help" ||
    fail "conventions: /? did not end well, or not in code page 949"
  grep -qF '사용 방법:' "$out.help" || { cat "$out.help"; fail "conventions: /? is not the help"; }
  echo "sender: /? shows the help"

  (cd "$C" && wine "$SEND" --check --json 'C:/maps/sample.map') </dev/null >"$out.json" 2>/dev/null ||
    fail "conventions: --check --json failed"
  python3 - "$out.json" <<'PY' || fail "conventions: the map path in --json is not written with backslashes"
import json, sys
v = json.load(open(sys.argv[1]))
assert v["map"] == "C:\\maps\\sample.map", v["map"]
PY
  echo "sender: the map path as Windows writes it, in --json too"

  # Notepad's "Unicode" (UTF-16 with a mark), then a file with no group header at all.
  mkdir -p "$APPDATA_U/tqm5150"
  printf '[ports]\r\nCOM2=COM6\r\n잘못된 줄\r\n' | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } \
    >"$APPDATA_U/tqm5150/ports.ini"
  # Standard output into a file, standard error into a pipe, as a Korean Windows has them: the
  # listing with its source in Korean, and the file's bad line through the sender's one writer,
  # byte for byte in code page 949 (the port map printed it in UTF-8 before).
  (cd "$C" && ko wine "$SEND" --list-ports) </dev/null >"$out.ports16" 2> >(cat >"$out.ports16.err") || true
  sleep 0.5
  LC_ALL=C grep -qaF "$(cp949 'COM2  COM6  (설정 파일)')" "$out.ports16" ||
    { iconv -f CP949 -t UTF-8 "$out.ports16"; fail "conventions: the UTF-16 settings file was not read, or its line is not code page 949"; }
  cp949 "$APPDATA_W\tqm5150\ports.ini:3: 이해할 수 없는 줄입니다 (\"COM1=장치\" 꼴이어야 합니다) (무시합니다): 잘못된 줄" \
    >"$out.ports16.expected"
  cmp -s "$out.ports16.err" "$out.ports16.expected" ||
    { od -c "$out.ports16.err" | head; fail "conventions: the file's problem is not the one line in code page 949, byte for byte"; }
  printf 'COM3=COM5\r\n' >"$APPDATA_U/tqm5150/ports.ini"
  # "> ports.txt" as a user types it at the command prompt: cmd's own redirection.
  rm -f "$C/ports.txt"
  (cd "$APP" && ko wine cmd /c 'tqm5150-send.exe --list-ports > C:\ports.txt') </dev/null >/dev/null 2>&1 || true
  LC_ALL=C grep -qaF "$(cp949 'COM3  COM5  (설정 파일)')" "$C/ports.txt" ||
    { iconv -f CP949 -t UTF-8 "$C/ports.txt"; fail "conventions: a settings file without a header was not understood, or ports.txt is not code page 949"; }
  rm -f "$APPDATA_U/tqm5150/ports.ini"
  echo "sender: ports.ini read as UTF-16 and without a header; files and pipes in code page 949, byte for byte"

  # What other programs read stays UTF-8 whatever the code page: the --json summary.
  cp "$C/maps/sample.map" "$C/maps/샘플.map"
  (cd "$C" && ko wine "$SEND" --check --json 'C:\maps\샘플.map') </dev/null >"$out.json949" 2>/dev/null ||
    fail "conventions: --check --json of a map with a Hangul name failed"
  python3 - "$out.json949" <<'PY' || fail "conventions: the --json output is not UTF-8 on a Korean Windows"
import json, sys
v = json.load(open(sys.argv[1], encoding="utf-8"))
assert v["map"] == "C:\\maps\\샘플.map", v["map"]
PY
  rm -f "$C/maps/샘플.map"
  echo "sender: --json stays UTF-8 on a Korean Windows"

  # A line hung up mid-transfer: the Korean sentence whole, the system's words only after it.
  start_sim lost --unplug-after 300
  local code=0
  (cd "$C" && ko wine "$SEND" --port COM1 --wait 30 --start-delay-ms 500 'C:\maps\sample.map') </dev/null \
    >"$out.lost.949" 2>&1 || code=$?
  iconv -f CP949 -t UTF-8 "$out.lost.949" >"$out.lost" || fail "conventions: the sender's messages into a file are not code page 949"
  wineserver -w
  stop_sim
  [ "$code" = 6 ] || { cat "$out.lost"; fail "conventions: a hung-up line ended with $code, not 6"; }
  grep -q '연결이 끊겼습니다\.' "$out.lost" || { cat "$out.lost"; fail "conventions: no Korean sentence for the lost line"; }
  grep -qE '끊겼습니다 \(' "$out.lost" && { cat "$out.lost"; fail "conventions: system text inside the Korean sentence"; }
  echo "sender: a lost line in Korean, the system's words after it: $(grep -m1 '끊겼습니다' "$out.lost")"
}
APPDATA_W=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
APPDATA_U=$(winepath -u "$APPDATA_W" 2>/dev/null)
LOCALAPPDATA_U=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
mkdir -p "$APPDATA_U/tqm5150" "$LOCALAPPDATA_U/tqm5150"

echo "== The sender as Windows programs behave"
conventions_checks

echo "== The windows and the sender's console output as a Windows user meets them"
ui_checks

echo "== Silent uninstall"
wine "$APP/uninstall.exe" /S >/dev/null 2>&1 || true
wineserver -w
for _ in $(seq 50); do [ -f "$APP/tqm5150-upgrade.exe" ] || break; sleep 0.2; done
[ -f "$APP/tqm5150-upgrade.exe" ] && fail "the uninstaller left the program behind"
path_has_app && fail "the uninstaller left the program folder on PATH"
echo "uninstalled"

# The registration of .map with the station, through an installer made from the same script with a
# stand-in station (the registry is what is checked, not the programs): a .map nobody has goes to
# the station; a .map of another program stays with it, the station only under "Open with", and
# stays with it after the uninstall.
association_checks() {
  local stage=$WORK/association-stage setup=$WORK/association-setup.exe f
  mkdir -p "$stage"
  for f in tqm5150-upgrade.exe tqm5150-send.exe tqm5150-station.exe README.txt THIRD-PARTY-NOTICES.txt; do
    echo "stand-in" >"$stage/$f"
  done
  cp "$OUT/stage/LICENSE.txt" "$OUT/stage/tqm5150-upgrade.ico" "$stage/"
  makensis -V1 -DVERSION="$VERSION" -DSTAGE="$stage" -DOUTFILE="$setup" -DSTATION "$HERE/installer.nsi" ||
    fail "the installer with a station did not build"
  map_owner() { wine reg query 'HKCR\.map' /ve 2>/dev/null | sed -n 's/.*REG_SZ *//p' | tr -d '\r'; }
  wine "$setup" /S >/dev/null 2>&1; wineserver -w
  [ "$(map_owner)" = TQM5150.MapFile ] || fail ".map nobody had did not go to the station (owner: $(map_owner))"
  wine reg query 'HKCR\TQM5150.MapFile\shell\open\command' /ve 2>/dev/null | grep -q 'tqm5150-station.exe" "%1"' ||
    fail "the station's open command is not registered"
  wine "$APP/uninstall.exe" /S >/dev/null 2>&1; wineserver -w; sleep 1
  [ -z "$(map_owner)" ] || fail "the uninstaller left .map with $(map_owner)"
  wine reg add 'HKLM\Software\Classes\.map' /ve /d Other.MapFile /f >/dev/null 2>&1
  wine "$setup" /S >/dev/null 2>&1; wineserver -w
  [ "$(map_owner)" = Other.MapFile ] || fail "the installer took .map over from another program"
  wine reg query 'HKCR\.map\OpenWithProgids' /v TQM5150.MapFile >/dev/null 2>&1 ||
    fail "the station is not offered under Open with"
  wine "$APP/uninstall.exe" /S >/dev/null 2>&1; wineserver -w; sleep 1
  [ "$(map_owner)" = Other.MapFile ] || fail "the uninstaller changed another program's .map"
  wine reg query 'HKCR\TQM5150.MapFile' >/dev/null 2>&1 && fail "the uninstaller left the station's ProgID"
  echo ".map: to the station when free, left to its owner otherwise, given back on uninstall"
}
echo "== .map and the station"
association_checks

echo "== The manual's Windows pictures"
# Taken again from this build as scripts/make-screenshots.sh --windows takes them (a Wine prefix of
# their own), and compared with the manual's: on Debian 12, where they were taken, pixel for pixel
# but for the installer's pages that name disk space (the programs' size, the disk's free space).
"$ROOT/scripts/make-screenshots.sh" --windows "$WORK/manual-pictures" >"$WORK/manual-pictures.log" 2>&1 ||
  { cat "$WORK/manual-pictures.log"; fail "the manual's Windows pictures could not be taken"; }
"$ROOT/scripts/screenshots/compare.sh" "$ROOT/docs/manual/images/windows" "$WORK/manual-pictures" 12 \
  install-choices install-folder ||
  fail "the manual's Windows pictures are not what this build shows; to take them again:" \
    "scripts/make-screenshots.sh --windows docs/manual/images/windows"
echo "manual: the Windows pictures are what this build shows"

{
  echo "Windows edition $VERSION under $(wine --version)"
  cat "$WORK/console.figures"
  for f in wine16k linux16k; do [ -f "$WORK/$f.figures" ] && cat "$WORK/$f.figures"; done
  echo "installer $(stat -c %s "$SETUP") bytes"
} >"$OUT/wine-report.txt"
echo
echo "PASS: the Windows edition under Wine (figures in build/windows/wine-report.txt,"
echo "      the main window in build/windows/wine-main-window.png)"
