// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "sim/simoptions.h"

#include <iosfwd>

namespace tqm::sim
{

// Runs the simulated receiver on a pseudo-terminal behind options.link until SIGINT, SIGTERM,
// SIGHUP or, with --exit-after-end, the end answer. Progress lines and the summary go to `out`,
// problems to `err`. Returns the exit status: 0, or 1 on a run-time failure.
int runSimulator(const Options &options, std::ostream &out, std::ostream &err);

} // namespace tqm::sim
