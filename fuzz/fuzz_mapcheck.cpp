// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target over the map check: arbitrary bytes as a map file, split into lines and checked
// as the console and the sender check a map before sending it; every problem is worked out here
// independently and compared. The check follows the send loop's frames, so it looks at the lines
// that fit in kMaxFrames frames. A clean map made from the input's bytes must pass it.
#include "core/hexcodec.h"
#include "core/mapcheck.h"
#include "core/maplines.h"
#include "core/records.h"
#include "fuzz/fuzzcheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr long kMaxFrames = 256;

std::string_view typeOf(std::string_view line)
{
    return line.size() > 7 ? line.substr(7, 2) : std::string_view();
}

// A well-formed Intel HEX record: ":", pairs of hex digits, a count that matches the length, and
// bytes that add up to a multiple of 256.
bool wellFormed(std::string_view line)
{
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < line.size(); i += 2) {
        const int hi = tqm::hexDigit(line[i]);
        const int lo = tqm::hexDigit(line[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        sum += unsigned(hi * 16 + lo);
    }
    const int count = tqm::hexDigit(line[1]) * 16 + tqm::hexDigit(line[2]);
    return line.size() == 11 + 2 * std::size_t(count) && sum % 256 == 0;
}

// Which lines send a byte to an address an earlier frame already used: the frames as the send
// loop writes them, the receiver's address being segment x 10000 hex + address.
class OverlapSink final : public tqm::RecordSink
{
  public:
    explicit OverlapSink(std::vector<bool> &overlaps) : m_overlaps(overlaps) {}
    bool writeByte(std::uint8_t value) override
    {
        m_frame.push_back(char(value));
        return true;
    }
    bool writeText(std::string_view text) override
    {
        if (text == ":") {
            const long address = (long(static_cast<unsigned char>(m_frame[0])) << 16) |
                                 (long(static_cast<unsigned char>(m_frame[1])) << 8) |
                                 long(static_cast<unsigned char>(m_frame[2]));
            const bool taken = !m_seen.insert(address).second;
            m_line = m_line || taken;
        }
        m_frame.clear();
        return true;
    }
    void framePause() override {}
    void linePosition(std::int16_t) override
    {
        m_overlaps.push_back(m_line);
        m_line = false;
    }

  private:
    std::vector<bool> &m_overlaps;
    std::set<long> m_seen;
    std::string m_frame;
    bool m_line = false;
};

void checkMapCheck(const std::vector<std::string> &lines)
{
    // The lines that fit in the frame cap, from the first.
    long frames = 0;
    std::size_t bound = 0;
    for (; bound < lines.size(); ++bound) {
        const std::string_view line = lines[bound];
        const long n = typeOf(line) == "00" ? tqm::Str2Hex(line.substr(1, 2)) : 0;
        if (frames + n > kMaxFrames)
            break;
        frames += n;
    }
    const auto lineCount = static_cast<std::int16_t>(bound);
    const std::vector<tqm::MapProblem> problems = tqm::checkMap(lines, lineCount);

    std::vector<bool> overlaps;
    OverlapSink overlapSink(overlaps);
    std::int16_t recLen = 0;
    tqm::sendRecords(lines, lineCount, overlapSink, recLen);
    REQUIRE(overlaps.size() == bound);

    // What each line must have, worked out here independently, against what the check says.
    using Kind = tqm::MapProblemKind;
    bool sawEnd = false;
    std::size_t at = 0;
    // An empty file's missing end-of-file record is on line 0, before any line.
    if (bound == 0 && !problems.empty() && problems[0].line == 0)
        ++at;
    for (std::size_t i = 0; i < bound; ++i) {
        const std::string_view line = lines[i];
        std::set<Kind> kinds;
        for (; at < problems.size() && problems[at].line == int(i) + 1; ++at) {
            REQUIRE(problems[at].kind != Kind::NoEndOfFile || i + 1 == bound);
            REQUIRE(kinds.insert(problems[at].kind).second);
            // Ordered by line, then by kind.
            REQUIRE(at == 0 || problems[at - 1].line < problems[at].line ||
                    problems[at - 1].kind < problems[at].kind);
        }
        kinds.erase(Kind::NoEndOfFile);
        if (line.empty()) {
            REQUIRE(kinds.empty());
            continue;
        }
        int formProblems = 0;
        for (Kind k :
             {Kind::NoRecordMark, Kind::LoneLineFeed, Kind::NotHex, Kind::CountMismatch, Kind::BadChecksum})
            formProblems += int(kinds.count(k));
        REQUIRE(formProblems == (wellFormed(line) ? 0 : 1));
        REQUIRE(kinds.count(Kind::NoRecordMark) == (line[0] != ':' ? 1u : 0u));
        REQUIRE(kinds.count(Kind::LinearAddress) == (typeOf(line) == "04" ? 1u : 0u));
        REQUIRE(kinds.count(Kind::AfterEndOfFile) == (sawEnd ? 1u : 0u));
        REQUIRE(kinds.count(Kind::Overlap) == (overlaps[i] ? 1u : 0u));
        sawEnd = sawEnd || typeOf(line) == "01";
    }
    // Nothing beyond the lines checked; a missing end-of-file record named once, on the last line.
    const bool noEnd = !sawEnd;
    REQUIRE(at == problems.size());
    REQUIRE(noEnd == (!problems.empty() && problems.back().kind == Kind::NoEndOfFile));
    if (noEnd)
        REQUIRE(problems.back().line == int(bound));

    // The summary: one entry per kind found, in the kinds' order, with its first line and count.
    const std::vector<tqm::MapProblemSummary> summary = tqm::summarizeMapProblems(problems);
    std::size_t total = 0;
    for (std::size_t k = 0; k < summary.size(); ++k) {
        REQUIRE(k == 0 || summary[k - 1].kind < summary[k].kind);
        int count = 0;
        int first = 0;
        for (const tqm::MapProblem &p : problems)
            if (p.kind == summary[k].kind && count++ == 0)
                first = p.line;
        REQUIRE(summary[k].count == count && summary[k].firstLine == first && count > 0);
        total += std::size_t(count);
    }
    REQUIRE(total == problems.size());
}

// A clean map made from the input's bytes: an aligned segment, records of up to 16 data bytes at
// rising addresses with right checksums (digits in upper or lower case, as the first byte says),
// the end-of-file record. The check must find nothing.
void checkCleanMapPasses(std::string_view bytes)
{
    const bool lower = !bytes.empty() && (static_cast<unsigned char>(bytes[0]) & 1);
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    auto hex = [&](std::string &out, unsigned v) {
        out += digits[(v >> 4) & 0xF];
        out += digits[v & 0xF];
    };
    std::vector<std::string> lines{":020000021000EC"};
    for (std::size_t at = 0; at < bytes.size() && at < std::size_t(kMaxFrames); at += 16) {
        const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
        std::string line = ":";
        unsigned sum = unsigned(n) + unsigned(at >> 8) + unsigned(at & 0xFF);
        hex(line, unsigned(n));
        hex(line, unsigned(at >> 8));
        hex(line, unsigned(at & 0xFF));
        hex(line, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(bytes[at + i]);
            hex(line, b);
            sum += b;
        }
        hex(line, (256 - (sum & 0xFF)) & 0xFF);
        lines.push_back(line);
    }
    lines.push_back(":00000001FF");
    REQUIRE(tqm::checkMap(lines, static_cast<std::int16_t>(lines.size())).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    static std::vector<std::string> lines;
    if (tqm::splitMapLines(bytes, lines) == tqm::MapReadStatus::Ok)
        checkMapCheck(lines);
    checkCleanMapPasses(bytes);
    return 0;
}
