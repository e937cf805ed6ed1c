// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/records.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <string>
#include <vector>

namespace sender
{

// What the send loop will write for lines[0..lineCount-1], counted without building it.
using tqm::WireTotals;
using tqm::wireTotals;

// The frames the send loop will write, one a line in hexadecimal after the 1-based number of the
// map line they come from ("    2: 01 00 10 A1 4E 3A"); an end marker is a line of its own ("3B").
QByteArray frameListing(const std::vector<std::string> &lines, std::int16_t lineCount);

} // namespace sender
