// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/hexcodec.h"

namespace tqm
{

int hexDigit(char c)
{
    // Unsigned, so that a high byte cannot alias a digit.
    const auto u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::int16_t Str2Hex(std::string_view text)
{
    int acc = 0;
    const std::size_t n = text.size() < 2 ? text.size() : 2;
    for (std::size_t i = 0; i < n; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        acc = acc * 16 + digit;
    }
    return static_cast<std::int16_t>(acc & 0xFF);
}

} // namespace tqm
