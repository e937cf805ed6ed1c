// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/portchoice.h"

#include "serial/portmap.h"

#include <QRegularExpression>

namespace tqm::desk
{

namespace
{

// "COM1".."COM4" (any case) gives 1..4; anything else is a device name, 0.
int commPortNumber(const QString &port)
{
    // Compiled once; the anchors make "COM5", "COM10" or "xCOM1" no match, so they count as device
    // names.
    static const QRegularExpression com(QStringLiteral("^COM([1-4])$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(port);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

PortChoice portChoice(const QString &name)
{
    const QString given = name.trimmed();
    const int n = commPortNumber(given);
    // A given " com3 " becomes {"COM3", 3}; "/dev/ttyUSB0" stays {"/dev/ttyUSB0", 0}.
    return n > 0 ? PortChoice{QStringLiteral("COM%1").arg(n), n} : PortChoice{given, 0};
}

PortChoice listedPortChoice(const QString &name)
{
    const PortChoice choice = portChoice(name);
    // On Windows the listed COMn keeps its normalised name but number 0, so it opens as the device
    // of that name.
    if (choice.commPort > 0 && nativePortRules() == PortRules::Windows)
        return PortChoice{choice.name, 0};
    return choice;
}

QString deviceOf(const PortChoice &port)
{
    // portDevice() may give an empty string when the number leads nowhere.
    return port.commPort > 0 ? portDevice(port.commPort) : port.name;
}

} // namespace tqm::desk
