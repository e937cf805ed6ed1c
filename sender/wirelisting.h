#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <string>
#include <vector>

namespace sender
{

struct WireTotals {
    qint64 frames = 0;
    qint64 endMarkers = 0;
    qint64 bytes = 0;
};

// What the send loop will write for lines[0..lineCount-1], counted without building it.
WireTotals wireTotals(const std::vector<std::string> &lines, std::int16_t lineCount);

// The frames the send loop will write, one a line in hexadecimal after the 1-based number of the
// map line they come from ("    2: 01 00 10 A1 4E 3A"); an end marker is a line of its own ("3B").
QByteArray frameListing(const std::vector<std::string> &lines, std::int16_t lineCount);

} // namespace sender
