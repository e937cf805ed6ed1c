// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "upgradehistory.h"

#include <QString>

namespace sender
{

// What every history record of this run shares: the program, the host and the map.
struct AttemptContext {
    QString historyPath; // empty: no record is written
    QString program;
    QString version;
    QString host;
    QString mapPath; // absolute
    tqm::history::MapFingerprint map;
    int lines = 0;
    qint64 framesTotal = 0;

    static AttemptContext forMap(const QString &mapFile, int lines, qint64 framesTotal);
};

// Appends one record to the history. Ports run on threads of their own: one record at a time from
// this process (the history's lock is between processes). Empty on success, otherwise the warning
// to show; an upgrade never fails for it.
QString appendAttempt(const AttemptContext &context, const tqm::history::Record &record);

} // namespace sender
