// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/hexcodec.h"

namespace tqm
{

namespace
{

// -1 for anything that is not an ASCII hex digit; unsigned so that high bytes cannot alias digits.
int digitValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::int16_t Str2Hex(std::string_view text)
{
    int acc = 0;
    const std::size_t n = text.size() < 2 ? text.size() : 2;
    for (std::size_t i = 0; i < n; ++i) {
        const int digit = digitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0)
            break;
        acc = acc * 16 + digit;
    }
    return static_cast<std::int16_t>(acc & 0xFF);
}

} // namespace tqm
