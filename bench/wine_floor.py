#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The Windows programs' cost under Wine beside the floor, in one run.

  python3 bench/wine_floor.py [--windows-build DIR] [--linux-build DIR] [--frames N] [--only NAMES]

Sends one map (16,384 frames unless --frames says otherwise) to a simulated receiver behind COM1,
one program after the other in one run: the floor (bench/winfloor.c: plain Win32, 60 bytes to an
overlapped WriteFile, asleep until the line has carried them), the console (through its windows,
as a user drives it, with xdotool), tqm5150-send and the station, each under Wine; then the
console, the sender and the station of the Linux build. For each: the CPU time per frame of the
program's process and of wineserver, and the program's wake-ups a second (voluntary context
switches of all its threads), over the transfer (from 1 s after the first frame reached the
receiver to 1 s before the last) and over the wait for the receiver before it (the receiver speaks
20 s after the port opened; the last 10 s of that). Every transfer must reach the receiver whole
(every frame valid, the simulator's image equal to the map).

Needs wine, Xvfb, openbox and xdotool; the Windows build from packaging/windows/build.sh (its
build tree: build/windows/build) and a Linux build with the simulator, the console, the sender and
the station (build/dev unless given). Uses a Wine prefix of its own under the work folder.
"""
import argparse
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICKS = os.sysconf("SC_CLK_TCK")
BOOT_DELAY = 20.0  # the receiver's start-up text comes this long after the port opened


def map_of_frames(frames):
    """Intel HEX in records of 16 (the simulator's image layout), segment 1000."""
    def rec(t, a, d):
        b = bytes([len(d), a >> 8 & 255, a & 255, t]) + d
        return ":" + (b + bytes([-sum(b) & 255])).hex().upper()
    lines = [rec(2, 0, bytes.fromhex("1000"))]
    lines += [rec(0, a, bytes((a + i) & 255 for i in range(16))) for a in range(0, frames, 16)]
    lines.append(rec(1, 0, b""))
    return ("\r\n".join(lines) + "\r\n").encode()


def proc_ticks(pid):
    """utime + stime of a process, in clock ticks (0 once it is gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except OSError:
        return 0


def proc_switches(pid):
    """Voluntary context switches of all the threads of a process."""
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def thread_ticks(pid):
    out = {}
    for stat in glob.glob(f"/proc/{pid}/task/*/stat"):
        try:
            with open(stat) as f:
                text = f.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            out[stat.split("/")[4] + " " + name] = int(fields[11]) + int(fields[12])
        except (OSError, ValueError):
            pass
    return out


def server_traffic(path, start, end, tids):
    """A Wine program's traffic with wineserver over a stretch of its log (bytes start..end): the
    requests of its threads (each a round trip, and mostly a voluntary context switch while the
    client waits for the answer), the times a thread that waited in the server (for an event, a
    message, a timeout) was woken, and the requests by thread and name."""
    ids = {}  # wine thread id -> unix thread id
    with open(path, "rb") as f:
        for line in f:
            m = re.match(rb"([0-9a-f]{4}): init_(?:first_)?thread\( (?:unix_pid=\d+, )?unix_tid=(\d+)", line)
            if m and int(m.group(2)) in tids:
                ids[m.group(1)] = int(m.group(2))
        f.seek(start)
        text = f.read(end - start)
    woken = {}
    asked = set()
    requests = {}  # (thread, request) -> how many
    for line in text.splitlines():
        who = line[:4]
        if who not in ids:
            continue
        asked.add(ids[who])
        if line[6:14] == b"*wakeup*":
            woken[ids[who]] = woken.get(ids[who], 0) + 1
        m = re.match(rb"[0-9a-f]{4}: (\w+)\( ", line)
        if m:
            key = (ids[who], m.group(1).decode())
            requests[key] = requests.get(key, 0) + 1
    return sum(requests.values()), sum(woken.values()), requests


class Sampler:
    """Samples a program's and wineserver's CPU time and wake-ups every 0.2 s."""

    def __init__(self, clock0, server_log=None):
        self.clock0 = clock0
        self.pid = None
        self.server = None
        self.server_log = server_log
        self.samples = []  # (t, program ticks, server ticks, program switches)
        self.threads = []  # (t, {thread: ticks})
        self.log_sizes = []  # (t, bytes of wineserver's log)
        self.tids = set()  # every thread the program had
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop:
            if self.pid:
                t = time.monotonic() - self.clock0
                self.samples.append((t, proc_ticks(self.pid), proc_ticks(self.server) if self.server else 0,
                                     proc_switches(self.pid)))
                if len(self.samples) % 5 == 0:
                    self.threads.append((t, thread_ticks(self.pid)))
                    self.tids.update(int(k.split()[0]) for k in self.threads[-1][1])
                if self.server_log:
                    self.log_sizes.append((t, os.path.getsize(self.server_log)))
            time.sleep(0.2)

    def at(self, t, index):
        """A counter at time t, between the samples around it."""
        s = self.samples
        for (ta, *a), (tb, *b) in zip(s, s[1:]):
            if ta <= t <= tb:
                f = (t - ta) / (tb - ta) if tb > ta else 0
                return a[index] + f * (b[index] - a[index])
        raise ValueError(f"no sample around {t:.1f} s")

    def between(self, t0, t1):
        """CPU seconds of the program and of wineserver, and the program's wake-ups, from t0 to t1."""
        return ((self.at(t1, 0) - self.at(t0, 0)) / TICKS, (self.at(t1, 1) - self.at(t0, 1)) / TICKS,
                self.at(t1, 2) - self.at(t0, 2))

    def busiest_threads(self, t0, t1):
        a = min(self.threads, key=lambda x: abs(x[0] - t0))[1]
        b = min(self.threads, key=lambda x: abs(x[0] - t1))[1]
        used = sorted(((v - a.get(k, 0), k) for k, v in b.items()), reverse=True)
        return [(k, d / TICKS) for d, k in used[:5] if d > 0]

    def close(self):
        self.stop = True
        self.thread.join()


class Bench:
    def __init__(self, args):
        self.args = args
        self.win = os.path.abspath(args.windows_build)
        self.linux = os.path.abspath(args.linux_build)
        self.work = tempfile.mkdtemp(prefix="tqm5150-floor-")
        self.procs = []
        self.results = []
        env = dict(os.environ)
        env.update(WINEPREFIX=os.path.join(self.work, "prefix"), WINEARCH="win64", WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", LC_ALL="C.UTF-8",
                   XDG_STATE_HOME=os.path.join(self.work, "state"),
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        self.env = env
        self.com1 = os.path.join(self.work, "com1")
        # With --server-log wineserver logs every request (slower: its CPU figures do not count),
        # and the Wine programs' wake-ups are counted from that log.
        self.server_log = os.path.join(self.work, "server.log") if args.server_log else None

    # --- the set-up ---
    def start(self, cmd, **kw):
        p = subprocess.Popen(cmd, env=kw.pop("env", self.env), stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.procs.append(p)
        return p

    def run(self, cmd, **kw):
        return subprocess.run(cmd, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)

    def setup(self):
        frames = self.args.frames
        self.map = os.path.join(self.work, "big.map")
        with open(self.map, "wb") as f:
            f.write(map_of_frames(frames))
        self.wire = os.path.join(self.work, "big.wire")
        subprocess.run([os.path.join(self.linux, "sender", "tqm5150-send"), "--dry-run", "--wire", self.wire,
                        self.map], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=self.env)
        display = next(n for n in range(140, 200) if not os.path.exists(f"/tmp/.X{n}-lock"))
        self.start(["Xvfb", f":{display}", "-screen", "0", "1600x1400x24", "-nolisten", "tcp"])
        self.env["DISPLAY"] = f":{display}"
        for _ in range(50):
            if self.run(["xdpyinfo"]).returncode == 0:
                break
            time.sleep(0.1)
        self.start(["openbox"])
        self.run(["wineboot", "-i"])
        self.run(["wineserver", "-w"])
        self.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM1", "/t", "REG_SZ", "/d", self.com1,
                  "/f"])
        self.run(["wineserver", "-w"])
        drive_c = os.path.join(self.work, "prefix", "drive_c")
        os.makedirs(os.path.join(drive_c, "maps"), exist_ok=True)
        shutil.copy(self.map, os.path.join(drive_c, "maps", "big.map"))
        shutil.copy(self.wire, os.path.join(drive_c, "maps", "big.wire"))
        # wineserver stays up between the cases (as it does on a desktop): one process to watch.
        if self.server_log:
            self.server_proc = self.start(["wineserver", "-f", "-d1", "-p"], stderr=open(self.server_log, "wb"))
        else:
            self.run(["wineserver", "-p"])
        for _ in range(100):
            self.server = self.our_wineserver()
            if self.server:
                break
            time.sleep(0.1)
        if not self.server:
            raise RuntimeError("no wineserver for this prefix")

    def our_wineserver(self):
        """The wineserver of this prefix (other Wine prefixes may run beside it)."""
        return self.pgrep("wineserver")

    def pgrep(self, pattern):
        """The oldest process of this prefix whose command line matches."""
        out = subprocess.run(["pgrep", "-f", pattern], stdout=subprocess.PIPE, text=True).stdout.split()
        for pid in out:
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if b"WINEPREFIX=" + self.env["WINEPREFIX"].encode() + b"\0" in f.read():
                        return int(pid)
            except OSError:
                pass
        return None

    def window(self, name, limit=30):
        for _ in range(int(limit * 5)):
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
            if out:
                return out[-1]
            time.sleep(0.2)
        raise RuntimeError(f"no window {name!r}")

    def press(self, wid, *keys):
        self.run(["xdotool", "windowactivate", "--sync", wid])
        time.sleep(0.3)
        self.run(["xdotool", "key", "--delay", "80", *keys])

    # --- one case ---
    @staticmethod
    def reap(proc, limit=10.0):
        """Lets a program that was asked to close end by itself, else ends it."""
        try:
            proc.wait(timeout=limit)
        except subprocess.TimeoutExpired:
            proc.kill()

    def case(self, name, wine, launch, done, finish=None):
        """Starts the simulator and the program, samples until done() is true, then checks and
        measures. launch() returns the process to watch (its pid, or a pattern to find it by)."""
        for p in (self.com1,):
            if os.path.lexists(p):
                os.unlink(p)
        report = os.path.join(self.work, f"{name}.json")
        image = os.path.join(self.work, f"{name}.hex")
        clock0 = time.monotonic()
        sim = self.start([os.path.join(self.linux, "sim", "tqm5150-sim"), "--link", self.com1, "--boot-delay",
                          str(BOOT_DELAY), "--report", report, "--image", image])
        for _ in range(100):
            if os.path.lexists(self.com1):
                break
            time.sleep(0.05)
        sampler = Sampler(clock0, self.server_log if wine else None)
        try:
            target = launch()
            pid = target if isinstance(target, int) else None
            for _ in range(100):
                if pid:
                    break
                pid = self.pgrep(target)
                time.sleep(0.05)
            if not pid:
                raise RuntimeError(f"{name}: no process {target!r}")
            sampler.server = self.server if wine else None
            sampler.pid = pid
            if os.environ.get("TQM_FLOOR_PERF"):
                # For finding the next cut: where the program's time goes, by module, well inside the
                # transfer (perf cannot name the Windows code's functions: the exe's map does).
                subprocess.Popen(["sh", "-c", f"sleep {os.environ['TQM_FLOOR_PERF']}; perf record -q -F 2000 -p {pid} "
                                  f"-o '{self.work}/{name}.perf' -- sleep 10"], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + BOOT_DELAY + 8 + self.args.frames * 6 / 1920 + 60
            while not done() and time.monotonic() < deadline:
                time.sleep(0.2)
            if not done():
                raise RuntimeError(f"{name}: did not finish")
            time.sleep(0.5)
        finally:
            sampler.close()
            if finish:
                finish()
            sim.send_signal(signal.SIGINT)
            sim.wait()
        r = json.load(open(report))
        d = r["downloads"][-1]
        with open(image, "rb") as a, open(self.map, "rb") as b:
            whole = a.read() == b.read()
        if r["bad_frames"] or not whole or d["frames"] < self.args.frames:
            raise RuntimeError(f"{name}: the receiver did not get the map whole: {d}")
        t0 = d["first_frame_byte_s"] + 1
        t1 = d["first_frame_byte_s"] + d["duration_s"] - 1
        cpu, server, switches = sampler.between(t0, t1)
        frames = (t1 - t0) * d["bytes"] / d["duration_s"] / 6
        # The last 10 s before the receiver speaks: the program has long settled after its start.
        w0, w1 = r["power_on_s"] - 11, r["power_on_s"] - 1
        idle_cpu, idle_server, idle_switches = sampler.between(w0, w1)
        wakes = idle_wakes = None
        if sampler.server_log:
            def wakes_between(a, b, label):
                at = lambda t: int(min(sampler.log_sizes, key=lambda x: abs(x[0] - t))[1])
                trips, woken, requests = server_traffic(self.server_log, at(a), at(b), sampler.tids)
                # Where the server's round trips go, a second, by thread: for finding the next cut.
                with open(os.path.join(self.work, f"{name} {label}.requests.txt"), "w") as f:
                    for (tid, request), n in sorted(requests.items(), key=lambda x: -x[1]):
                        f.write(f"{tid} {request} {n / (b - a):.1f}\n")
                return (trips / (b - a), woken / (b - a))
            wakes = wakes_between(t0, t1, "transfer")
            idle_wakes = wakes_between(w0, w1, "waiting")
        result = dict(name=name, wine=wine, frames=frames, seconds=t1 - t0, cpu_us=cpu / frames * 1e6, wakes=wakes,
                      server_us=server / frames * 1e6, wakeups=switches / (t1 - t0),
                      utilisation=d["utilisation"], idle_core=idle_cpu / (w1 - w0),
                      idle_server_core=idle_server / (w1 - w0), idle_wakeups=idle_switches / (w1 - w0),
                      idle_wakes=idle_wakes,
                      threads=sampler.busiest_threads(t0, t1))
        self.results.append(result)
        print(self.describe(result), flush=True)
        return result

    @staticmethod
    def describe(r):
        total = r["cpu_us"] + r["server_us"]
        threads = ", ".join(f"{k} {v / r['frames'] * 1e6:.1f}" for k, v in r["threads"])
        server = lambda v: f" (server: {v[0]:.0f} round trips/s, {v[1]:.0f} woken)" if v else ""
        wakes, idle = server(r.get("wakes")), server(r.get("idle_wakes"))
        return (f"{r['name']}: {r['cpu_us']:.1f} + {r['server_us']:.1f} = {total:.1f} us per frame, "
                f"{r['wakeups']:.0f} wake-ups/s{wakes}; waiting: {r['idle_core'] * 100:.2f} % + "
                f"{r['idle_server_core'] * 100:.2f} % of a core, {r['idle_wakeups']:.1f} wake-ups/s{idle}; "
                f"utilisation {r['utilisation']:.4f}; threads (us per frame): {threads}")

    def floor(self):
        exe = os.path.join(self.win, "bench", "winfloor.exe")
        proc = None

        def launch():
            nonlocal proc
            proc = self.start(["wine", exe, "COM1", r"C:\maps\big.wire", str(int(BOOT_DELAY * 1000 + 1000))])
            return r"winfloor\.exe"
        self.case("floor (Wine)", True, launch, lambda: proc.poll() is not None)

    def sender(self, wine):
        proc = None

        def launch():
            nonlocal proc
            if wine:
                proc = self.start(["wine", os.path.join(self.win, "sender", "tqm5150-send.exe"), "--port", "COM1",
                                   "--wait", "60", r"C:\maps\big.map"], stdin=subprocess.DEVNULL)
                return r"tqm5150-send\.exe"
            env = dict(self.env, TQM5150_COM1=self.com1)
            proc = self.start([os.path.join(self.linux, "sender", "tqm5150-send"), "--port", "COM1", "--wait",
                               "60", self.map], env=env, stdin=subprocess.DEVNULL)
            return proc.pid
        self.case("sender (Wine)" if wine else "sender (Linux)", wine, launch, lambda: proc.poll() is not None)

    def history_lines(self):
        """Records in the histories of both editions (the prefix's drive C: and the Linux state folder)."""
        paths = glob.glob(os.path.join(self.work, "prefix", "drive_c", "users", "*", "AppData", "Local", "tqm5150",
                                       "history.jsonl"))
        paths += glob.glob(os.path.join(self.work, "state", "**", "history.jsonl"), recursive=True)
        return sum(sum(1 for _ in open(p)) for p in paths)

    def station(self, wine):
        proc = None
        before = self.history_lines()

        def launch():
            nonlocal proc
            if wine:
                proc = self.start(["wine", os.path.join(self.win, "station", "tqm5150-station.exe"), "--port",
                                   "COM1", "--start", r"C:\maps\big.map"])
                return r"tqm5150-station\.exe"
            env = dict(self.env, TQM5150_COM1=self.com1, QT_QPA_PLATFORM="xcb")
            proc = self.start([os.path.join(self.linux, "station", "tqm5150-station"), "--port", "COM1", "--start",
                               self.map], env=env)
            return proc.pid

        def finish():
            # Between receivers the window closes without a question.
            try:
                self.press(self.window("TQM5150 업그레이드 스테이션", 5), "alt+F4")
            except RuntimeError:
                pass
            self.reap(proc)
        self.case("station (Wine)" if wine else "station (Linux)", wine, launch,
                  lambda: self.history_lines() > before, finish)

    def console(self, wine):
        proc = None
        state = {"done": False}

        def launch():
            nonlocal proc
            if wine:
                proc = self.start(["wine", os.path.join(self.win, "console", "tqm5150-upgrade.exe")])
                pattern = r"tqm5150-upgrade\.exe"
                path = r"C:\maps\big.map"
            else:
                env = dict(self.env, TQM5150_COM1=self.com1, QT_QPA_PLATFORM="xcb")
                proc = self.start([os.path.join(self.linux, "console", "tqm5150-upgrade")], env=env)
                pattern = proc.pid
                path = self.map
            threading.Thread(target=drive, args=(path,), daemon=True).start()
            return pattern

        def drive(path):
            main = self.window(r"TQM5150 \*$", 60)
            time.sleep(1)
            self.press(main, "alt+s")
            self.press(self.window("통신포트설정"), "alt+e")
            self.press(self.window("포트설정완료"), "Return")
            # The receiver speaks BOOT_DELAY after the port opened; then the map.
            time.sleep(BOOT_DELAY + 1.5)
            self.press(main, "alt+f")
            time.sleep(0.5)
            self.run(["xdotool", "key", "o"])
            dialog = self.window("열기|Open")
            time.sleep(0.5)
            self.press(dialog, "ctrl+a")
            self.run(["xdotool", "type", "--delay", "30", path])
            self.run(["xdotool", "key", "Return"])
            self.press(self.window("파일전송"), "Return")
            box = self.window("전송완료|전송오류", BOOT_DELAY + 8 + self.args.frames * 6 / 1920 + 60)
            state["done"] = True
            state["box"] = box

        def finish():
            if "box" in state:
                self.press(state["box"], "Return")
                self.press(self.window(r"TQM5150 \*$"), "alt+x")
                try:
                    self.press(self.window("프로그램 종료", 10), "Return")
                except RuntimeError:
                    pass
            self.reap(proc)
        self.case("console (Wine)" if wine else "console (Linux)", wine, launch, lambda: state["done"], finish)

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)
        for p in self.procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        if not self.args.keep:
            shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--windows-build", default=os.path.join(ROOT, "build", "windows", "build"))
    parser.add_argument("--linux-build", default=os.path.join(ROOT, "build", "dev"))
    parser.add_argument("--frames", type=int, default=16384)
    parser.add_argument("--only", default="floor,console,sender,station,linux",
                        help="which cases, comma-separated (floor, console, sender, station, linux)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--server-log", action="store_true",
                        help="wineserver logs every request; the Wine programs' wake-ups from waits are "
                             "counted from it (its CPU time is then no figure)")
    parser.add_argument("--rounds", type=int, default=1,
                        help="run every case this many times, one after the other in turns; each "
                             "program's row is its round of least CPU (a shared machine's load moves "
                             "single runs by a fifth)")
    args = parser.parse_args()
    only = args.only.split(",")
    bench = Bench(args)
    try:
        bench.setup()
        for _ in range(args.rounds):
            if "floor" in only:
                bench.floor()
            for case in ("console", "sender", "station"):
                if case in only:
                    getattr(bench, case)(True)
            if "linux" in only:
                for case in ("console", "sender", "station"):
                    if case in only:
                        getattr(bench, case)(False)
    finally:
        bench.close()
    total = lambda r: r["cpu_us"] + r["server_us"]
    best = {}
    for r in bench.results:
        if r["name"] not in best or total(r) < total(best[r["name"]]):
            best[r["name"]] = r
    floor = best.get("floor (Wine)")
    print()
    if args.rounds > 1:
        print("Every round, CPU per frame (program + wineserver):")
        for name in best:
            print(f"  {name}: " + ", ".join(f"{total(r):.1f}" for r in bench.results if r["name"] == name) + " us")
        print()
    # Wake-ups: voluntary context switches of all the program's threads (under Wine each round trip to
    # the server is one); with --server-log the round trips a second and the wakes in the server.
    print("| program | CPU per frame: program + wineserver = total | of the floor | voluntary switches a "
          "second (server round trips, woken in the server) | waiting for the receiver: % of a core "
          "(program + wineserver), voluntary switches a second (round trips, woken) |")
    print("|---|---|---|---|---|")
    woken = lambda v: f" ({v[0]:.0f}, {v[1]:.0f})" if v else ""
    for r in best.values():
        ratio = f"{total(r) / total(floor):.2f}x" if floor and r["wine"] else "–"
        print(f"| {r['name']} | {r['cpu_us']:.1f} + {r['server_us']:.1f} = {total(r):.1f} µs | {ratio} | "
              f"{r['wakeups']:.0f}{woken(r.get('wakes'))} | {r['idle_core'] * 100:.2f} + "
              f"{r['idle_server_core'] * 100:.2f} %, {r['idle_wakeups']:.1f}{woken(r.get('idle_wakes'))} |")

if __name__ == "__main__":
    sys.exit(main())
