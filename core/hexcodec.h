// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string_view>

namespace tqm
{

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other byte: bytes are compared
// exactly, so a byte >= 0x80 never aliases a digit.
int hexDigit(char c);

// Decodes up to two hexadecimal digits (0-9, a-f, A-F) from the start of `text`.
// Decoding never fails: it stops at the first character that is not a digit (or at the end
// of the text) and keeps what it has gathered; characters from the third on are ignored.
// Bytes are compared exactly, so bytes >= 0x80 and NUL are foreign characters.
// The result is always 0..255.
std::int16_t Str2Hex(std::string_view text);

} // namespace tqm
