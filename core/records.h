// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tqm
{

// Where a run of the transmitter puts its bytes; every write returns false when it failed.
class RecordSink
{
  public:
    virtual ~RecordSink() = default;
    // The segment byte or the data byte of a frame, decoded from its text (Str2Hex) once by the
    // send loop for the checksum and the wire alike; writes that one byte. Default: writeByte().
    // The port's sink passes it through the one-byte buffer OutByte.
    virtual bool Transmit(std::uint8_t value);
    // One-element byte array write (address high, address low, checksum).
    virtual bool writeByte(std::uint8_t value) = 0;
    // Text write (";" and ":").
    virtual bool writeText(std::string_view text) = 0;
    // After each data frame; default: busyPause().
    virtual void framePause();
    // After each processed line, with that line's index; default: nothing.
    virtual void linePosition(std::int16_t lineIndex);
};

// The transmitter's own pacing between frames: counts a 16-bit integer 0..5000 (5001 iterations)
// with nothing in the body. Neither sleeps nor yields; the counter is volatile so optimisers keep it.
void busyPause();

// Runs the whole send loop over lines[0..lineCount-1] (bound taken once; a bound beyond
// lines.size() is cut to it): a type "02" line sets the segment ("0" + character 10), "01" writes
// ";", "00" sends one six-byte frame per data byte (Transmit(segment byte), writeByte(AddrHi),
// writeByte(AddrLo), Transmit(data byte), writeByte(checksum), writeText(":"), framePause(), then
// the address advances with carry into the high byte and stays at FFFF at the top), any other
// line is ignored; linePosition(index) follows every line. Each hex field is decoded once. Working values
// start afresh each run. `recLen` is set to each data line's count. Returns false as soon as a write fails
// (nothing more is written, no further framePause or linePosition), true when all lines were processed.
bool sendRecords(const std::vector<std::string> &lines, std::int16_t lineCount, RecordSink &sink,
                 std::int16_t &recLen);

// Two's complement of the low byte of the sum, so that the five bytes before ":" add up to a
// multiple of 256.
std::uint8_t frameChecksum(std::uint8_t seg, std::uint8_t hi, std::uint8_t lo, std::uint8_t data);

// The exact wire bytes a run sends for these lines (no pauses, no start byte).
std::string encodeWire(const std::vector<std::string> &lines, std::int16_t lineCount);

// The same frames listed, one a line in hexadecimal after the 1-based number of the map line they
// come from ("    2: 01 00 10 A1 4E 3A"); an end marker is a line of its own ("    5: 3B").
std::string frameListing(const std::vector<std::string> &lines, std::int16_t lineCount);

// How many frames and bytes a run sends for these lines, without making them.
struct WireTotals {
    long long frames = 0;
    long long endMarkers = 0;
    long long bytes = 0;
};
WireTotals wireTotals(const std::vector<std::string> &lines, std::int16_t lineCount);

} // namespace tqm
