// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portstatus.h"
#include "history/upgradehistory.h"

#include <QList>
#include <QString>
#include <QStringList>

// The desk's words for its tables, cell by cell, so that every view says the same; a view only
// lays the cells out.
namespace tqm::desk
{

// A port's status: port, (under repeat) the unit, stage, percent, frames, rate, time left, and how
// the last unit ended (under repeat the port's tally).
QStringList statusHeadings(bool repeat);
QStringList statusCells(const PortStatus &status, bool repeat);

// How a port ended, in a line: its ending, or under repeat its day with the first failure; and its
// exit code.
QString portEndText(const PortStatus &status, const QList<UnitResult> &units, bool repeat);

// An attempt of the history: when it started (in `timeFormat`, local time), program, port, unit,
// map, frames, characters heard, time, outcome.
QStringList historyHeadings();
QStringList historyCells(const tqm::history::Record &record, const QString &timeFormat);

} // namespace tqm::desk
