// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/records.h"

#include "core/hexcodec.h"

#include <cstdio>

namespace tqm
{

namespace
{

// Characters [pos, pos + len) of a line, cut short or empty where the line ends: a short line is
// never rejected, its missing digits just decode to less.
std::string_view field(std::string_view line, std::size_t pos, std::size_t len)
{
    // A position past the end gives an empty field, and substr itself cuts a length that runs past
    // the end: in ":02" the type field is empty, so the line is ignored.
    if (pos >= line.size())
        return {};
    return line.substr(pos, len);
}

// Zero-based positions of the fixed fields of a map file line.
constexpr std::size_t kCountPos = 1;
// In ":10010000..." the count is characters 1-2, the address high and low bytes 3-4 and 5-6, the
// type 7-8, and the data from 9.
constexpr std::size_t kAddrHiPos = 3;
constexpr std::size_t kAddrLoPos = 5;
constexpr std::size_t kTypePos = 7;
constexpr std::size_t kDataPos = 9;

// Appends every byte and text in the order written and never pauses or fails, so the string is
// exactly what goes on the wire.
class WireSink final : public RecordSink
{
  public:
    explicit WireSink(std::string &wire) : m_wire(wire) {}

    bool writeByte(std::uint8_t value) override
    {
        m_wire.push_back(static_cast<char>(value));
        return true;
    }
    bool writeText(std::string_view text) override
    {
        m_wire.append(text);
        return true;
    }
    void framePause() override {}

  private:
    std::string &m_wire;
};

// Gathers the bytes of a frame until a text write ends it, then prints them as one numbered
// listing line.
class ListingSink final : public RecordSink
{
  public:
    bool writeByte(std::uint8_t value) override
    {
        m_pending.push_back(value);
        return true;
    }
    bool writeText(std::string_view text) override
    {
        // A frame ends with ":", an end marker is ";" alone: either completes a listing line.
        m_pending.insert(m_pending.end(), text.begin(), text.end());
        char piece[16];
        // m_lineIndex starts at 0 and becomes index + 1 after each line, which is the index of the
        // line now sending; +1 makes it 1-based: frames of index 1 print "    2:".
        std::snprintf(piece, sizeof piece, "%5d:", m_lineIndex + 1);
        listing += piece;
        for (const std::uint8_t byte : m_pending) {
            std::snprintf(piece, sizeof piece, " %02X", byte);
            listing += piece;
        }
        listing += '\n';
        m_pending.clear();
        return true;
    }
    void framePause() override {}
    void linePosition(std::int16_t lineIndex) override { m_lineIndex = lineIndex + 1; }

    std::string listing;

  private:
    std::vector<std::uint8_t> m_pending;
    int m_lineIndex = 0; // the line being sent, from 0
};

// A frame adds five byte writes and one ":" character, six bytes in all; an end marker adds one.
class CountingSink final : public RecordSink
{
  public:
    bool writeByte(std::uint8_t) override
    {
        ++totals.bytes;
        return true;
    }
    bool writeText(std::string_view text) override
    {
        totals.bytes += static_cast<long long>(text.size());
        if (text == ":")
            ++totals.frames;
        else if (text == ";")
            ++totals.endMarkers;
        return true;
    }
    void framePause() override {}

    WireTotals totals;
};

} // namespace

// Plain default: the byte goes straight to writeByte, so a sink overriding only writeByte sees
// every frame byte.
bool RecordSink::Transmit(std::uint8_t value)
{
    return writeByte(value);
}

void RecordSink::framePause()
{
    busyPause();
}

void RecordSink::linePosition(std::int16_t) {}

void busyPause()
{
    // 5000 fits a 16-bit counter, so the increment never overflows; volatile keeps the empty loop
    // from being removed.
    for (volatile std::int16_t i = 0; i <= 5000; i = static_cast<std::int16_t>(i + 1)) {
    }
}

std::uint8_t frameChecksum(std::uint8_t seg, std::uint8_t hi, std::uint8_t lo, std::uint8_t data)
{
    const int sum = seg + hi + lo + data;
    // Example: 01 + 00 + 10 + A1 = B2 hex; 100 − B2 = 4E, so the five bytes sum to 100 hex. A low
    // byte of 0 gives 256, which the mask turns to 0.
    return static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

bool sendRecords(const std::vector<std::string> &lines, std::int16_t lineCount, RecordSink &sink,
                 std::int16_t &recLen)
{
    // The segment carries over from line to line until the next "02" line replaces it.
    std::string segText; // empty until the first "02" line: decodes to segment byte 0
    std::uint8_t segVal = 0;

    int bound = lineCount;
    // Only a positive bound is cut; zero or negative leaves the loop with nothing to do.
    if (bound > 0 && static_cast<std::size_t>(bound) > lines.size())
        bound = static_cast<int>(lines.size());

    for (int index = 0; index < bound; ++index) {
        const std::string_view line = lines[static_cast<std::size_t>(index)];
        const std::string_view recType = field(line, kTypePos, 2);

        if (recType == "02") {
            // Only the first data digit becomes the segment: ":020000021000EC" gives "01", segment
            // 1; a line with no data character gives "0", segment 0.
            segText = "0";
            segText.append(field(line, kDataPos, 1));
            segVal = static_cast<std::uint8_t>(Str2Hex(segText));
        } else if (recType == "01") {
            if (!sink.writeText(";"))
                return false;
        } else if (recType == "00") {
            // A count with non-hex digits decodes to less, and it never exceeds 255.
            recLen = Str2Hex(field(line, kCountPos, 2));
            auto addrHi = static_cast<std::uint8_t>(Str2Hex(field(line, kAddrHiPos, 2)));
            auto addrLo = static_cast<std::uint8_t>(Str2Hex(field(line, kAddrLoPos, 2)));
            const int count = recLen;
            for (int j = 0; j < count; ++j) {
                // Pairs beyond the line's end come back empty and decode to 0, so a short line
                // still sends `count` frames with data 0.
                const std::string_view pair = field(line, kDataPos + 2 * static_cast<std::size_t>(j), 2);
                const auto data = static_cast<std::uint8_t>(Str2Hex(pair));
                const std::uint8_t chk = frameChecksum(segVal, addrHi, addrLo, data);
                if (!sink.Transmit(segVal) || !sink.writeByte(addrHi) || !sink.writeByte(addrLo) ||
                    !sink.Transmit(data) || !sink.writeByte(chk) || !sink.writeText(":"))
                    return false;
                sink.framePause();
                // Example: 00FF advances to 0100; at FFFF the following frames all reuse FFFF.
                if (addrLo == 0xFF) {
                    // At FFFF the address stays put for the rest of the line.
                    if (addrHi != 0xFF) {
                        ++addrHi;
                        addrLo = 0;
                    }
                } else {
                    ++addrLo;
                }
            }
        }
        // Ignored types and "01" lines get their call too, always after the line's frames.
        sink.linePosition(static_cast<std::int16_t>(index));
    }
    return true;
}

std::string encodeWire(const std::vector<std::string> &lines, std::int16_t lineCount)
{
    std::string wire;
    WireSink sink(wire);
    std::int16_t recLen = 0;
    // The result is not needed: WireSink never fails a write.
    sendRecords(lines, lineCount, sink, recLen);
    return wire;
}

std::string frameListing(const std::vector<std::string> &lines, std::int16_t lineCount)
{
    ListingSink sink;
    std::int16_t recLen = 0;
    sendRecords(lines, lineCount, sink, recLen);
    return sink.listing;
}

WireTotals wireTotals(const std::vector<std::string> &lines, std::int16_t lineCount)
{
    CountingSink sink;
    std::int16_t recLen = 0;
    sendRecords(lines, lineCount, sink, recLen);
    return sink.totals;
}

} // namespace tqm
