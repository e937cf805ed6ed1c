#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Takes the manual's pictures of the station from the running program, on one screen size.

Runs inside a virtual X server with that screen (see ../make-screenshots.sh --manual). Four
simulated receivers stand behind COM1..COM4, as on a desk's shelf, and the station is started as a
desk's shortcut starts it (--port COM1 ... --start MAP). The picture is taken when the four tiles
show the four things a desk sees at once: a success waiting for the next receiver (COM1), a
transfer under way (COM2), a failure with its reason (COM3) and a port waiting for its first
receiver (COM4).
    station.py STATION SIMULATOR MAP OUTDIR SUFFIX [--start-page] [--history]
Writes OUTDIR/station-SUFFIX.png; with --start-page also station-start.png (the window as a
newcomer first meets it), with --history station-history.png (the history page after the run).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture import DESKTOP, frame_geometry, key, run  # noqa: E402


def shoot(wid, out, workdir):
    """The window with its frame, nothing around it."""
    left, top, width, height = frame_geometry(wid)
    left, top = max(0, left), max(0, top)
    raw = os.path.join(workdir, "screen.png")
    run("import", "-window", "root", raw)
    run("convert", raw, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-strip", out)
    print(f"{os.path.basename(out)} {width}x{height}")


def windows_of(pid):
    out = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
    return [w for w in out.split() if frame_geometry(w)[2] > 50]


def wait_window(pid, seen, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for wid in windows_of(pid):
            if wid not in seen:
                seen.add(wid)
                time.sleep(0.8)
                return wid
        time.sleep(0.1)
    sys.exit("station screenshots: no new window of the station appeared")


def start_sim(simulator, link, *extra):
    sim = subprocess.Popen([simulator, "--link", link, *extra], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.islink(link):
            break
        time.sleep(0.1)
    return sim


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("station")
    parser.add_argument("simulator")
    parser.add_argument("map_file")
    parser.add_argument("outdir")
    parser.add_argument("suffix")
    parser.add_argument("--start-page", action="store_true")
    parser.add_argument("--history", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)

    workdir = tempfile.mkdtemp(prefix="tqm5150-station-shots-")
    maps = os.path.join(workdir, "maps")
    os.mkdir(maps)
    map_path = os.path.join(maps, "tqm5150.map")
    shutil.copy(args.map_file, map_path)
    home = os.path.join(workdir, "user")
    os.mkdir(home)
    links = [os.path.join(workdir, f"com{n}") for n in range(1, 5)]
    env = dict(os.environ, HOME=home, XDG_STATE_HOME=os.path.join(workdir, "state"),
               XDG_CONFIG_HOME=os.path.join(workdir, "config"))
    for n, link in enumerate(links, 1):
        env[f"TQM5150_COM{n}"] = link

    background = os.path.join(workdir, "desktop.png")
    run("convert", "-size", "8x8", f"xc:{DESKTOP}", background)
    subprocess.run(["display", "-window", "root", background], check=False)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)

    sims = []
    procs = []
    try:
        if args.start_page:
            # As a newcomer meets it: nothing chosen yet, the three steps in the tiles' place.
            first = subprocess.Popen([args.station], env=env)
            procs.append(first)
            shoot(wait_window(first.pid, set()), os.path.join(args.outdir, "station-start.png"), workdir)
            first.send_signal(signal.SIGKILL)
            first.wait()
            shutil.rmtree(os.path.join(workdir, "config"), ignore_errors=True)

        # COM1: a receiver that takes the map, the next one not yet there. COM2: switched on later,
        # still sending when the picture is taken. COM3: a receiver whose answer is 80 characters.
        # COM4: nothing switched on yet.
        sims.append(start_sim(args.simulator, links[0], "--boot-delay", "0.5", "--receivers", "2",
                              "--between", "600"))
        sims.append(start_sim(args.simulator, links[1], "--boot-delay", "12"))
        sims.append(start_sim(args.simulator, links[2], "--boot-delay", "1", "--receivers", "2",
                              "--between", "600", "--fail", "1"))
        sims.append(start_sim(args.simulator, links[3], "--boot-delay", "600"))
        station = subprocess.Popen([args.station, "--port", "COM1", "--port", "COM2", "--port", "COM3",
                                    "--port", "COM4", "--start", map_path], env=env)
        procs.append(station)
        seen = set()
        window = wait_window(station.pid, seen)
        # The sample map takes 13 s on the line after the 8 s start delay: COM1 and COM3 are judged
        # after about 23 s and quiet 3 s later; COM2 starts its frames at about 17 s.
        time.sleep(28.5)
        shoot(window, os.path.join(args.outdir, f"station-{args.suffix}.png"), workdir)

        if args.history:
            time.sleep(2)
            key(window, "alt+h")
            time.sleep(1.5)
            shoot(window, os.path.join(args.outdir, "station-history.png"), workdir)
    finally:
        for p in procs:
            p.send_signal(signal.SIGKILL)
            p.wait()
        for sim in sims:
            sim.send_signal(signal.SIGINT)
            try:
                sim.wait(10)
            except subprocess.TimeoutExpired:
                sim.kill()
        wm.terminate()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
