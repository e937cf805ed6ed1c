// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sender/senderoptions.h"

// The modes of tqm5150-send, one a run, as the terminal shows them; each returns the exit code.
// They need a QCoreApplication. With --json a mode ends with its summary on standard output.
namespace sender
{

class Terminal;

// --list-ports: where COM1..COM4 lead now.
int listPorts(const SenderOptions &options, Terminal &terminal);
// --history: the latest records as a table (newest last), with --csv every record as CSV, with
// --json as an array.
int showHistory(const SenderOptions &options, Terminal &terminal);
// --check: every problem of the map with its line number.
int checkMap(const SenderOptions &options, Terminal &terminal);
// --dry-run: the frames listed, or with --wire the bytes that would go out written to a file.
int dryRun(const SenderOptions &options, Terminal &terminal);
// The upgrade on every port given at once, each a desk session on a thread of its own; Ctrl+C stops
// them all. 0 when every unit on every port succeeded, else the first failure's code by port order.
int upgrade(const SenderOptions &options, Terminal &terminal);

} // namespace sender
