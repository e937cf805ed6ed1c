// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>

namespace tqm::desk
{

// How far a transfer is.
struct ProgressSnapshot {
    qint64 frames = 0; // frames handed to the port
    qint64 framesTotal = 0;
    double bytesOnLine = 0; // bytes that have left the line: handed to the port minus what still waits
    qint64 bytesTotal = 0;
    double seconds = 0;               // since the first frame
    double lineBytesPerSecond = 1920; // 19200 baud, 10 bits a character
};

struct ProgressFigures {
    int percent = 0;           // of the bytes
    double bytesPerSecond = 0; // measured, or the line's rate before there is a second of history
    double secondsLeft = 0;
};

// From the first second on, the rate measured so far; before that the line's own rate, so that
// the time left is there from the start.
ProgressFigures progressFigures(const ProgressSnapshot &snapshot);

// "m:ss", or "h:mm:ss" from an hour on.
QString durationText(double seconds);

// One progress line: percent, frames, bytes per second, time left.
QString progressText(const ProgressSnapshot &snapshot);

} // namespace tqm::desk
