// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The console's windows show nothing beyond their design, and on Windows the program has no
// standard error: what is wrong in the port settings file (ports.ini) is written to a text file
// beside the upgrade history, where the manual sends the user, one line each, with the time.

// The file: "ports-ini-problems.txt" in the history's folder.
QString portSettingsProblemsPath();

// From now on every problem of the settings file goes to that file (each once per run).
void writePortSettingsProblemsBesideHistory();
