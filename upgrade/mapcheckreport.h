// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/mapcheck.h"

#include <QString>
#include <QStringList>
#include <vector>

// The map check in the program's words (Korean), shared by the console's log and the
// command-line sender.

// What a kind of problem is, as a short noun phrase.
QString mapProblemText(tqm::MapProblemKind kind);

// One short line per kind found, without line end, in the order of the kinds: what, how many
// places and the first line number. Empty for a clean file.
QStringList mapProblemSummaryLines(const std::vector<tqm::MapProblem> &problems);

// One problem with its line number, for a full listing.
QString mapProblemLine(const tqm::MapProblem &problem);

// Why a map with no data frames is never sent, whatever its problems and whatever the user allows:
// the receiver would get only the start byte and stay in download mode.
QString noFramesText();
