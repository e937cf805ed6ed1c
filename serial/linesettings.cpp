// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/linesettings.h"

#include <QStringList>

std::optional<LineSettings> LineSettings::parse(const QString &text)
{
    // Exactly four fields are required, and any unparsable or out-of-range field gives nullopt
    // rather than a default; "19200,N,8,1" parses, "19200,n,9,1" does not.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    LineSettings s;
    bool ok = false;
    s.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0)
        return std::nullopt;
    const QString parity = parts[1].trimmed().toLower();
    // The length check is needed because contains() alone would also accept a substring such as
    // "eo".
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity))
        return std::nullopt;
    s.parity = parity.at(0).toLatin1();
    s.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || s.dataBits < 5 || s.dataBits > 8)
        return std::nullopt;
    s.stopBits = parts[3].trimmed().toDouble(&ok);
    if (!ok || !(s.stopBits == 1 || s.stopBits == 1.5 || s.stopBits == 2))
        return std::nullopt;
    return s;
}

double LineSettings::bitsPerChar() const
{
    // "19200,n,8,1" gives 1 + 8 + 0 + 1 = 10 bits, and "9600,e,7,1.5" gives 1 + 7 + 1 + 1.5 =
    // 10.5.
    return 1 + dataBits + (parity == 'n' ? 0 : 1) + stopBits;
}
