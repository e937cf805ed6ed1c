// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/endings.h"

// What tqm5150-send ends with: the desk's exit codes, by their names in the sender.
namespace sender
{
using tqm::desk::ExitCode;
using tqm::desk::Interrupted;
using tqm::desk::LineLost;
using tqm::desk::MapRefused;
using tqm::desk::NotReady;
using tqm::desk::PortNotOpened;
using tqm::desk::Success;
using tqm::desk::UpgradeFailed;
using tqm::desk::UsageOrMap;
} // namespace sender
