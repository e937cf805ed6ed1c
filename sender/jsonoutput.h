// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/mapcheck.h"
#include "desk/endings.h"
#include "desk/portchoice.h"
#include "desk/portstatus.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Everything --json prints, in one place.
namespace sender
{

class Terminal;

// How a run (or one unit of a --repeat run) ended: the desk's endings; --json spells them in
// snake_case.
using Verdict = tqm::desk::Ending;
QString verdictName(Verdict verdict);

// What --json prints for a run of a map mode, or for one unit.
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

    // The run's summary with one unit's ending.
    RunSummary withUnit(const tqm::desk::UnitResult &unit) const;
    QJsonObject toJson() const;
};

// A port's summary: its last unit; under --repeat also every unit, the tally and the port's code.
QJsonObject portJson(const RunSummary &base, const tqm::desk::PortChoice &port, const QString &device,
                     const QList<tqm::desk::UnitResult> &units, bool repeat, int exitCode);

// The map check's problems as --json lists them.
QJsonArray problemsJson(const std::vector<tqm::MapProblem> &problems);

// The ports --list-ports shows.
QJsonArray portsJson();

// A JSON object or array on standard output, indented.
void printJson(Terminal &terminal, const QJsonValue &value);

} // namespace sender
