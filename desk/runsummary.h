// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/loadedmap.h"
#include "desk/portchoice.h"
#include "desk/portstatus.h"

#include <QJsonObject>

namespace tqm::desk
{

class PortSession;

// How a run of a map ended, as scripts read it (tqm5150-send --json): the map's facts, how the run
// took the map, and how a unit ended (its port and device, what went out, what was heard, the
// ending's name and exit code from the endings table). A run that ended before any port did (a
// check, a dry run, a refused map) reports a unit with its ending alone.
struct RunSummary {
    MapPtr map;
    bool forced = false; // sent although the map check found problems
    bool dryRun = false;

    QJsonObject unitJson(const UnitResult &unit) const;
    // The unit of a run that ended before it opened `port`: its port and device and the ending.
    static UnitResult unopened(const PortChoice &port, Ending ending, int exitCode);
    // A port's: its last unit; under repeat also every unit, the tally and the port's exit code.
    QJsonObject portJson(const PortSession &session) const;
};

} // namespace tqm::desk
