// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/verdict.h"

#include <limits>

namespace tqm
{

bool upgradeSucceeded(std::int16_t rxCount)
{
    return rxCount == kSuccessLow || rxCount == kSuccessHigh;
}

std::int16_t countRead(std::int16_t rxCount)
{
    // Saturates rather than wraps: 32767 stays 32767, while 76 becomes 77, a success count.
    if (rxCount >= std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(rxCount + 1);
}

} // namespace tqm
