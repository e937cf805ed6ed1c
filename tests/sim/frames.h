// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

// A frame as the console sends it: segment, address high, address low, data, checksum, ":".
// A non-zero checksumError spoils the checksum by that much.
inline QByteArray frame(int segment, int high, int low, int data, int checksumError = 0)
{
    const int checksum = (-(segment + high + low + data) + checksumError) & 0xFF;
    QByteArray bytes;
    for (const int b : {segment, high, low, data, checksum, 0x3A})
        bytes.append(char(b));
    return bytes;
}
