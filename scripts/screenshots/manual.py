#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Takes the pictures of the user manual from the running programs of a build, one a window.

Runs inside a virtual X server (see ../make-screenshots.sh --manual). The console goes through a
whole day as a user meets it: the main window, the menu, the hint, an open request refused, the
port set up, the receiver (the simulator) switched on, the question, the transfer, the success, a
second upgrade in the same run that fails, the exit question, the guidance windows, the version
window, and last a port that does not open (the receiver unplugged). Each picture is the window with its frame, together with
the window behind it where that helps.
    manual.py CONSOLE SIMULATOR MAP OUTDIR
(The station's pictures are taken by station.py, on screens of a desk's sizes.)
Writes OUTDIR/*.png and prints their names.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture import DESKTOP, frame_geometry, key, run  # noqa: E402

MARGIN = 6


class Session:
    def __init__(self, pid, outdir, workdir):
        self.pid = pid
        self.outdir = outdir
        self.workdir = workdir
        self.seen = set()
        self.made = []

    def visible(self):
        out = run("xdotool", "search", "--onlyvisible", "--pid", str(self.pid), check=False)
        return [w for w in out.split() if frame_geometry(w)[2] > 50]

    def new_window(self, timeout=30.0):
        """The next window of the program that was not seen before."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for wid in self.visible():
                if wid not in self.seen:
                    self.seen.add(wid)
                    time.sleep(0.6)  # drawn and settled
                    return wid
            time.sleep(0.1)
        self.fail("no new window of the program appeared")

    def fail(self, why):
        self.shoot_screen("failed")
        sys.exit(f"manual screenshots: {why} (after {', '.join(self.made) or 'nothing'})")

    def shoot_screen(self, name):
        raw = os.path.join(self.workdir, f"{name}-screen.png")
        run("import", "-window", "root", raw, check=False)

    def shoot(self, name, *wids):
        """The windows with their frames; several with a margin of the desktop around them, one alone
        exactly (what a margin would show of the windows behind it is no part of it)."""
        rects = [frame_geometry(w) for w in wids]
        margin = MARGIN if len(rects) > 1 else 0
        left = max(0, min(r[0] for r in rects) - margin)
        top = max(0, min(r[1] for r in rects) - margin)
        right = max(r[0] + r[2] for r in rects) + margin
        bottom = max(r[1] + r[3] for r in rects) + margin
        raw = os.path.join(self.workdir, "screen.png")
        run("import", "-window", "root", raw)
        out = os.path.join(self.outdir, name + ".png")
        run("convert", raw, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", "-strip", out)
        self.made.append(name)
        print(f"{name}.png {right - left}x{bottom - top}")


def press(wid, *keys):
    key(wid, *keys)
    time.sleep(0.3)


def click(wid, x, y):
    """A click at a point of the window's client area (pixels)."""
    run("xdotool", "windowactivate", "--sync", wid, check=False)
    run("xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1", check=False)
    time.sleep(0.3)


def place(wid, x, y):
    run("xdotool", "windowmove", "--sync", wid, str(x), str(y), check=False)
    run("xdotool", "windowactivate", "--sync", wid, check=False)
    time.sleep(0.4)


def main():
    console, simulator, map_file, outdir = sys.argv[1:5]
    os.makedirs(outdir, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="tqm5150-manual-")
    # The file dialog opens in the program's working folder and shows its path: a short one.
    maps = os.path.join(tempfile.gettempdir(), "tqm5150-maps")
    shutil.rmtree(maps, ignore_errors=True)
    os.mkdir(maps)
    shutil.copy(map_file, os.path.join(maps, "tqm5150.map"))
    # The dialog's detail view shows the file's time: one fixed time, the same picture every run.
    fixed = time.mktime((2026, 3, 2, 9, 30, 0, 0, 0, -1))
    os.utime(os.path.join(maps, "tqm5150.map"), (fixed, fixed))

    background = os.path.join(workdir, "desktop.png")
    run("convert", "-size", "8x8", f"xc:{DESKTOP}", background)
    subprocess.run(["display", "-window", "root", background], check=False)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)

    # COM1 leads nowhere until the simulated receiver is "plugged in"; the history and settings go
    # to the work folder, never the user's. The file dialog names the home folder: always "user".
    com1 = os.path.join(workdir, "com1")
    home = os.path.join(workdir, "user")
    os.mkdir(home)
    env = dict(os.environ, TQM5150_COM1=com1, HOME=home, XDG_STATE_HOME=os.path.join(workdir, "state"),
               XDG_CONFIG_HOME=os.path.join(workdir, "config"))
    # The file dialog starts in the folder of the map chosen last: here the maps folder, as if the
    # user had opened a map from it before.
    os.makedirs(os.path.join(workdir, "config", "tqm5150"), exist_ok=True)
    with open(os.path.join(workdir, "config", "tqm5150", "console.ini"), "w", encoding="utf-8") as ini:
        ini.write("[open]\nfolder=%s\n" % maps)
    app = subprocess.Popen([console], cwd=maps, env=env)
    sim = None
    try:
        s = Session(app.pid, outdir, workdir)
        main_window = s.new_window()  # centred on the screen, as the progress window will be
        mx, my, mw, mh = frame_geometry(main_window)
        time.sleep(1.0)  # the status row's first refresh
        s.shoot("main", main_window)

        # The File menu, open: the main window's area holds it.
        press(main_window, "alt+f")
        time.sleep(0.5)
        s.shoot("menu-file", main_window)
        run("xdotool", "key", "Escape")
        time.sleep(0.3)
        for wid in s.visible():  # the menu's popup, gone again
            s.seen.add(wid)

        # The hint of "설치 준비(&R)".
        press(main_window, "alt+r")
        hint = s.new_window()
        s.shoot("hint", main_window, hint)
        press(hint, "Return")

        # An open request before the receiver has said anything.
        press(main_window, "alt+f")
        run("xdotool", "key", "--clearmodifiers", "o")
        refused = s.new_window()
        s.shoot("open-refused", main_window, refused)
        press(refused, "Return")

        # The receiver plugged in (the simulator on COM1), the port set up: COM1 opens.
        sim = subprocess.Popen([simulator, "--link", com1, "--boot-delay", "3"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.islink(com1):
                break
            time.sleep(0.1)
        press(main_window, "alt+s")
        port_window = s.new_window()
        place(port_window, mx + mw // 2 - 20, my + 60)
        time.sleep(0.8)
        s.shoot("port", main_window, port_window)
        press(port_window, "alt+e")
        port_done = s.new_window()
        s.shoot("port-done", main_window, port_done)
        press(port_done, "Return")
        time.sleep(3.5)  # the receiver powers on and says its start-up text

        def upgrade(prefix):
            # (The manual shows Windows' file dialog, taken under Wine.)
            press(main_window, "alt+f")
            run("xdotool", "key", "--clearmodifiers", "o")
            dialog = s.new_window()
            run("xdotool", "key", "--clearmodifiers", "shift+Tab", "space")
            time.sleep(0.5)
            press(dialog, "Return")
            question = s.new_window()
            if prefix == "first":
                s.shoot("question", main_window, question)
            press(question, "Return")
            progress = s.new_window(timeout=20.0)
            time.sleep(4.0)
            if prefix == "first":
                s.shoot("progress", main_window, progress)
            s.seen.add(progress)
            verdict = s.new_window(timeout=60.0)
            s.shoot("success" if prefix == "first" else "failure", main_window, verdict)
            press(verdict, "Return")

        upgrade("first")
        # The same receiver again without starting the program anew: the count goes on from the
        # first upgrade's, so the verdict is a failure.
        upgrade("second")

        # The exit question, answered No.
        press(main_window, "alt+x")
        leave = s.new_window()
        s.shoot("exit", main_window, leave)
        press(leave, "Escape")

        # The guidance windows.
        press(main_window, "alt+i")
        menu = s.new_window()
        place(menu, 60, 40)
        s.shoot("guide-menu", menu)
        press(menu, "alt+h")
        hardware = s.new_window()
        place(hardware, 60, 40)
        s.shoot("guide-hardware", hardware)
        press(hardware, "alt+e")
        menu = s.new_window()
        press(menu, "alt+s")
        software = s.new_window()
        place(software, 60, 40)
        s.shoot("guide-software", software)
        # The picture buttons have no access key: a click on the middle of each (the frame at 8, 8;
        # the buttons 121 x 17 pixels at 176, 96 and 176, 176 in it).
        click(software, 8 + 176 + 60, 8 + 96 + 8)
        port_picture = s.new_window()
        place(port_picture, 120, 80)
        s.shoot("guide-port", port_picture)
        press(port_picture, "alt+e")
        time.sleep(0.5)
        click(software, 8 + 176 + 60, 8 + 176 + 8)
        file_picture = s.new_window()
        place(file_picture, 120, 80)
        s.shoot("guide-file", file_picture)
        press(file_picture, "alt+e")
        # The guidance windows closed again (the software window goes back to the menu, whose OK
        # closes it): the pictures after them show nothing of them.
        time.sleep(0.5)
        press(software, "alt+e")
        menu = s.new_window()
        press(menu, "alt+e")

        # The version window.
        press(main_window, "alt+v")
        version = s.new_window()
        place(version, mx + mw // 2, my + 80)
        s.shoot("version", version)
        press(version, "Return")

        # The receiver unplugged (its link gone), the port window again: COM1 does not open. Last, so
        # that the log line naming the cause (with this run's own path) shows in no other picture.
        sim.send_signal(signal.SIGINT)
        sim.wait(10)
        sim = None
        time.sleep(1.5)  # the status row's refresh notices the port gone
        press(main_window, "alt+s")
        port_error = s.new_window()
        s.shoot("port-error", main_window, port_error)
        press(port_error, "Return")
        app.send_signal(signal.SIGKILL)
        app.wait()
    finally:
        app.send_signal(signal.SIGKILL)
        app.wait()
        if sim is not None:
            sim.send_signal(signal.SIGINT)
            try:
                sim.wait(10)
            except subprocess.TimeoutExpired:
                sim.kill()
        wm.terminate()
        shutil.rmtree(workdir, ignore_errors=True)
        shutil.rmtree(maps, ignore_errors=True)


if __name__ == "__main__":
    main()
