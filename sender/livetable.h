// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portstatus.h"

#include <QList>
#include <QStringList>

namespace sender
{

// The live table of several ports on a terminal: a heading and a row per port.
QStringList liveTable(const QList<tqm::desk::PortStatus> &statuses, bool repeat);

// The line a port ends with: how it ended, and under --repeat its day.
QString summaryRow(const tqm::desk::PortStatus &status, const QList<tqm::desk::UnitResult> &units,
                   bool repeat, int exitCode);

} // namespace sender
