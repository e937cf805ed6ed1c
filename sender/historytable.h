// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sender/senderoptions.h"
#include "history/upgradehistory.h"

#include <QList>
#include <QStringList>

namespace sender
{

class Terminal;

// The records --since and --map leave, oldest first. --map matches the map's path or, for a file
// that can be read, its contents (a copy under another name is the same map).
QList<tqm::history::Record> filterHistory(const QList<tqm::history::Record> &records,
                                          const SenderOptions &options);

// The records as a table, one a line under a heading.
QStringList historyTable(const QList<tqm::history::Record> &records);

// --history: the latest records as a table (newest last), or with --csv every record as CSV, or
// with --json as an array. Returns the exit code.
int showHistory(const SenderOptions &options, Terminal &terminal);

} // namespace sender
