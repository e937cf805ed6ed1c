// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <windows.h>

// The Win32 calls the Windows port makes, as a table of function pointers: tests put in their own
// to play drivers that misbehave in ways Wine's serial layer never does (refused settings, reads
// that return nothing at once, requests that never complete, a device that vanishes).
struct Win32CommApi {
    decltype(&::CreateFileW) CreateFileW;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::SetupComm) SetupComm;
    decltype(&::GetCommState) GetCommState;
    decltype(&::SetCommState) SetCommState;
    decltype(&::GetCommTimeouts) GetCommTimeouts;
    decltype(&::SetCommTimeouts) SetCommTimeouts;
    decltype(&::PurgeComm) PurgeComm;
    decltype(&::ClearCommError) ClearCommError;
    decltype(&::ReadFile) ReadFile;
    decltype(&::WriteFile) WriteFile;
    decltype(&::GetOverlappedResult) GetOverlappedResult;
    decltype(&::CancelIoEx) CancelIoEx;
};

// The system's own functions.
const Win32CommApi &win32CommSystemApi();
// The table the port uses, read at each call; by default the system's.
Win32CommApi &win32CommApi();
