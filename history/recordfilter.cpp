// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "history/recordfilter.h"

#include <QDir>
#include <QFileInfo>

namespace tqm::history
{

QList<Record> filterRecords(const QList<Record> &records, const QDate &since, const QString &mapFile)
{
    QString mapPath, mapSha;
    if (!mapFile.isEmpty()) {
        // The map is made absolute with forward slashes, so it compares with a record's path
        // however either was spelled. Its hash is read once, not once per record.
        mapPath = QDir::fromNativeSeparators(QFileInfo(mapFile).absoluteFilePath());
        mapSha = fingerprint(mapFile).sha256;
    }
    QList<Record> out;
    for (const Record &r : records) {
        // The start is converted to local time before its day is taken, so the day boundary is the
        // local one.
        if (since.isValid() && r.started.toLocalTime().date() < since)
            continue;
        // A record is dropped only when its path differs and its hash cannot vouch for it. An
        // unreadable filter map (empty hash) leaves the path alone to decide.
        if (!mapPath.isEmpty() && QDir::fromNativeSeparators(r.mapPath) != mapPath &&
            (mapSha.isEmpty() || r.mapSha256 != mapSha))
            continue;
        out.append(r);
    }
    return out;
}

} // namespace tqm::history
