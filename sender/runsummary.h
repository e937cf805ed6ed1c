// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace sender
{

// How a run (or one unit of a --repeat run) ended; --json spells it in snake_case.
enum class Verdict {
    None, // not ended yet
    Success,
    Failure, // everything sent, the receiver's answer was not 77 or 78 characters
    UnreadableMap,
    MapRefused,
    Checked,
    DryRun,
    PortNotOpened,
    NotReady,
    LineLost,
    Interrupted,
};

QString verdictName(Verdict verdict);

// What --json prints at the end of a run.
struct RunSummary {
    QString map;
    QString port;
    QString device;
    int lines = 0;
    qint64 frames = 0; // whole frames handed to the port (in a dry run: the frames that would be)
    qint64 framesTotal = 0;
    qint64 bytes = 0;
    qint64 bytesTotal = 0;
    double seconds = 0; // the transfer, from the first frame to the last handed to the port
    int charsHeard = 0; // since the port was opened (under --repeat: since it armed)
    int lineErrors = 0; // framing, parity and overrun errors the driver counted
    QJsonArray problems;
    bool forced = false;
    bool dryRun = false;
    Verdict verdict = Verdict::None;
    int exitCode = 0;
    int unit = 0; // under --repeat: 1, 2, ...

    QJsonObject toJson() const;
};

} // namespace sender
