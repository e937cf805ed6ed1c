// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "history/upgradehistory.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tqm::history
{

// The records from the day `since` on (local time) and of the map `mapFile`, in their order.
// `mapFile` matches a record's map path or, for a file that can be read, its contents: a copy
// under another name is the same map. An invalid date or an empty name filters nothing.
QList<Record> filterRecords(const QList<Record> &records, const QDate &since, const QString &mapFile);

} // namespace tqm::history
