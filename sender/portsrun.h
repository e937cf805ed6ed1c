// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "attempthistory.h"
#include "runsummary.h"
#include "senderoptions.h"

#include <QJsonValue>
#include <cstdint>
#include <string>
#include <vector>

namespace sender
{

class Terminal;

// Upgrades on every port of the options at once, each exactly as a single run does (one port in
// this thread, several on a thread each); Ctrl+C stops them all. Returns the exit code (0 when
// every unit on every port succeeded, else the first failure's by port order) and puts the
// summary into `json`: one object for one port, an array of them for several.
int runPorts(const SenderOptions &options, const std::vector<std::string> &lines, std::int16_t lineCount,
             const RunSummary &base, const AttemptContext &attempt, Terminal &terminal, QJsonValue &json);

} // namespace sender
