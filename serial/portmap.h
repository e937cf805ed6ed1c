#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

// Where the device behind a COMn name came from.
enum class PortSource {
    Environment,  // TQM5150_COMn
    SettingsFile, // COMn in the [ports] group of the per-user settings file
    Detected,     // a serial port found on this machine (Linux)
    Platform,     // the platform's own port of that name (Windows: COMn)
    Missing,      // nothing behind this number: opening it fails as a missing device does
};

struct PortAssignment {
    int number = 0; // 1..4
    QString device; // what QSerialPort (or the platform's port API) opens; empty: no port behind it
    PortSource source = PortSource::Missing;
};

// The device behind COM1..COM4, looked up afresh at each call so that an adapter plugged in after
// start is found at the next open. Strongest first:
//   1. the environment variable TQM5150_COMn (tests, scripts);
//   2. the key COMn in the [ports] group of portSettingsPath() (not on Windows);
//   3. on Linux, the ports this machine has, in a stable order: built-in UARTs with hardware
//      behind them (/dev/ttyS*, by number), then USB adapters (/dev/ttyACM*, /dev/ttyUSB*, by
//      name); they fill the numbers not set above, skipping devices that a setting already names.
//      On Windows COMn is the port of that name.
PortAssignment portAssignment(int port);
std::array<PortAssignment, 4> portAssignments();
QString portDevice(int port);
// A short English word for where an assignment came from, for listings.
QString portSourceName(PortSource source);

// The per-user settings file: ~/.config/tqm5150/ports.ini on Linux (honouring XDG_CONFIG_HOME).
QString portSettingsPath();

// The serial devices present on this machine, as device paths in any order. By default
// QSerialPortInfo::availablePorts() and, on Linux, every /dev/ttyS* that the kernel reports a UART
// behind (nodes without one are left out). Tests put in fixed lists; an empty function restores
// the default. Returns the previous lister.
using PortLister = std::function<QStringList()>;
PortLister setPortLister(PortLister lister);

// The ports detection hands out, in COM order, from what the lister reports (Linux only; empty
// elsewhere).
QStringList detectedPorts();
