// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/upgradestate.h"

void UpgradeState::emptyMapLines()
{
    for (std::string &line : MapLines)
        std::string().swap(line);
}
