#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Takes the user manual's Windows pictures from the Windows build, run under Wine, one a window:
where Windows shows something else than Linux.

    windows.py SETUP SIMULATOR MAP OUTDIR

Runs inside a virtual X server (see ../make-screenshots.sh --windows) with a window manager, in a
fresh Wine prefix of its own with a Korean locale (code page 949, Wine's own windows in Korean), as
a Korean Windows shows them (the frames are the window manager's, as in the Linux pictures). Takes:
  install-licence, install-choices, install-folder, install-finish   the installer's pages, as it
      installs (SETUP, the -setup.exe of packaging/windows/build.sh);
  file-dialog   the console's file dialog, Windows' own, in the Downloads folder with one map;
  station       the station with COM1 started on a simulated receiver not yet switched on.
COM1 leads to the simulator's pseudo-terminal (HKLM\\Software\\Wine\\Ports). Writes OUTDIR/*.png
and prints their names.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from capture import DESKTOP, frame_geometry, run  # noqa: E402

# Wine's stand-ins for the faces Windows has: the host's Nanum fonts (fonts-nanum).
FONT_STAND_INS = {"Malgun Gothic": "NanumGothic", "Gulim": "NanumGothic", "굴림": "NanumGothic",
                  "GulimChe": "NanumGothicCoding", "굴림체": "NanumGothicCoding", "Dotum": "NanumGothic",
                  "돋움": "NanumGothic", "Tahoma": "NanumGothic"}
# One fixed time for the map file, which the dialog's detail view shows.
MAP_TIME = (2026, 3, 2, 9, 30, 0, 0, 0, -1)


class Wine:
    def __init__(self, work):
        self.work = work
        locales = os.path.join(work, "locale")
        os.makedirs(locales)
        # A Korean locale of this run's own (no system change): Wine takes its code pages from it.
        subprocess.run(["localedef", "-i", "ko_KR", "-f", "UTF-8", os.path.join(locales, "ko_KR.UTF-8")],
                       check=True, capture_output=True)
        self.env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEARCH="win64",
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                        LOCPATH=locales, LC_ALL="ko_KR.UTF-8", USER="user", LOGNAME="user")
        self.env.pop("LANGUAGE", None)

    def run(self, *args, check=True):
        return subprocess.run(["wine", *args], env=self.env, check=check, capture_output=True)

    def start(self, *args):
        return subprocess.Popen(["wine", *args], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, cwd=self.drive_c())

    def wait(self):
        subprocess.run(["wineserver", "-w"], env=self.env, check=False)

    def drive_c(self):
        return os.path.join(self.env["WINEPREFIX"], "drive_c")

    def reg(self, key, name, value):
        self.run("reg", "add", key, "/v", name, "/d", value, "/f")

    def unix_path(self, windows_path):
        return subprocess.run(["winepath", "-u", windows_path], env=self.env, check=True,
                              capture_output=True, text=True).stdout.strip()


def wait_window(title, timeout=60.0, exclude=()):
    """The newest visible window whose title matches."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = run("xdotool", "search", "--onlyvisible", "--name", title, check=False).split()
        out = [w for w in out if w not in exclude and frame_geometry(w)[2] > 50]
        if out:
            time.sleep(0.8)  # drawn and settled
            return out[-1]
        time.sleep(0.2)
    run("import", "-window", "root", os.path.join(tempfile.gettempdir(), "tqm5150-windows-failed.png"), check=False)
    sys.exit(f"windows screenshots: no window \"{title}\" appeared")


def key(wid, *keys):
    run("xdotool", "windowactivate", "--sync", wid, check=False)
    time.sleep(0.3)
    run("xdotool", "key", "--delay", "80", *keys)
    time.sleep(0.5)


def place(wid, x, y):
    run("xdotool", "windowmove", "--sync", wid, str(x), str(y), check=False)
    time.sleep(0.5)


def shoot(outdir, name, *wids):
    """The windows as they stand, with their frames; several with a margin of the desktop."""
    rects = [frame_geometry(w) for w in wids]
    margin = 6 if len(rects) > 1 else 0
    left = max(0, min(r[0] for r in rects) - margin)
    top = max(0, min(r[1] for r in rects) - margin)
    right = max(r[0] + r[2] for r in rects) + margin
    bottom = max(r[1] + r[3] for r in rects) + margin
    raw = os.path.join(tempfile.gettempdir(), f"tqm5150-windows-{os.getpid()}.png")
    run("import", "-window", "root", raw)
    run("convert", raw, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", "-strip",
        os.path.join(outdir, name + ".png"))
    os.remove(raw)
    print(f"{name}.png {right - left}x{bottom - top}")


def installer(wine, setup, version, outdir):
    """Through the installer's pages as a user goes, a picture of each; it installs."""
    proc = wine.start(setup)
    title = f"TQM5150 업그레이드 {version} 설치"
    page = wait_window(title)
    place(page, 40, 40)
    for name in ("install-licence", "install-choices", "install-folder"):
        time.sleep(0.8)
        shoot(outdir, name, page)
        key(page, "Return")
    # The files go in, then the last page comes by itself: known by the Start-menu entry of the
    # last section being there and the window no longer changing.
    last = os.path.join(wine.drive_c(), "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                        "TQM5150 업그레이드", "TQM5150 업그레이드 스테이션.lnk")
    deadline = time.monotonic() + 180
    while not os.path.exists(last) and time.monotonic() < deadline:
        time.sleep(0.5)
    settled(page)
    shoot(outdir, "install-finish", page)
    key(page, "Return")
    proc.wait(60)
    wine.wait()


def settled(wid, timeout=60.0):
    """Waits until the window shows the same for two seconds."""
    before, since = None, time.monotonic()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = subprocess.run(["import", "-window", wid, "rgb:-"], capture_output=True).stdout
        if now != before:
            before, since = now, time.monotonic()
        elif time.monotonic() - since >= 2.0:
            return
        time.sleep(0.5)


def console_dialog(wine, simulator, com1, outdir):
    """The console's file dialog after the port is set up and the receiver has answered."""
    sim = subprocess.Popen([simulator, "--link", com1, "--boot-delay", "1"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.islink(com1):
                break
            time.sleep(0.1)
        proc = wine.start("C:\\Program Files\\TQM5150 Upgrade\\tqm5150-upgrade.exe")
        main = wait_window(r"TQM5150 \*$")
        key(main, "alt+s")
        port = wait_window("통신포트설정")
        key(port, "alt+e")
        done = wait_window("포트설정완료")
        key(done, "Return")
        time.sleep(3.0)  # the receiver powers on and says its start-up text
        key(main, "alt+f")
        run("xdotool", "key", "o")
        dialog = wait_window("열기", exclude=(main,))
        mx, my, mw, mh = frame_geometry(main)
        place(dialog, mx + 30, my + 40)
        time.sleep(1.0)
        shoot(outdir, "file-dialog", main, dialog)
        key(dialog, "Escape")
        proc.send_signal(signal.SIGKILL)
        proc.wait()
    finally:
        sim.send_signal(signal.SIGINT)
        sim.wait(10)
        wine.wait()


def station(wine, simulator, com1, map_path, outdir):
    """The station with COM1 started as a desk's shortcut starts it: the tile waits for a receiver."""
    sim = subprocess.Popen([simulator, "--link", com1, "--boot-delay", "600"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.islink(com1):
                break
            time.sleep(0.1)
        proc = wine.start("C:\\Program Files\\TQM5150 Upgrade\\tqm5150-station.exe", "--port", "COM1",
                          "--start", map_path)
        window = wait_window("TQM5150 업그레이드 스테이션")
        place(window, 20, 20)
        time.sleep(2.5)  # the tile reaches its stage
        shoot(outdir, "station", window)
        proc.send_signal(signal.SIGKILL)
        proc.wait()
    finally:
        sim.send_signal(signal.SIGINT)
        sim.wait(10)
        wine.wait()


def main():
    setup, simulator, map_file, outdir = sys.argv[1:5]
    version = os.path.basename(setup).split("-")[2]
    os.makedirs(outdir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tqm5150-windows-")
    background = os.path.join(work, "desktop.png")
    run("convert", "-size", "8x8", f"xc:{DESKTOP}", background)
    subprocess.run(["display", "-window", "root", background], check=False)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wine = Wine(work)
    try:
        subprocess.run(["wineboot", "-i"], env=wine.env, check=False, capture_output=True)
        wine.wait()
        for face, stand_in in FONT_STAND_INS.items():
            wine.reg("HKCU\\Software\\Wine\\Fonts\\Replacements", face, stand_in)
        com1 = os.path.join(work, "com1")
        wine.reg("HKLM\\Software\\Wine\\Ports", "COM1", com1)
        wine.wait()

        installer(wine, setup, version, outdir)

        # The map where a user has it: in Downloads, where the console's dialog starts.
        downloads = os.path.join(wine.unix_path("C:\\users\\user"), "Downloads")
        os.makedirs(downloads, exist_ok=True)
        shutil.copy(map_file, os.path.join(downloads, "tqm5150.map"))
        fixed = time.mktime(MAP_TIME)
        os.utime(os.path.join(downloads, "tqm5150.map"), (fixed, fixed))
        console_dialog(wine, simulator, com1, outdir)
        station(wine, simulator, com1, "C:\\users\\user\\Downloads\\tqm5150.map", outdir)
    finally:
        subprocess.run(["wineserver", "-k"], env=wine.env, check=False)
        wm.terminate()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
