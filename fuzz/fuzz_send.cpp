// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target over the send loop and the frame encoder: arbitrary bytes as a map file, split
// into lines, go through the send loop (into a sink that records every write) and the wire
// encoder. Only the lines that fit in kMaxFrames frames are sent, so that an input of a few KiB
// cannot ask for a hundred thousand frames: the fuzzer's time goes to the shapes of the lines.
#include "core/hexcodec.h"
#include "core/maplines.h"
#include "core/records.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr long kMaxFrames = 256;

// What one run wrote, call by call: `calls` holds one letter per call (T Transmit, B byte, X text,
// P pause) and `wire` the bytes written, one per write (every text the loop writes is one
// character). Kept across inputs (cleared, not freed) so that an input costs no allocations once
// the buffers have grown.
struct Recording {
    std::string calls;
    std::string wire;
    std::vector<std::int16_t> lines; // linePosition arguments
    std::vector<std::size_t> ends;   // the wire's length at each linePosition
    long writes = 0;
    bool failed = false;

    void clear()
    {
        calls.clear();
        wire.clear();
        lines.clear();
        ends.clear();
        writes = 0;
        failed = false;
    }
};

// Records every call; optionally fails the write with index `failAt` and then checks that no
// further write, pause or line position follows, as after a port that went away.
class RecordingSink final : public tqm::RecordSink
{
  public:
    explicit RecordingSink(Recording &out, long failAt = -1) : m_out(out), m_failAt(failAt) { m_out.clear(); }

    bool Transmit(std::uint8_t value) override { return write('T', static_cast<char>(value)); }
    bool writeByte(std::uint8_t value) override { return write('B', static_cast<char>(value)); }
    bool writeText(std::string_view text) override
    {
        REQUIRE(text.size() == 1);
        return write('X', text[0]);
    }
    void framePause() override
    {
        REQUIRE(!m_out.failed);
        m_out.calls.push_back('P');
    }
    void linePosition(std::int16_t lineIndex) override
    {
        REQUIRE(!m_out.failed);
        m_out.lines.push_back(lineIndex);
        m_out.ends.push_back(m_out.wire.size());
    }

  private:
    bool write(char call, char byte)
    {
        REQUIRE(!m_out.failed);
        if (m_out.writes++ == m_failAt) {
            m_out.failed = true;
            return false;
        }
        m_out.calls.push_back(call);
        m_out.wire.push_back(byte);
        return true;
    }

    Recording &m_out;
    long m_failAt;
};

// Frames and end markers a line asks for, read from its fixed fields: a type "00" line one frame
// per its count, a type "01" line one ";".
struct LineDemand {
    long frames = 0;
    long ends = 0;
};
LineDemand demandOf(std::string_view line)
{
    const std::string_view type = line.size() > 7 ? line.substr(7, 2) : std::string_view();
    if (type == "00")
        return {line.size() > 1 ? tqm::Str2Hex(line.substr(1, 2)) : 0, 0};
    if (type == "01")
        return {0, 1};
    return {};
}

// The calls must form a sequence of end markers (the text ";") and frames: segment, address
// high, address low, data and checksum as one byte each, the text ":", the pause. Every frame is
// six bytes ending in ":" whose first five add up to a multiple of 256.
void checkFrames(const Recording &run, const LineDemand &expected)
{
    static constexpr std::string_view kFrame = "TBBTBXP";
    const std::string_view calls = run.calls;
    const std::string_view wire = run.wire;
    LineDemand seen;
    std::size_t byte = 0;
    for (std::size_t at = 0; at < calls.size();) {
        REQUIRE(byte < wire.size());
        if (calls[at] == 'X' && wire[byte] == ';') {
            ++seen.ends;
            ++at;
            ++byte;
            continue;
        }
        REQUIRE(calls.substr(at, kFrame.size()) == kFrame);
        unsigned sum = 0;
        for (std::size_t k = 0; k < 5; ++k)
            sum += static_cast<unsigned char>(wire[byte + k]);
        REQUIRE(wire[byte + 5] == ':');
        REQUIRE(sum % 256 == 0);
        ++seen.frames;
        at += kFrame.size();
        byte += 6;
    }
    REQUIRE(byte == wire.size());
    // One frame per data byte the counts announce, one end marker per end-of-file line.
    REQUIRE(seen.frames == expected.frames);
    REQUIRE(seen.ends == expected.ends);
}

// The segment and data bytes are the values of their texts, worked out here from each line: the
// segment byte "0" and character 10 of the last type "02" line (00 before any), the data byte of
// frame j the pair at character 10 + 2j, cut short where the line ends.
void checkDecodedBytes(const std::vector<std::string> &lines, const Recording &run)
{
    const auto cut = [](std::string_view line, std::size_t pos, std::size_t len) {
        return pos < line.size() ? line.substr(pos, len) : std::string_view();
    };
    std::string segment;
    std::size_t start = 0;
    for (std::size_t i = 0; i < run.ends.size(); ++i) {
        const std::string_view line = lines[i];
        const std::string_view type = cut(line, 7, 2);
        if (type == "02")
            segment = "0" + std::string(cut(line, 9, 1));
        if (type == "00") {
            const auto segmentByte = static_cast<char>(tqm::Str2Hex(segment));
            for (std::size_t at = start, j = 0; at < run.ends[i]; at += 6, ++j) {
                REQUIRE(run.wire[at] == segmentByte);
                REQUIRE(run.wire[at + 3] == static_cast<char>(tqm::Str2Hex(cut(line, 9 + 2 * j, 2))));
            }
        }
        start = run.ends[i];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    static std::vector<std::string> lines;
    if (tqm::splitMapLines(bytes, lines) != tqm::MapReadStatus::Ok)
        return 0; // the console loads nothing from such a file

    // The longest run of lines from the first that stays within the frame cap; the send loop's
    // own bound (taken once, before the first line) stops it there.
    LineDemand demand;
    std::size_t sent = 0;
    for (; sent < lines.size(); ++sent) {
        const LineDemand line = demandOf(lines[sent]);
        if (demand.frames + line.frames > kMaxFrames)
            break;
        demand.frames += line.frames;
        demand.ends += line.ends;
    }
    const auto lineCount = static_cast<std::int16_t>(sent);

    static Recording first, second, failing;
    std::int16_t recLen = 0;
    {
        RecordingSink sink(first);
        REQUIRE(tqm::sendRecords(lines, lineCount, sink, recLen));
    }
    checkFrames(first, demand);
    checkDecodedBytes(lines, first);
    REQUIRE(first.lines.size() == sent);
    for (std::size_t i = 0; i < first.lines.size(); ++i)
        REQUIRE(first.lines[i] == static_cast<std::int16_t>(i));

    // Working values start afresh on every run: the same input gives the same writes.
    std::int16_t recLenAgain = 0;
    {
        RecordingSink sink(second);
        REQUIRE(tqm::sendRecords(lines, lineCount, sink, recLenAgain));
    }
    REQUIRE(second.wire == first.wire);
    REQUIRE(second.calls == first.calls);
    REQUIRE(recLenAgain == recLen);

    // The encoder sends what the send loop wrote.
    REQUIRE(tqm::encodeWire(lines, lineCount) == first.wire);

    // A write that fails (a port gone mid-transfer) ends the run at once: what came before is
    // exactly the start of the full run, and nothing follows.
    if (first.writes > 0) {
        std::uint32_t hash = 2166136261u; // FNV-1a: a failure point that varies with the content
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        const long failAt = static_cast<long>(hash % static_cast<std::uint32_t>(first.writes));
        std::int16_t recLenFail = 0;
        {
            RecordingSink sink(failing, failAt);
            REQUIRE(!tqm::sendRecords(lines, lineCount, sink, recLenFail));
        }
        REQUIRE(failing.failed);
        REQUIRE(failing.writes == failAt + 1);
        REQUIRE(first.wire.compare(0, failing.wire.size(), failing.wire) == 0);
        REQUIRE(first.calls.compare(0, failing.calls.size(), failing.calls) == 0);
    }
    return 0;
}
