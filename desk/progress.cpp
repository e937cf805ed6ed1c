// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/progress.h"

#include <algorithm>
#include <cmath>

namespace tqm::desk
{

ProgressFigures progressFigures(const ProgressSnapshot &s)
{
    ProgressFigures f;
    // Bytes on the line are kept within 0..bytesTotal, so neither percent nor time left goes out
    // of range.
    const double done = std::clamp(s.bytesOnLine, 0.0, double(s.bytesTotal));
    // Floor keeps 100 for a finished transfer only: 999 of 1000 bytes gives 99; an empty transfer
    // counts as 100.
    f.percent = s.bytesTotal > 0 ? int(std::floor(100.0 * done / double(s.bytesTotal))) : 100;
    // Before a full second, or before any byte, the measured rate is unreliable, so the line's
    // nominal rate is used.
    f.bytesPerSecond = (s.seconds >= 1.0 && done > 0) ? done / s.seconds : s.lineBytesPerSecond;
    f.secondsLeft = f.bytesPerSecond > 0 ? (double(s.bytesTotal) - done) / f.bytesPerSecond : 0;
    return f;
}

QString durationText(double seconds)
{
    // Rounds up and never below zero: 0.2 s shows 0:01, a negative value 0:00.
    const qint64 total = qint64(std::ceil(std::max(0.0, seconds)));
    // 3725 s gives 1:02:05; 125 s gives 2:05, as minutes are not padded without hours.
    const qint64 h = total / 3600, m = total / 60 % 60, sec = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

QString progressText(const ProgressSnapshot &s)
{
    const ProgressFigures f = progressFigures(s);
    return QStringLiteral("전송 중 %1%  프레임 %2/%3  %4 B/s  남은 시간 %5")
        .arg(f.percent, 3)
        .arg(s.frames)
        .arg(s.framesTotal)
        .arg(qRound64(f.bytesPerSecond))
        .arg(durationText(f.secondsLeft));
}

} // namespace tqm::desk
