#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""Drives the running console on an X display and takes the two pictures of the guidance windows.

Runs inside a virtual X server (see ../make-screenshots.sh). It starts a window manager, gives
COM1 a pseudo-terminal whose other end plays the receiver, then:
  1. opens the port selection window (Alt+S) over the main window, Com1 chosen, and takes the
     port picture;
  2. closes it with its OK button and answers the hint box that follows, lets the "receiver"
     send a few characters so that the open request is accepted, opens File / Open, picks the
     one map file in the "*.map" dialog, and takes the file picture.
Each picture is the main window with the window in front, framed to the stored picture's shape.
"""

import argparse
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DESKTOP = "#3a6ea5"  # a plain desktop colour around the windows
MARGIN = 8


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout.strip()


def wait_window(pid, exclude, timeout=20.0):
    """The first visible top-level window of the program that is not in `exclude`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        out = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
        for wid in out.split():
            if wid not in exclude and frame_geometry(wid)[2] > 50:
                return wid
        time.sleep(0.2)
    sys.exit("capture: no new window of the program appeared")


def frame_geometry(wid):
    """Left, top, width, height of the window with its frame, in root coordinates."""
    values = {}
    for line in run("xwininfo", "-id", wid, check=False).splitlines():
        name, _, value = line.strip().partition(":")
        if name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            values[name] = int(value)
    if len(values) < 4:
        return (0, 0, 0, 0)
    # The window manager's frame around the client area: left, right, top, bottom.
    extents = run("xprop", "-id", wid, "_NET_FRAME_EXTENTS", check=False).partition("=")[2]
    left, right, top, bottom = ([int(v) for v in extents.split(",")] + [0, 0, 0, 0])[:4] if extents else (0,) * 4
    return (values["Absolute upper-left X"] - left, values["Absolute upper-left Y"] - top,
            values["Width"] + left + right, values["Height"] + top + bottom)


def frame_box(rects, ratio, screen):
    """The union of the windows plus a margin, widened or heightened to `ratio` (width/height)."""
    left = min(r[0] for r in rects) - MARGIN
    top = min(r[1] for r in rects) - MARGIN
    right = max(r[0] + r[2] for r in rects) + MARGIN
    bottom = max(r[1] + r[3] for r in rects) + MARGIN
    width, height = right - left, bottom - top
    if width / height < ratio:
        grow = round(height * ratio) - width
        left -= grow // 2
        width += grow
    else:
        grow = round(width / ratio) - height
        top -= grow // 2
        height += grow
    left = max(0, min(left, screen[0] - width))
    top = max(0, min(top, screen[1] - height))
    return left, top, width, height


def snapshot(out, box, size, workdir):
    raw = os.path.join(workdir, "screen.png")
    run("import", "-window", "root", raw)
    left, top, width, height = box
    run("convert", raw, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
        "-filter", "Lanczos", "-resize", f"{size[0]}x{size[1]}!", "-strip", out)
    print(f"capture: {out} from {width}x{height}+{left}+{top}")


def key(wid, *keys):
    run("xdotool", "windowactivate", "--sync", wid, check=False)
    run("xdotool", "key", "--clearmodifiers", *keys)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("map_file")
    parser.add_argument("port_png")
    parser.add_argument("file_png")
    parser.add_argument("--screen", default="1280x1024")
    args = parser.parse_args()
    screen = tuple(int(v) for v in args.screen.split("x"))

    workdir = tempfile.mkdtemp(prefix="tqm5150-shots-")
    # The file dialog opens in the program's working folder, whose path it shows: a short one,
    # holding one map file under a plain name.
    maps = os.path.join(tempfile.gettempdir(), "tqm5150-maps")
    shutil.rmtree(maps, ignore_errors=True)
    os.mkdir(maps)
    shutil.copy(args.map_file, os.path.join(maps, "tqm5150.map"))

    background = os.path.join(workdir, "desktop.png")
    run("convert", "-size", "8x8", f"xc:{DESKTOP}", background)
    subprocess.run(["display", "-window", "root", background], check=False)
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)

    master, slave = pty.openpty()
    # COM1 is a link that points nowhere at first: the port picture shows the window as a user
    # first meets it, Com1 chosen and the status row at "CommPort Not Open!". The link then
    # points at the pseudo-terminal for the file picture.
    com1 = os.path.join(workdir, "com1")
    env = dict(os.environ, TQM5150_COM1=com1)
    app = subprocess.Popen([args.program], cwd=maps, env=env)
    try:
        main_window = wait_window(app.pid, set())
        time.sleep(1.0)  # the status row refreshes after 20 ticks

        # 1. The port selection window over the main window; its load step picks Com1.
        key(main_window, "alt+s")
        port_error = wait_window(app.pid, {main_window})
        key(port_error, "Return")
        port_window = wait_window(app.pid, {main_window, port_error})
        mx, my, mw, mh = frame_geometry(main_window)
        run("xdotool", "windowmove", "--sync", port_window, str(mx + mw // 2 - 40), str(my + 70), check=False)
        run("xdotool", "windowactivate", "--sync", port_window, check=False)
        time.sleep(1.0)
        snapshot(args.port_png,
                 frame_box([frame_geometry(main_window), frame_geometry(port_window)], 566 / 384, screen),
                 (566, 384), workdir)

        # 2. Close it with its OK, answer the hint that follows, let the receiver speak, and ask
        #    for the map file.
        key(port_window, "alt+e")
        hint = wait_window(app.pid, {main_window, port_window, port_error})
        key(hint, "Return")
        time.sleep(0.5)
        # The receiver is plugged in now: set the port up again, COM1 opens this time.
        os.symlink(os.ttyname(slave), com1)
        key(main_window, "alt+s")
        port_window2 = wait_window(app.pid, {main_window, port_window, port_error, hint})
        key(port_window2, "alt+e")
        hint2 = wait_window(app.pid, {main_window, port_window, port_window2, port_error, hint})
        key(hint2, "Return")
        time.sleep(0.5)
        os.write(master, b"TQM5150 READY\r\n")
        time.sleep(1.0)
        key(main_window, "alt+f")
        time.sleep(0.3)
        run("xdotool", "key", "--clearmodifiers", "o")
        dialog = wait_window(app.pid, {main_window, port_window, port_window2, port_error, hint, hint2})
        # Small enough to leave the main window's status row in sight.
        run("xdotool", "windowsize", "--sync", dialog, "440", "236", check=False)
        run("xdotool", "windowmove", "--sync", dialog, str(mx + 40), str(my + 44), check=False)
        run("xdotool", "windowactivate", "--sync", dialog, check=False)
        time.sleep(0.5)
        # Pick the file in the list (back from the name field to the list, then select the entry
        # there); typing the name would leave the completion list over the file type.
        run("xdotool", "key", "--clearmodifiers", "shift+Tab", "space")
        time.sleep(1.0)
        snapshot(args.file_png,
                 frame_box([frame_geometry(main_window), frame_geometry(dialog)], 517 / 384, screen),
                 (517, 384), workdir)
    finally:
        app.send_signal(signal.SIGKILL)
        app.wait()
        wm.terminate()
        os.close(master)
        os.close(slave)
        shutil.rmtree(workdir, ignore_errors=True)
        shutil.rmtree(maps, ignore_errors=True)


if __name__ == "__main__":
    main()
