// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>

// A settings text such as "19200,n,8,1": baud, parity letter, data bits, stop bits.
struct LineSettings {
    int baud = 19200;
    char parity = 'n';   // n, e, o, m, s
    int dataBits = 8;    // 5..8
    double stopBits = 1; // 1, 1.5, 2

    static std::optional<LineSettings> parse(const QString &text);
    // Bits on the wire per character: start bit, data, parity, stop bits.
    double bitsPerChar() const;
};
