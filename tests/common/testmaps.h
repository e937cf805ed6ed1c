// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Helpers shared by the tests: settling deferred deletes and building map files.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QString>
#include <algorithm>

namespace tqmtest
{

// Windows unloaded inside a handler are deleted later, through the event loop; let that happen.
inline void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One Intel HEX record with a correct checksum, upper-case, without line end.
inline QByteArray hexRecord(int type, int address, const QByteArray &data)
{
    QByteArray body;
    body.append(char(data.size()));
    body.append(char((address >> 8) & 0xFF));
    body.append(char(address & 0xFF));
    body.append(char(type));
    body.append(data);
    int sum = 0;
    for (char c : body)
        sum += static_cast<unsigned char>(c);
    body.append(char((0x100 - (sum & 0xFF)) & 0xFF));
    return ":" + body.toHex().toUpper();
}

// A map of `frames` data bytes in records of 16 in segment 1000, ending with an end-of-file
// record; CR LF line ends. Byte i of the data is i & FF.
inline QByteArray mapOfFrames(int frames)
{
    QByteArray map = hexRecord(2, 0, QByteArray::fromHex("1000")) + "\r\n";
    for (int at = 0; at < frames; at += 16) {
        const int n = std::min(16, frames - at);
        QByteArray data;
        for (int i = 0; i < n; ++i)
            data.append(char((at + i) & 0xFF));
        map += hexRecord(0, at & 0xFFFF, data) + "\r\n";
    }
    return map + hexRecord(1, 0, {}) + "\r\n";
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace tqmtest
