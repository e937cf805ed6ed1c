#pragma once

#include <QString>

// The device behind COM1..COM4: the environment variable TQM5150_COMn when set (a USB adapter,
// a pseudo-terminal, a symlink), else the platform's own n-th serial port.
QString portDevice(int port);
