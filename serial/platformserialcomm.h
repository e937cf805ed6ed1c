#pragma once

// The serial port implementation of the platform the program is built for: the Win32
// communications API on Windows (its Qt has no Serial Port module), QSerialPort elsewhere.
#ifdef _WIN32
#include "winserialcomm.h"
using PlatformSerialComm = WinSerialComm;
#else
#include "qtserialcomm.h"
using PlatformSerialComm = QtSerialComm;
#endif
