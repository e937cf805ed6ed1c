#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""What a screen reader hears of every window: each window opened in turn, every control's role and
name read back through AT-SPI, compared with the table in names.py.

Runs the window program (windowshow) with Qt's accessibility bridge switched on, on an X display and
a D-Bus session that the caller provides (ctest runs it under xvfb-run and dbus-run-session; the
session bus starts the accessibility bus on demand).
    check_names.py WINDOWSHOW           check every window of the table
    check_names.py --dump WINDOWSHOW    print what the windows say now, in the table's form
"""

import argparse
import os
import select
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from names import WINDOWS, UNNAMED_ROLES  # noqa: E402


# The same role under the name an older AT-SPI gives it: at-spi2-core 2.46 (Debian 12) says "push
# button" where later releases (Debian 13) say "button" for ATSPI_ROLE_PUSH_BUTTON.
ROLE_NAMES = {"button": "push button"}


def read_tree(node, depth=0, data_roles=frozenset({"list", "table"})):
    """(depth, role, name, description) of the node and everything under it, in the order the reader
    walks it."""
    role = node.get_role_name()
    rows = [(depth, ROLE_NAMES.get(role, role), node.get_name() or "", node.get_description() or "")]
    # A list's items and a table's cells are data (the ports this machine has, the history's records),
    # named by what they hold: the list or table itself is the control.
    if rows[0][1] in data_roles:
        return rows
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            rows += read_tree(child, depth + 1)
    return rows


def find_app(pid, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except gi.repository.GLib.Error:
                pass
        time.sleep(0.2)
    return None


def window_tree(app, title):
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        if window is not None and window.get_name() == title:
            return read_tree(window)
    return None


def ask(proc, name, timeout=20.0):
    proc.stdin.write(name + "\n")
    proc.stdin.flush()
    ready, _, _ = select.select([proc.stdout], [], [], timeout)
    if not ready:
        sys.exit(f"check_names: the window program did not answer for {name}")
    answer = proc.stdout.readline().strip()
    if answer != f"shown {name}":
        sys.exit(f"check_names: the window program answered {answer!r} for {name}")


def expected_rows(table):
    """The table's rows, a description of "" where a row names none."""
    return [tuple(row) + ("",) * (4 - len(row)) for row in table]


def describe(rows):
    return "\n".join(f"    {'  ' * d}{role}: {name!r}" + (f" ({text!r})" if text else "")
                     for d, role, name, text in rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--dump", action="store_true")
    args = parser.parse_args()

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               QT_ACCESSIBILITY="1")
    proc = subprocess.Popen([args.program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                            env=env)
    failures = []
    try:
        ask(proc, "Form1")
        app = find_app(proc.pid, 30.0)
        if app is None:
            sys.exit("check_names: the program never appeared on the accessibility bus")
        for form, title, table in WINDOWS:
            ask(proc, form)
            want = expected_rows(table)
            got = None
            # The bridge fills the tree as the window system reports the window: wait for it.
            deadline = time.monotonic() + 15.0
            while time.monotonic() < deadline:
                got = window_tree(app, title)
                if got == want:
                    break
                time.sleep(0.3)
            if args.dump:
                print(f"{form} {title!r}")
                print(describe(got or []))
                continue
            if got != want:
                failures.append(f"{form} ({title}): read back\n{describe(got or [])}\n  expected\n{describe(want)}")
                continue
            # Every control has a name; only layout containers may go without one.
            for depth, role, name, _ in got:
                if not name and role not in UNNAMED_ROLES:
                    failures.append(f"{form}: a {role} without a name")
            print(f"ok {form} {title}: {len(got)} objects")
    finally:
        if proc.poll() is None:
            proc.stdin.write("quit\n")
            proc.stdin.flush()
            try:
                proc.wait(60)  # a sanitizer's leak check at the end takes a while
            except subprocess.TimeoutExpired:
                proc.kill()
                failures.append("the window program did not end on quit")
    # A window program that crashed or ended badly (a sanitizer's report included) fails the check.
    if proc.returncode not in (0, None) and not args.dump:
        failures.append(f"the window program ended with {proc.returncode}")
    # The list for Windows names every name the table has.
    listing = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "windows.md")
    with open(listing, encoding="utf-8") as f:
        listed = f.read()
    for form, _, table in WINDOWS:
        for row in table:
            if row[2] and f"`{row[2]}`" not in listed:
                failures.append(f"{form}: docs/windows.md does not list the name {row[2]!r}")
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
