#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
#
# SPDX-License-Identifier: GPL-3.0-or-later

"""The programs against a real kernel USB-serial driver.

Boots the test machine under QEMU (no KVM needed) with QEMU's emulated USB serial adapter (an FTDI
chip, which the guest's own ftdi_sio drives) on an xHCI bus. The adapter's far end is a unix socket
that this script keeps reading at all times (QEMU's adapter stops the whole machine when its far
end stops taking bytes) and where it plays the receiver. QMP's device_del and device_add pull the
adapter out and plug it back in. Started by scripts/vm-check.sh, which builds what this needs.

The machine's ports: ttyS0 the kernel's log; virtio ports, "ctl" a shell this script drives, "ev"
what the programs say, a line at a time.
"""

import argparse
import ctypes
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import traceback

BOOT_TEXT = b"TQM5150 boot V2.10\r\n"  # 20 characters
DOWNLOAD_TEXT = b"download mode\r\n"  # 15
SUCCESS_TOTAL = 77
# The console's start delay, a transfer of the small map and the verdict, with room for a slow guest.
UNIT_TIMEOUT = 120.0


def now():
    return time.monotonic()


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


class Socket:
    """A client of one of QEMU's socket chardevs, read by a thread of its own."""

    def __init__(self, path, on_data, timeout=60.0):
        deadline = now() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if now() > deadline:
                    raise
                time.sleep(0.02)
        self.on_data = on_data
        self.closed = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.closed:
            try:
                data = self.sock.recv(65536)
            except OSError:
                break
            if not data:
                break
            self.on_data(data, now())
        self.closed = True

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


class Receiver:
    """The receiver on the adapter's far end: says its start-up text when switched on, answers "y",
    keeps every byte after it, and gives the answer that totals 77 characters once the bytes expected
    have come (or after 1.5 s without a byte after a ";", for a transfer that was cut short)."""

    def __init__(self, path):
        self.lock = threading.Condition()
        self.rx = bytearray()  # every byte the adapter ever passed, whatever the state
        self.times = []  # (offset into rx, arrival) per chunk
        self.reset(None)
        self.sock = Socket(path, self._on_data)
        self.ticker = threading.Thread(target=self._tick, daemon=True)
        self.ticker.start()

    def reset(self, expected):
        with self.lock:
            self.on = False
            self.sent = 0
            self.download = None  # bytes after "y" of this unit
            self.first_byte = None
            self.last_byte = None
            self.expected = expected
            self.answered = None

    def switch_on(self, expected):
        with self.lock:
            self.reset(expected)
            self.on = True
            self._say(BOOT_TEXT)

    def switch_off(self):
        with self.lock:
            self.on = False

    def _say(self, text):
        self.sent += len(text)
        self.sock.send(text)

    def _on_data(self, data, at):
        with self.lock:
            self.times.append((len(self.rx), at))
            self.rx += data
            if self.on:
                for i, byte in enumerate(data):
                    if self.download is None:
                        if byte == ord("y"):
                            self.download = bytearray()
                            self._say(DOWNLOAD_TEXT)
                        continue
                    if self.answered is None:
                        if self.first_byte is None:
                            self.first_byte = at
                        self.download += data[i:i + 1]
                        self.last_byte = at
            self.lock.notify_all()

    def _tick(self):
        while not self.sock.closed:
            time.sleep(0.02)
            with self.lock:
                if not self.on or self.download is None or self.answered is not None or not self.download:
                    continue
                whole = self.expected is not None and len(self.download) >= len(self.expected)
                quiet = self.download[-1] == ord(";") and now() - self.last_byte > 1.5
                if (whole and now() - self.last_byte > 0.05) or quiet:
                    rest = SUCCESS_TOTAL - self.sent - 2
                    words = b"download complete %d frames" % (len(self.download) // 6)
                    self._say(words[:rest].ljust(rest) + b"\r\n")
                    self.answered = now()
                    self.lock.notify_all()

    def wait(self, predicate, timeout, what):
        with self.lock:
            if not self.lock.wait_for(predicate, timeout):
                raise Failed(f"{what}: not within {timeout:.0f} s")

    def downloaded(self):
        with self.lock:
            return bytes(self.download or b"")


class Machine:
    def __init__(self, kernel, initrd, workdir, log_path, memory):
        self.dir = workdir
        self.log_file = open(log_path, "wb")
        self.lock = threading.Condition()
        self.control = b""
        self.events = []  # (arrival, source, text)
        self.event_buffer = b""
        self.snapshot = None  # the station's accessible texts, latest
        self.snapshot_at = None
        self.snapshot_lines = None
        self.snapshots = []  # (arrival, lines), every one
        self.command = 0
        sock = lambda name: os.path.join(workdir, name + ".sock")
        self.qmp_path = sock("qmp")
        self.line_path = sock("line")
        argv = [
            "qemu-system-x86_64", "-machine", "pc,accel=tcg", "-m", str(memory), "-smp", "1",
            "-nodefaults", "-no-user-config", "-display", "none", "-no-reboot",
            "-kernel", kernel, "-initrd", initrd,
            "-append", "console=ttyS0 printk.time=1 loglevel=7 panic=-1 rdinit=/init",
            "-chardev", f"socket,id=log,path={sock('log')},server=on,wait=on", "-serial", "chardev:log",
            "-device", "virtio-serial-pci",
            "-chardev", f"socket,id=ctl,path={sock('ctl')},server=on,wait=on",
            "-device", "virtserialport,chardev=ctl,name=ctl",
            "-chardev", f"socket,id=ev,path={sock('ev')},server=on,wait=on",
            "-device", "virtserialport,chardev=ev,name=ev",
            "-device", "qemu-xhci,id=xhci",
            "-chardev", f"socket,id=line,path={self.line_path},server=on,wait=off",
            "-device", "usb-serial,bus=xhci.0,chardev=line,id=adapter",
            "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
        ]
        self.started = now()
        self.qemu = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.log_file, stderr=self.log_file,
                                     preexec_fn=die_with_parent)
        # QEMU waits for each of these in turn before it starts the machine.
        self.log = Socket(sock("log"), self._on_log)
        self.ctl = Socket(sock("ctl"), self._on_control)
        self.ev = Socket(sock("ev"), self._on_event)
        self.receiver = Receiver(self.line_path)
        self.qmp = Qmp(self.qmp_path)
        self._wait_control(rb"@@ready ([0-9.]+)", 300, "the machine's start")
        self.boot_seconds = now() - self.started
        self.adapter_plugged = True

    # Output of the three serial ports.
    def _on_log(self, data, at):
        self.log_file.write(data)
        self.log_file.flush()

    def _on_control(self, data, at):
        with self.lock:
            self.control += data
            self.lock.notify_all()

    def _on_event(self, data, at):
        with self.lock:
            self.event_buffer += data
            while b"\n" in self.event_buffer:
                line, self.event_buffer = self.event_buffer.split(b"\n", 1)
                text = line.decode("utf-8", "replace").rstrip("\r")
                source, _, said = text.partition(": ")
                if source == "probe":
                    # The window's accessible texts, a block per change.
                    if said.startswith("@@snap "):
                        self.snapshot_lines = []
                    elif said == "@@end" and self.snapshot_lines is not None:
                        self.snapshot, self.snapshot_lines = self.snapshot_lines, None
                        self.snapshot_at = at
                        self.snapshots.append((at, self.snapshot))
                        self.log_file.write(f"[{at - self.started:9.3f}] window:\n    ".encode()
                                            + "\n    ".join(self.snapshot).encode() + b"\n")
                    elif self.snapshot_lines is not None:
                        self.snapshot_lines.append(said)
                    continue
                self.events.append((at, source, said))
                self.log_file.write(f"[{at - self.started:9.3f}] {text}\n".encode())
            self.lock.notify_all()

    def _wait_control(self, pattern, timeout, what):
        with self.lock:
            match = None

            def found():
                nonlocal match
                match = re.search(pattern, self.control)
                return match

            if not self.lock.wait_for(found, timeout):
                tail = self.control[-2000:].decode("utf-8", "replace")
                raise Failed(f"{what}: no answer within {timeout} s; the machine said: {tail}")
            self.control = self.control[match.end():]
            return match

    def run(self, command, timeout=60, want=0):
        """Runs a shell command in the machine; returns its output (and checks its exit status)."""
        self.command += 1
        tag = f"@@done{self.command}"
        self.ctl.send(f"{command}\necho '' {tag} $?\n".encode())
        match = self._wait_control(rb"(?s)(.*?)\n? " + tag.encode() + rb" (\d+)\n", timeout, command)
        output, status = match.group(1).decode("utf-8", "replace"), int(match.group(2))
        if want is not None:
            check(status == want, f"{command!r} exited {status}, not {want}: {output}")
        return output

    def start(self, name, command):
        """Starts a command in the background: its standard error and standard output come back as
        events from `name`, its exit status as the event "@@exit N T" (T the machine's uptime)."""
        self.run(f"( {command}; echo @@exit $? $(cut -d\" \" -f1 /proc/uptime) ) 2>&1"
                 f" | while IFS= read -r l; do echo \"{name}: $l\"; done >/run/events &")

    def wait_event(self, predicate, timeout, what, since=0.0):
        with self.lock:
            hit = None

            def found():
                nonlocal hit
                for event in self.events:
                    if event[0] >= since and predicate(event):
                        hit = event
                        return True
                return False

            if not self.lock.wait_for(found, timeout):
                raise Failed(f"{what}: not within {timeout:.0f} s")
            return hit

    def said(self, source, since=0.0):
        with self.lock:
            return [text for at, src, text in self.events if src == source and at >= since]

    def exit_of(self, name, timeout, since=0.0):
        at, _, text = self.wait_event(lambda e: e[1] == name and e[2].startswith("@@exit "), timeout,
                                      f"{name} to end", since)
        return int(text.split()[1]), at

    def tiles_between(self, start, end):
        """The tile's words, each change once, from start to end."""
        with self.lock:
            words = []
            for at, lines in self.snapshots:
                tile = station_tile(lines)
                if start <= at <= end and tile and (not words or words[-1] != tile):
                    words.append(tile)
            return words

    def wait_snapshot(self, predicate, timeout, what, since=0.0):
        with self.lock:
            if not self.lock.wait_for(lambda: self.snapshot is not None and self.snapshot_at >= since
                                      and predicate(self.snapshot), timeout):
                shown = "\n    ".join(self.snapshot or [])
                raise Failed(f"{what}: not within {timeout:.0f} s; the window shows:\n    {shown}")
            return list(self.snapshot), self.snapshot_at

    # The adapter.
    def unplug(self):
        self.qmp.command("device_del", id="adapter")
        at = now()
        self.qmp.wait_event("DEVICE_DELETED", 10)
        self.adapter_plugged = False
        self.receiver.switch_off()
        return at

    def plug(self):
        at = now()
        self.qmp.command("device_add", driver="usb-serial", bus="xhci.0", chardev="line", id="adapter")
        self.adapter_plugged = True
        return at

    def ensure_plugged(self):
        if not self.adapter_plugged:
            self.plug()
        self.run("for i in $(seq 100); do [ -e /dev/ttyUSB0 ] && break; sleep 0.1; done; [ -e /dev/ttyUSB0 ]")

    def cpu_ticks(self, pid):
        fields = self.run(f"cat /proc/{pid}/stat").rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime, in clock ticks (100 a second)

    def history(self):
        text = self.run("cat $XDG_STATE_HOME/tqm5150/history.jsonl 2>/dev/null; true")
        return [json.loads(line) for line in text.splitlines() if line.startswith("{")]

    def stop(self):
        try:
            self.qmp.command("quit")
        except Exception:
            pass
        try:
            self.qemu.wait(10)
        except subprocess.TimeoutExpired:
            self.qemu.kill()
            self.qemu.wait()
        self.log_file.close()


def die_with_parent():
    """In the child before QEMU starts: QEMU ends when this script does, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Qmp:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        deadline = now() + 30
        while True:
            try:
                self.sock.connect(path)
                break
            except OSError:
                if now() > deadline:
                    raise
                time.sleep(0.02)
        self.file = self.sock.makefile("rwb")
        self.pending = []
        self._read()  # the greeting
        self.command("qmp_capabilities")

    def _read(self):
        line = self.file.readline()
        if not line:
            raise Failed("QEMU closed its monitor")
        return json.loads(line)

    def command(self, name, **arguments):
        self.file.write(json.dumps({"execute": name, "arguments": arguments}).encode() + b"\n")
        self.file.flush()
        while True:
            reply = self._read()
            if "event" in reply:
                self.pending.append(reply)
                continue
            if "error" in reply:
                raise Failed(f"QMP {name}: {reply['error']}")
            return reply.get("return")

    def wait_event(self, name, timeout):
        self.sock.settimeout(timeout)
        try:
            while True:
                for i, event in enumerate(self.pending):
                    if event["event"] == name:
                        return self.pending.pop(i)
                self.pending.append(self._read())
        finally:
            self.sock.settimeout(None)


# The cases. Each gets the machine, the host's files and a dictionary for its figures; it raises
# Failed with the reason when something is not as it must be.

SEND = "tqm5150-send"
SWITCH_ON = "전원을 켜십시오"


def wire(host, name):
    return host["wire"][name]


def send_unit(m, name, map_name, expected, args="", switch_on=True):
    """Starts the sender in the machine and switches the receiver on once it asks for it."""
    since = now()
    m.start(name, f"{SEND} --port /dev/ttyUSB0 --json {args} /root/maps/{map_name} >/tmp/{name}.json")
    # The sender asks for the receiver once its port is open.
    _, _, text = m.wait_event(lambda e: e[1] == name and (SWITCH_ON in e[2] or e[2].startswith("@@exit")), 60,
                              f"{name}: the port open", since)
    check(SWITCH_ON in text, f"{name} ended before it asked for the receiver: {m.said(name, since)}")
    if switch_on:
        m.receiver.switch_on(expected)
    return since


def case_upgrade(m, host, figures):
    """A whole map through the adapter: the bytes byte for byte, the sender's verdict and record."""
    expected = wire(host, "sample.map")
    before = len(m.history())
    since = send_unit(m, "send", "sample.map", expected)
    status, ended = m.exit_of("send", UNIT_TIMEOUT, since)
    result = json.loads(m.run("cat /tmp/send.json"))
    got = m.receiver.downloaded()
    figures["frames"] = result["frames_total"]
    check(got == expected, f"the receiver got {len(got)} bytes after \"y\", not the {len(expected)} of the map"
          f" (first difference at {first_difference(got, expected)})")
    check(status == 0 and result["verdict"] == "success", f"sender exited {status}, verdict {result['verdict']}")
    check(result["chars_heard"] == SUCCESS_TOTAL, f"sender heard {result['chars_heard']} characters")
    records = m.history()[before:]
    check(len(records) == 1 and records[0]["outcome"] == "success" and records[0]["device"] == "/dev/ttyUSB0",
          f"history: {records}")
    r = m.receiver
    duration = r.last_byte - r.first_byte
    figures["transfer_s"] = round(duration, 2)
    figures["line_rate"] = round(len(got) / duration / 1920, 4)
    figures["sender_seconds"] = result["seconds"]


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def case_pull_sending(m, host, figures):
    """The adapter pulled at about a third of the transfer: the sender ends as a lost line within a
    second, with its record; plugged back, the node is there again and the next unit goes through."""
    expected = wire(host, "small.map")
    before = len(m.history())
    since = send_unit(m, "pulled", "small.map", expected)
    m.receiver.wait(lambda: len(m.receiver.downloaded()) >= len(expected) // 3, UNIT_TIMEOUT, "a third of the map")
    pulled = m.unplug()
    status, ended = m.exit_of("pulled", 30, since)
    figures["pull_to_exit_s"] = round(ended - pulled, 3)
    result = json.loads(m.run("cat /tmp/pulled.json"))
    check(status == 6 and result["verdict"] == "line_lost", f"sender exited {status}, verdict {result['verdict']}")
    check(ended - pulled < 1.0, f"the sender ended {ended - pulled:.2f} s after the pull")
    records = m.history()[before:]
    check(len(records) == 1 and records[0]["outcome"] == "line_lost", f"history: {records}")
    got = len(m.receiver.downloaded())
    check(records[0]["frames_sent"] * 6 >= got - 6, f"record says {records[0]['frames_sent']} frames, "
          f"the receiver got {got} bytes")
    figures["frames_at_pull"] = records[0]["frames_sent"]
    # What the driver had taken but the line had not carried when the adapter went.
    figures["receiver_bytes_at_pull"] = got
    plugged = m.plug()
    m.run("for i in $(seq 100); do [ -e /dev/ttyUSB0 ] && break; sleep 0.05; done; [ -e /dev/ttyUSB0 ]")
    figures["plug_to_node_s"] = round(now() - plugged, 2)
    since = send_unit(m, "again", "small.map", expected)
    status, _ = m.exit_of("again", UNIT_TIMEOUT, since)
    check(status == 0 and m.receiver.downloaded() == expected, f"the unit after the replug: exit {status}")


def case_pull_waiting(m, host, figures):
    """The adapter pulled while the sender waits for the receiver: a lost line at once, nothing sent,
    no record (nothing was attempted)."""
    before = len(m.history())
    since = send_unit(m, "waiting", "small.map", None, args="--wait 60", switch_on=False)
    time.sleep(1.0)
    pulled = m.unplug()
    status, ended = m.exit_of("waiting", 30, since)
    figures["pull_to_exit_s"] = round(ended - pulled, 3)
    result = json.loads(m.run("cat /tmp/waiting.json"))
    words = " ".join(m.said("waiting", since))
    check(status == 6 and result["verdict"] == "line_lost", f"sender exited {status}, verdict {result['verdict']}")
    check(ended - pulled < 1.0, f"the sender ended {ended - pulled:.2f} s after the pull")
    check("보낸 것은 없습니다" in words, f"the sender did not say that nothing was sent: {words}")
    check(len(m.history()) == before, "a record was written for a unit that was never started")
    m.plug()


def case_pull_closing(m, host, figures):
    """The adapter pulled the moment the verdict is said, while the port closes: the success stands,
    the sender ends at once, the record says success. Where a pull lands is a matter of
    milliseconds: rounds go on (two at least, six at most) until one has pulled the adapter while the
    port was still open, which ftdi_sio tells by the control request it can no longer send."""
    expected = wire(host, "tiny.map")
    rounds = []
    for round_ in range(6):
        if round_ >= 2 and any(r["port_open_at_pull"] for r in rounds):
            break
        m.ensure_plugged()
        before = len(m.history())
        urb_errors = m.run("dmesg | grep -c 'error from flowcontrol urb'", want=None)
        name = f"closing{round_}"
        since = send_unit(m, name, "tiny.map", expected)
        # The sender says its verdict, then closes the port, writes the record and ends.
        verdict, _, _ = m.wait_event(lambda e: e[1] == name and "성공적으로 완료" in e[2], UNIT_TIMEOUT,
                                     f"round {round_}: the verdict", since)
        pulled = m.unplug()
        status, ended = m.exit_of(name, 30, since)
        result = json.loads(m.run(f"cat /tmp/{name}.json"))
        records = m.history()[before:]
        open_at_pull = m.run("dmesg | grep -c 'error from flowcontrol urb'", want=None) != urb_errors
        rounds.append({"verdict_to_pull_s": round(pulled - verdict, 3), "verdict_to_exit_s": round(ended - verdict, 3),
                       "port_open_at_pull": open_at_pull})
        check(status == 0 and result["verdict"] == "success",
              f"round {round_}: sender exited {status}, verdict {result['verdict']}")
        check(len(records) == 1 and records[0]["outcome"] == "success", f"round {round_}: history {records}")
        check(ended - pulled < 3.0, f"round {round_}: the sender ended {ended - pulled:.2f} s after the pull")
    figures["rounds"] = rounds
    check(any(r["port_open_at_pull"] for r in rounds), "no pull landed while the port was open")


def station_tile(snapshot):
    """The tile's accessible name (\"<port>, <stage>[ <percent> %]\") of the adapter's port."""
    for line in snapshot:
        name = line.split("\t")[1] if "\t" in line else ""
        if "ttyUSB0" in name and ", " in name and "진행" not in name and "—" not in name:
            return name
    return ""


def station_port_items(snapshot):
    """The port list's items that name the adapter, with their tick."""
    return [line.split("\t", 1)[1] for line in snapshot if "ttyUSB0" in line and "(checked)" in line
            or "ttyUSB0" in line and "(unchecked)" in line]


def station_adapter_listed(snapshot):
    """Whether the port list shows the adapter as present (under its name, not as missing)."""
    return any("—" in item and "포트 없음" not in item for item in station_port_items(snapshot))


def case_station(m, host, figures):
    """The station on the adapter: one unit upgraded; the adapter pulled mid-transfer (the tile
    says the line was lost, the port list drops it, the window does not spin); plugged back (listed
    again, the next unit upgraded); pulled while the tile waits for the receiver; plugged back, a
    last unit upgraded. Read from the window's accessible texts and the history."""
    expected = wire(host, "small.map")
    before = len(m.history())
    m.run("rm -rf $XDG_CONFIG_HOME/tqm5150; : > /tmp/probe.in")
    since = now()
    m.start("station", "LD_PRELOAD=/usr/lib/a11yprobe.so TQM_PROBE_OUT=/run/events TQM_PROBE_IN=/tmp/probe.in"
            " tqm5150-station /root/maps/small.map")
    m.wait_snapshot(lambda s: station_port_items(s), 60, "the adapter in the port list", since)
    m.run("echo 'tick ttyUSB0' >> /tmp/probe.in; echo 'click 시작' >> /tmp/probe.in")
    pid = m.run("pidof tqm5150-station").strip()

    def waiting(s):
        return "수신기를 기다리는 중" in station_tile(s)

    def unit(number):
        m.wait_snapshot(waiting, 60, f"unit {number}: the tile waiting for the receiver")
        switched_on = now()
        m.receiver.switch_on(expected)
        # The last unit's result stays on the tile while it waits: this unit's, with its number.
        m.wait_snapshot(lambda s: f"성공, {number}대째" in station_tile(s), UNIT_TIMEOUT,
                        f"unit {number}: success on the tile", switched_on)
        check(m.receiver.downloaded() == expected, f"unit {number}: the bytes differ from the map's")

    unit(1)
    # During a run the map and port area is folded to one line: unfolded, the port list shows
    # whether the adapter is there.
    m.run("echo 'click 맵과 포트 보기' >> /tmp/probe.in")
    m.wait_snapshot(station_adapter_listed, 10, "the port list unfolded during the run")
    # Unit 2: pulled at a third of the transfer.
    m.wait_snapshot(waiting, 60, "unit 2: the tile waiting for the receiver")
    idle0 = (m.cpu_ticks(pid), now())
    time.sleep(3)
    idle1 = (m.cpu_ticks(pid), now())
    figures["waiting_cpu_percent"] = round((idle1[0] - idle0[0]) / (idle1[1] - idle0[1]), 1)
    m.receiver.switch_on(expected)
    m.receiver.wait(lambda: len(m.receiver.downloaded()) >= len(expected) // 3, UNIT_TIMEOUT, "unit 2: a third")
    pulled = m.unplug()
    shown, at = m.wait_snapshot(lambda s: "연결 끊김" in station_tile(s), 10,
                                "unit 2: the tile saying the line was lost", pulled)
    figures["pull_to_tile_s"] = round(at - pulled, 3)
    figures["tile_after_pull"] = station_tile(shown)
    shown, at = m.wait_snapshot(lambda s: not station_adapter_listed(s), 10,
                                "the adapter gone from the port list", pulled)
    figures["pull_to_list_s"] = round(at - pulled, 3)
    figures["list_after_pull"] = station_port_items(shown)
    cpu0 = (m.cpu_ticks(pid), now())
    time.sleep(5)
    cpu1 = (m.cpu_ticks(pid), now())
    figures["unplugged_cpu_percent"] = round((cpu1[0] - cpu0[0]) / (cpu1[1] - cpu0[1]), 1)
    check(figures["unplugged_cpu_percent"] < max(25.0, 3 * figures["waiting_cpu_percent"]),
          f"the station used {figures['unplugged_cpu_percent']} % of the machine's CPU with the adapter pulled")
    plugged = m.plug()
    figures["tile_while_pulled"] = m.tiles_between(pulled, plugged)
    shown, at = m.wait_snapshot(station_adapter_listed, 15, "the adapter listed again", plugged)
    figures["plug_to_list_s"] = round(at - plugged, 3)
    unit(3)
    # Pulled while the tile waits for the next receiver, plugged back, one more unit.
    m.wait_snapshot(waiting, 60, "unit 4: the tile waiting")
    time.sleep(1)
    pulled = m.unplug()
    shown, at = m.wait_snapshot(lambda s: not waiting(s), 10, "the tile leaving the wait after the pull", pulled)
    figures["waiting_pull_tile"] = station_tile(shown)
    plugged = m.plug()
    m.wait_snapshot(waiting, 30, "unit 4: the tile waiting after the replug", plugged)
    figures["tile_while_pulled_waiting"] = m.tiles_between(pulled, now())
    unit(4)
    m.run("echo quit >> /tmp/probe.in")
    status, _ = m.exit_of("station", 30, since)
    check(status == 0, f"the station exited {status}")
    records = [(r["unit"], r["outcome"]) for r in m.history()[before:]]
    figures["records"] = records
    check([o for _, o in records] == ["success", "line_lost", "success", "success"],
          f"history: {records}")
    # The units of one run are counted 1, 2, 3, ... whatever the day's history held before.
    check([u for u, _ in records] == [1, 2, 3, 4], f"the units were numbered {[u for u, _ in records]}, not 1 to 4")


def case_settings(m, host, figures):
    """The line settings that reach the far side: a second adapter whose far end is a host
    pseudo-terminal, which QEMU sets as the guest sets the adapter, read from the host. Linux keeps a
    pseudo-terminal at 8 data bits without parity whatever is asked (odd parity still shows as its
    PARODD flag), so the far side shows the baud rate, the stop bits and odd parity."""
    master, slave = os.openpty()
    slave_path = os.ttyname(slave)
    os.close(slave)
    stop = threading.Event()

    def drain():
        while not stop.is_set():
            if select.select([master], [], [], 0.1)[0]:
                try:
                    os.read(master, 4096)
                except OSError:
                    time.sleep(0.1)

    threading.Thread(target=drain, daemon=True).start()
    m.qmp.command("chardev-add", id="far", backend={"type": "serial", "data": {"device": slave_path}})
    m.qmp.command("device_add", driver="usb-serial", bus="xhci.0", chardev="far", id="second")
    device = m.run("for i in $(seq 100); do ls /dev/ttyUSB* | grep -v ttyUSB0 && break; sleep 0.1; done").split()
    check(len(device) == 1, f"the second adapter's device: {device}")
    device = device[0]
    bauds = {getattr(termios, n): int(n[1:]) for n in dir(termios) if re.fullmatch(r"B\d+", n)}

    def seen():
        attrs = termios.tcgetattr(master)
        cflag = attrs[2]
        return (f"{bauds.get(attrs[5], attrs[5])} baud, {'2 stop bits' if cflag & termios.CSTOPB else '1 stop bit'}"
                + (", odd parity" if cflag & termios.PARODD else ""))

    try:
        figures["far_side_at_start"] = seen()
        # Another program left the adapter at 9600 baud, odd parity, two stop bits.
        m.run(f"stty -F {device} 9600 parenb parodd cstopb; sleep 0.5", want=None)
        figures["far_side_after_stty"] = seen()
        since = now()
        m.start("settings", f"{SEND} --port {device} --wait 3 /root/maps/tiny.map")
        held = {}  # what the far side showed while the sender ran, and for how long
        last = now()
        while not [e for e in m.said("settings", since) if e.startswith("@@exit ")]:
            time.sleep(0.02)
            held[seen()] = held.get(seen(), 0.0) + now() - last
            last = now()
        status, _ = m.exit_of("settings", 1, since)
        held.pop(figures["far_side_after_stty"], None)
        figures["far_side_while_open"] = {k: round(v, 2) for k, v in held.items()}
        steady = max(held, key=held.get) if held else None
        time.sleep(0.5)
        figures["far_side_after_close"] = seen()
    finally:
        m.qmp.command("device_del", id="second")
        m.qmp.wait_event("DEVICE_DELETED", 10)
        m.qmp.command("chardev-remove", id="far")
        stop.set()
    check(status == 5, f"the sender exited {status}, not 5 (no receiver on the second adapter)")
    check(figures["far_side_after_stty"] == "9600 baud, 2 stop bits, odd parity",
          f"stty's settings reached the far side as {figures['far_side_after_stty']}")
    # The port sets the line a setting at a time: the far side passes through a mix for a moment.
    check(steady == "19200 baud, 1 stop bit", f"while the sender had the port: {figures['far_side_while_open']}")
    check(figures["far_side_after_close"] == figures["far_side_after_stty"],
          f"after the sender closed the port: {figures['far_side_after_close']}")


CASES = {
    "upgrade": case_upgrade,
    "pull-sending": case_pull_sending,
    "pull-waiting": case_pull_waiting,
    "pull-closing": case_pull_closing,
    "station": case_station,
    "settings": case_settings,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--initrd", required=True)
    parser.add_argument("--wire", action="append", default=[], metavar="NAME=FILE",
                        help="the bytes a map puts on the wire after \"y\" (tqm5150-send --dry-run --wire)")
    parser.add_argument("--out", required=True, help="folder for the logs and the figures")
    parser.add_argument("--memory", type=int, default=512)
    parser.add_argument("cases", nargs="*", help=f"the cases to run (default: all of {', '.join(CASES)})")
    args = parser.parse_args()
    host = {"wire": {}}
    for item in args.wire:
        name, _, path = item.partition("=")
        with open(path, "rb") as f:
            host["wire"][name] = f.read()
    names = args.cases or list(CASES)
    for name in names:
        if name not in CASES:
            parser.error(f"no case {name}")
    os.makedirs(args.out, exist_ok=True)
    results = {"cases": {}, "host": host_facts()}
    with tempfile.TemporaryDirectory(prefix="tqm-vm-") as workdir:
        cpu0 = os.times()
        m = Machine(args.kernel, args.initrd, workdir, os.path.join(args.out, "machine.log"), args.memory)
        results["boot_s"] = round(m.boot_seconds, 2)
        print(f"vm-check: the machine is up after {m.boot_seconds:.1f} s", flush=True)
        passed = failed = 0
        try:
            for name in names:
                figures = {}
                started = now()
                try:
                    m.receiver.switch_off()
                    m.ensure_plugged()
                    CASES[name](m, host, figures)
                    verdict = "passed"
                    passed += 1
                except Failed as e:
                    verdict = f"FAILED: {e}"
                    failed += 1
                except Exception:
                    verdict = "FAILED: " + traceback.format_exc()
                    failed += 1
                seconds = round(now() - started, 1)
                results["cases"][name] = {"result": verdict, "seconds": seconds, "figures": figures}
                print(f"vm-check: {name}: {verdict} ({seconds} s) {json.dumps(figures, ensure_ascii=False)}",
                      flush=True)
                if verdict != "passed":
                    m.run("dmesg | tail -n 20; ls -l /dev/ttyUSB* 2>&1", want=None)
        finally:
            m.stop()
            cpu1 = os.times()
            results["qemu_cpu_s"] = round(cpu1.children_user + cpu1.children_system
                                          - cpu0.children_user - cpu0.children_system, 1)
    with open(os.path.join(args.out, "result.json"), "w") as f:
        json.dump(results, f, indent=1, ensure_ascii=False)
    print(f"vm-check: {passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


def host_facts():
    model = ""
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    return {"cpu": model, "cores": os.cpu_count(), "load": os.getloadavg()[0],
            "qemu": subprocess.run(["qemu-system-x86_64", "--version"], capture_output=True,
                                   text=True).stdout.splitlines()[0]}


if __name__ == "__main__":
    sys.exit(main())
