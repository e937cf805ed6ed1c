// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What tqm5150-send ends with; scripts tell the outcomes apart by these.
namespace sender
{

enum ExitCode : int {
    Success = 0,       // the receiver took the map (or: --check found nothing, a dry run went through)
    UpgradeFailed = 1, // everything was sent, but the receiver's answer was not 77 or 78 characters
    UsageOrMap = 2,    // bad options, or the map file cannot be read
    MapRefused = 3,    // the map check found problems (without --force; --check)
    PortNotOpened = 4, // the port is missing, busy or not accessible
    NotReady = 5,      // the receiver said nothing within --wait seconds
    LineLost = 6,      // the line went away before the transfer ended, or stopped taking data (stalled)
    Interrupted = 130, // Ctrl+C (or SIGTERM, SIGHUP): stopped at once
};

} // namespace sender
