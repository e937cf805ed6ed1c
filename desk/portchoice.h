// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace tqm::desk
{

// One port as a desk names it.
struct PortChoice {
    QString name;     // COM1..COM4 (normalised) or a device as given
    int commPort = 0; // 1..4 for COMn, 0 for a device used as it is
};

// The rule every front follows: COM1..COM4 (any case, blanks around it ignored) is the program's
// port number n; anything else is a device used as it is.
PortChoice portChoice(const QString &name);
// A port picked from the list of the machine's ports (the station's): the device itself. On
// Windows a port COM1..COM4 is a device of that name, which the program's number n may not reach
// (a port that kept number 1 while COM1 was plugged in later has it); a COMn that names no device
// (on Linux) is the program's number, as portChoice() has it.
PortChoice listedPortChoice(const QString &name);
// The device a port would open now: where its COMn leads (empty: nowhere), else its own name.
QString deviceOf(const PortChoice &port);

} // namespace tqm::desk
