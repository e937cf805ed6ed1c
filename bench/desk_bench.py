#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The service desk's figures for tqm5150-send, measured against simulated receivers.

  python3 bench/desk_bench.py BUILD_DIR [--frames N] [--units N]

1. Four ports at once beside one port alone, in one run: every byte right at every receiver, the
   line rate after the port's 512-character lead at each receiver, and the sender's CPU time per
   frame (per port thread, and the whole process divided by its ports) against the single port.
2. Fifty units in a row on one port in one process: open file descriptors and resident memory of
   the sender after the first unit and after the last.

Standard library only; Linux (/proc and the simulator's pseudo-terminals).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

LINE_BYTES_PER_SECOND = 1920.0
LEAD = 512  # the port's transmit buffer: those bytes reach the receiver at once
TICKS = os.sysconf("SC_CLK_TCK")


def map_of_frames(frames):
    """Intel HEX, records of 16 data bytes in segment 1000, end record; byte i is i & FF."""
    def record(rtype, address, data):
        body = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
        return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + "\r\n"
    out = record(2, 0, bytes([0x10, 0x00]))
    for start in range(0, frames, 16):
        out += record(0, start, bytes(i & 0xFF for i in range(start, min(frames, start + 16))))
    return (out + record(1, 0, b"")).encode()


class Sim:
    def __init__(self, build, workdir, name, extra=()):
        self.link = os.path.join(workdir, name)
        self.report = self.link + ".json"
        self.image = self.link + ".hex"
        self.proc = subprocess.Popen(
            [os.path.join(build, "sim", "tqm5150-sim"), "--link", self.link, "--boot-delay", "0.2",
             "--report", self.report, "--image", self.image, *extra],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.lexists(self.link):
                break
            time.sleep(0.02)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        with open(self.report) as f:
            return json.load(f)


def thread_cpu(pid, seen):
    """CPU seconds of each thread of `pid` by thread name, the highest seen so far kept per thread."""
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            seen[tid] = (name, (int(fields[11]) + int(fields[12])) / TICKS)
    except (FileNotFoundError, ProcessLookupError, ValueError):
        pass


def run_sender(build, args, env):
    """Runs the sender; returns (exit code, stderr, stdout, process CPU s, CPU s by thread name)."""
    proc = subprocess.Popen([os.path.join(build, "sender", "tqm5150-send"), *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seen = {}
    out = {}

    def drain(stream, key):
        out[key] = stream.read()
    readers = [threading.Thread(target=drain, args=(proc.stdout, "out")),
               threading.Thread(target=drain, args=(proc.stderr, "err"))]
    for r in readers:
        r.start()
    while proc.poll() is None:
        thread_cpu(proc.pid, seen)
        time.sleep(0.1)
    status = proc.returncode
    for r in readers:
        r.join()
    by_name = {}
    for name, cpu in seen.values():
        by_name[name] = by_name.get(name, 0.0) + cpu
    return status, out["err"].decode(), out["out"].decode(), by_name


def children_cpu():
    t = os.times()
    return t.children_user + t.children_system


def ports_figure(build, workdir, frames, env):
    path = os.path.join(workdir, "bench.map")
    data = map_of_frames(frames)
    with open(path, "wb") as f:
        f.write(data)
    common = ["--start-delay-ms", "500", "--wait", "30", "--json", path]
    results = {}
    for label, count in (("1 port", 1), ("4 ports", 4)):
        sims = [Sim(build, workdir, f"p{count}{i}") for i in range(count)]
        ports = ",".join(s.link for s in sims)
        before = children_cpu()
        status, err, out, threads = run_sender(build, ["--port", ports, *common], env)
        cpu = children_cpu() - before
        reports = [s.stop() for s in sims]
        rows = []
        for s, r in zip(sims, reports):
            with open(s.image, "rb") as f:
                right = f.read() == data and r["bad_frames"] == 0 and r["frames"] == frames
            d = r["downloads"][-1]
            after_lead = (d["bytes"] - LEAD) / d["duration_s"] / LINE_BYTES_PER_SECOND
            port_cpu = threads.get(os.path.basename(s.link)[:15]) if count > 1 else None
            rows.append((s.link, right, after_lead, port_cpu, d["max_gap_ms"]))
        results[label] = (status, cpu, rows, threads)
        print(f"{label}: exit {status}, process CPU {cpu:.3f} s for {count} x {frames} frames "
              f"= {cpu / count / frames * 1e6:.1f} us per frame and port")
        for link, right, after_lead, port_cpu, gap in rows:
            extra = f", port thread {port_cpu / frames * 1e6:.1f} us per frame" if port_cpu else ""
            print(f"  {os.path.basename(link)}: bytes {'right' if right else 'WRONG'}, "
                  f"line rate after the lead {after_lead:.4f} (longest pause {gap:.0f} ms){extra}")
    single = results["1 port"][1] / frames
    four = results["4 ports"][1] / 4 / frames
    print(f"CPU per frame and port: 4 ports {four * 1e6:.1f} us against 1 port {single * 1e6:.1f} us "
          f"= {four / single:.2f}x")
    return results


def units_figure(build, workdir, units, env):
    path = os.path.join(workdir, "unit.map")
    with open(path, "wb") as f:
        f.write(map_of_frames(64))
    # One unit more than measured: after unit 1 and after unit N the port is in the same state,
    # open and waiting for a quiet line before the next.
    sim = Sim(build, workdir, "units", ["--receivers", str(units + 1), "--between", "1.5"])
    proc = subprocess.Popen([os.path.join(build, "sender", "tqm5150-send"), "--port", sim.link, "--repeat",
                             str(units + 1), "--quiet", "1", "--start-delay-ms", "200", path], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    samples = {}
    quiet = re.compile(r"(\d+)대째 수신기를 기다립니다")
    for line in proc.stderr:
        m = quiet.search(line)
        if m:
            n = int(m.group(1)) - 1
            fds = len(os.listdir(f"/proc/{proc.pid}/fd"))
            with open(f"/proc/{proc.pid}/status") as f:
                rss = int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
            samples[n] = (fds, rss)
    proc.wait()
    report = sim.stop()
    ok = sum(1 for r in report.get("receivers", []) if r["frames"] == 64 and r["bad_frames"] == 0)
    first, last = samples.get(1), samples.get(units)
    print(f"{units} units in a row (and one more): exit {proc.returncode}, {ok} of {units + 1} receivers with "
          "every frame right")
    if first and last:
        print(f"  after unit 1: {first[0]} fds, {first[1]} KiB resident; after unit {units}: {last[0]} fds, "
              f"{last[1]} KiB resident ({(last[1] - first[1]) / first[1] * 100:+.1f} %)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--frames", type=int, default=8192)
    parser.add_argument("--units", type=int, default=50)
    parser.add_argument("--only", choices=("ports", "units"))
    a = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="deskb") as workdir:
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(workdir, "state"))
        print(f"machine: {os.cpu_count()} cores, load {os.getloadavg()[0]:.2f}")
        if a.only in (None, "ports"):
            ports_figure(a.build, workdir, a.frames, env)
        if a.only in (None, "units"):
            units_figure(a.build, workdir, a.units, env)
    return 0


if __name__ == "__main__":
    sys.exit(main())
