// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/settingsproblems.h"

#include "history/upgradehistory.h"
#include "serial/portmap.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString portSettingsProblemsPath()
{
    // The problems file sits in the same directory as the default history file.
    const QFileInfo history(tqm::history::defaultPath());
    return QDir::toNativeSeparators(history.absolutePath() + QStringLiteral("/ports-ini-problems.txt"));
}

void writePortSettingsProblemsBesideHistory()
{
    // Called from whichever thread reads the settings file, one call at a time.
    setPortSettingsReporter([](const QString &problem) {
        const QString path = portSettingsProblemsPath();
        // The directory is made first, because the open below fails in a missing directory.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // If the file cannot be opened, this problem is not written anywhere.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        // The timestamp is local time, to the second.
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
#ifdef Q_OS_WIN
        // Lines end the way the platform's text tools expect.
        const QString end = QStringLiteral("\r\n");
#else
        const QString end = QStringLiteral("\n");
#endif
        // Each problem is appended as one UTF-8 line: the timestamp, a space, the problem text and
        // the line end.
        file.write((time + QLatin1Char(' ') + problem + end).toUtf8());
    });
}
