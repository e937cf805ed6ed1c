// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/loadedmap.h"
#include "desk/portchoice.h"
#include "upgrade/receiverprotocol.h"

#include <QString>

namespace tqm::desk
{

// How a port works through its receivers; the same for every port of a run.
struct SessionSettings {
    int firstWaitMs = 120000; // for the first receiver, from the moment the port opened; 0: no limit
    int nextWaitMs = 0;       // for the receivers after it (from the moment the port armed); 0: no limit
    int startDelayMs = tqm::protocol::kStartDelayMs;
    int repeat = 0;     // 0: one receiver; -1: one after another until stopped; N: N receivers
    int quietMs = 3000; // between receivers, the line is quiet this long before the port arms
    int firstUnit = 1;  // under repeat, the number of the first receiver (a session that goes on)
    int progressIntervalMs = 5000;
    // The record of each attempt: which program made it; no path: no record.
    QString program;
    QString version;
    QString historyPath;
};

// Everything a port's session is given: which port, which map, how. Set once, read by the session
// and each of its units.
struct PortJob {
    PortChoice port;
    MapPtr map;
    SessionSettings settings;

    bool repeating() const { return settings.repeat != 0; }
};

} // namespace tqm::desk
