#pragma once

#include <QString>

// Where the device behind a COMn name came from.
enum class PortSource {
    Environment, // TQM5150_COMn
    Platform,    // the platform's own n-th serial port
};

struct PortAssignment {
    int number = 0;  // 1..4
    QString device;  // what QSerialPort (or the platform's port API) opens; empty: no port behind it
    PortSource source = PortSource::Platform;
};

// The device behind COM1..COM4, looked up afresh at each call: the environment variable
// TQM5150_COMn when set (a USB adapter, a pseudo-terminal, a symlink), else the platform's own
// n-th serial port.
PortAssignment portAssignment(int port);
QString portDevice(int port);
// A short English word for where an assignment came from, for listings.
QString portSourceName(PortSource source);
