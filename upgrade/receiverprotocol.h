// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class SerialComm;

// What the receiver expects of an upgrade, in one place for the main window and the command-line
// sender: the line, the readiness threshold, the start byte and its delay, the verdict's delay and
// how its answers are counted.
namespace tqm::protocol
{

// 19200 baud, no parity, 8 data bits, 1 stop bit.
inline QString lineSettings()
{
    return QStringLiteral("19200,n,8,1");
}

// The receiver is ready once it has said more than this many characters.
constexpr int kReadyAbove = 4;
inline bool receiverReady(std::int16_t rxCount)
{
    return rxCount > kReadyAbove;
}

// Sent once the user confirmed; the frames follow after the start delay.
inline QByteArray startByte()
{
    return QByteArrayLiteral("y");
}
constexpr int kStartDelayMs = 8000;
// After the last frame, the receiver's answers are judged this much later.
constexpr int kVerdictDelayMs = 1000;

// Reads every waiting character off the port and counts it into `rxCount` (a failed read too; a
// run of kMaxFailedReads failed reads ends the drain, so a port that keeps failing cannot hold the
// caller).
// With `heard`, the characters read are kept there too, at most kKeepHeard of them (a record keeps
// what the receiver said).
constexpr int kMaxFailedReads = 3;
constexpr int kKeepHeard = 256;
void drainInto(SerialComm &port, std::int16_t &rxCount, QByteArray *heard = nullptr);

} // namespace tqm::protocol
