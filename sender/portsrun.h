// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/loadedmap.h"
#include "sender/jsonoutput.h"
#include "sender/senderoptions.h"

#include <QJsonValue>

namespace sender
{

class Terminal;

// The desk's settings for the options' upgrade, records made as tqm5150-send.
tqm::desk::SessionSettings sessionSettings(const SenderOptions &options, int progressIntervalMs);

// Upgrades on every port of the options at once, each a desk session (one port in this thread,
// several on a thread each), shown on the terminal; Ctrl+C stops them all. Returns the exit code
// (0 when every unit on every port succeeded, else the first failure's by port order) and puts the
// summary into `json`: one object for one port, an array of them for several.
int runPorts(const SenderOptions &options, const tqm::desk::MapPtr &map, const RunSummary &base,
             Terminal &terminal, QJsonValue &json);

} // namespace sender
