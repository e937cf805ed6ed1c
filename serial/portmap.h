// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// Where the device behind a COMn name came from.
enum class PortSource {
    Environment,  // TQM5150_COMn
    SettingsFile, // COMn in the [ports] group of the per-user settings file
    Detected,     // a serial port found on this machine
    Platform,     // the platform's own port of that name (Windows: COMn)
    Missing,      // nothing behind this number: opening it fails as a missing device does
};

struct PortAssignment {
    int number = 0; // 1..4
    QString device; // what the port opens; empty: no port behind it
    PortSource source = PortSource::Missing;
    QString description; // the adapter's friendly name, where the system has one

    // For machine-readable listings: port, device, name, and an English word for the source
    // ("environment", "settings file", "detected", "platform", "none").
    QJsonObject toJson() const;
    // For people: "COM1  /dev/ttyUSB0  (자동 감지)", with the adapter's name where the system has one.
    QString line() const;
};

// How COMn numbers are handed out: the rules of one platform (tests try them all on any machine).
enum class PortRules { Linux, Windows, OtherUnix };
PortRules nativePortRules();

// The device behind COM1..COM4, looked up afresh at each call so that an adapter plugged in after
// start is found at the next open. Strongest first:
//   1. the environment variable TQM5150_COMn (tests, scripts);
//   2. the key COMn (any case) in the [ports] group of portSettingsPath() (or before any group);
//   3. the ports this machine has, filling the numbers not set above and skipping devices a
//      setting already names. A port detected under a number keeps it for as long as it stays
//      present, whatever appears meanwhile (the memory is the process's). Otherwise on Linux in a
//      stable order: built-in UARTs with hardware behind them (/dev/ttyS*, by number), then USB
//      adapters (/dev/ttyACM*, /dev/ttyUSB*, by name). On Windows a COM1..COM4 that exists keeps
//      its number and the other ports fill the numbers left: USB adapters first, then other ports,
//      then modems, each by number; Bluetooth ports never get a number by detection (a Bluetooth
//      serial link whose far side is off takes seconds to fail). A number still left is the port
//      of its name, unless that is a Bluetooth port.
std::array<PortAssignment, 4> portAssignments(PortRules rules = nativePortRules());
PortAssignment portAssignment(int port, PortRules rules = nativePortRules());
QString portDevice(int port);
// Whether two names reach the same device ("COM7" and "\\.\com7"; a link and its node).
bool sameSerialDevice(const QString &a, const QString &b);

// The per-user settings file: ~/.config/tqm5150/ports.ini on Linux (honouring XDG_CONFIG_HOME),
// %APPDATA%\tqm5150\ports.ini on Windows.
QString portSettingsPath();
// Lines of the settings file that cannot be understood are reported here, naming file and line,
// each once per process, so that each program tells them through its own writer (the sender's
// terminal; a window program on Windows has no standard error). None is set by default. Called
// from whichever thread looks a port up, one call at a time. Returns the previous reporter.
using PortSettingsReporter = std::function<void(const QString &)>;
PortSettingsReporter setPortSettingsReporter(PortSettingsReporter reporter);
// The problems of the settings file found since the last call, each once, oldest first: for a
// window that shows them. Safe from any thread.
QStringList takePortSettingsProblems();

// What kind of device a serial port is, as far as the system tells.
enum class PortKind { Other, Usb, Bluetooth, Modem };

// A serial port present on this machine.
struct FoundPort {
    QString device;      // a device path (/dev/ttyUSB0) or port name (COM7)
    QString description; // the system's friendly name, may be empty
    PortKind kind = PortKind::Other;
};
// The serial ports present, in any order. By default, on Linux QSerialPortInfo::availablePorts()
// and every /dev/ttyS* that the kernel reports a UART behind; on Windows the registry's serial-port
// map with the friendly names of the ports' devices. Tests put in fixed lists; an empty function
// restores the default; either forgets the numbers detected ports kept. Each returns the previous
// one.
using PortFinder = std::function<QList<FoundPort>()>;
PortFinder setPortFinder(PortFinder finder);
using PortLister = std::function<QStringList()>; // the same, device names only
PortLister setPortLister(PortLister lister);

// What kind of port a Windows serial port is, from the name its driver entered in the system's
// serial-port map ("\Device\VCP0", "\Device\BthModem0") and its device's instance ID
// ("USB\VID_0403&PID_6001\...", "BTHENUM\{...}"), either may be empty.
PortKind windowsPortKind(const QString &driverName, const QString &instanceId);

// The ports detection hands out, in COM order, from what the finder reports.
QList<FoundPort> detectedPorts(PortRules rules = nativePortRules());
