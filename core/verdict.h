// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

namespace tqm
{

// The receiver answers a complete upgrade with exactly this many characters, counted from
// program start (its start-up output included).
constexpr std::int16_t kSuccessLow = 77, kSuccessHigh = 78;

// True only for a receive count of exactly 77 or 78.
bool upgradeSucceeded(std::int16_t rxCount);

// The receive count after one more read: +1, but it stays at 32767 instead of wrapping.
std::int16_t countRead(std::int16_t rxCount);

} // namespace tqm
