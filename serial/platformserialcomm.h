// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The backend of the platform the program is built for, by name, for tests that derive from it.
// The program itself gets its port from makeSerialComm().
#ifdef _WIN32
#include "serial/winserialcomm.h"
using PlatformSerialComm = WinSerialComm;
#else
#include "serial/qtserialcomm.h"
using PlatformSerialComm = QtSerialComm;
#endif
