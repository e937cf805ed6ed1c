// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// How a run (or one unit of a run) ends, in one table: the name --json prints, the outcome the
// history records, the exit code and the words a desk reads. The sender, its history table and
// the station all read this table.
namespace tqm::desk
{

// What the programs end with; scripts tell the outcomes apart by these.
enum ExitCode : int {
    Success = 0,       // the receiver took the map (or: --check found nothing, a dry run went through)
    UpgradeFailed = 1, // everything was sent, but the receiver's answer was not 77 or 78 characters
    UsageOrMap = 2,    // bad options, or the map file cannot be read
    MapRefused = 3,    // the map check found problems (without --force; --check)
    PortNotOpened = 4, // the port is missing, busy or not accessible
    NotReady = 5,      // the receiver said nothing within the wait
    LineLost = 6,      // the line went away before the unit ended, or stopped taking data (stalled)
    Interrupted = 130, // stopped by the user: Ctrl+C, SIGTERM, SIGHUP, the station's stop
};

enum class Ending {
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

struct EndingRow {
    Ending ending;
    QString name;    // snake_case, as --json spells the verdict
    QString outcome; // as the history records an attempt that ended so; empty: never recorded
    int exitCode;
    QString text; // a few Korean words for tables and the history
    QString word; // the one word a tile shows big for a unit that ended so
};

const EndingRow &endingRow(Ending ending);
// The ending an attempt recorded in the history stands for (None for an unknown outcome).
Ending endingOfOutcome(const QString &outcome);
// The Korean words of a history outcome; an unknown outcome as it is spelled.
QString outcomeText(const QString &outcome);
// Every ending that the history can hold, in the table's order.
QList<Ending> recordedEndings();

} // namespace tqm::desk
