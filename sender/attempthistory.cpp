// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "attempthistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace sender
{

// Holds everything the run's records share. The map's path is made absolute with native
// separators, and its fingerprint is taken once here.
AttemptContext AttemptContext::forMap(const QString &mapFile, int lines, qint64 framesTotal)
{
    AttemptContext c;
    c.historyPath = tqm::history::defaultPath();
    c.program = QStringLiteral("tqm5150-send");
    c.version = QCoreApplication::applicationVersion();
    c.host = tqm::history::hostName();
    c.mapPath = QDir::toNativeSeparators(QFileInfo(mapFile).absoluteFilePath());
    c.map = tqm::history::fingerprint(mapFile);
    c.lines = lines;
    c.framesTotal = framesTotal;
    return c;
}

QString appendAttempt(const AttemptContext &context, const tqm::history::Record &record)
{
    // With no path, nothing is written and there is no warning.
    if (context.historyPath.isEmpty())
        return {};
    // A single function-static mutex for the whole process, so appends from port threads come one
    // after another.
    static QMutex oneAtATime;
    QMutexLocker locker(&oneAtATime);
    const QString error = tqm::history::append(record, context.historyPath);
    if (error.isEmpty())
        return {};
    // The warning names the history file and the error; the caller shows it, and the upgrade goes
    // on.
    return QStringLiteral("경고: 업그레이드 기록을 쓸 수 없습니다 (%1): %2").arg(context.historyPath, error);
}

} // namespace sender
