// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sender/senderoptions.h"

namespace sender
{

class Terminal;

// Runs what the options ask for (list the ports, check the map, a dry run, or the upgrade) and
// returns the exit code. Needs a QCoreApplication; runs the event loop while it waits.
int runSender(const SenderOptions &options, Terminal &terminal);

} // namespace sender
