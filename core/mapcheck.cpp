// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/mapcheck.h"

#include "core/hexcodec.h"
#include "core/records.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <string_view>

namespace tqm
{

namespace
{

// The first thing wrong with the line as an Intel HEX record, if anything.
std::optional<MapProblemKind> recordFormProblem(std::string_view line)
{
    if (line.front() != ':')
        return MapProblemKind::NoRecordMark;
    if (line.find('\n') != std::string_view::npos)
        return MapProblemKind::LoneLineFeed;
    const std::string_view digits = line.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; }))
        return MapProblemKind::NotHex;
    // Count, address (2), type and checksum: at least five bytes.
    if (digits.size() < 10 || digits.size() % 2 != 0)
        return MapProblemKind::CountMismatch;
    const int count = hexDigit(digits[0]) * 16 + hexDigit(digits[1]);
    if (digits.size() != 10 + 2 * std::size_t(count))
        return MapProblemKind::CountMismatch;
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        sum += hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1]);
    if (sum % 256 != 0)
        return MapProblemKind::BadChecksum;
    return std::nullopt;
}

bool isHexField(std::string_view text, std::size_t length)
{
    return text.size() >= length && std::all_of(text.begin(), text.begin() + std::ptrdiff_t(length),
                                                [](char c) { return hexDigit(c) >= 0; });
}

// Sees the frames of a send loop run and checks each line when the loop is done with it.
class CheckSink final : public RecordSink
{
  public:
    CheckSink(const std::vector<std::string> &lines, std::vector<MapProblem> &problems)
        : m_lines(lines), m_problems(problems)
    {
    }

    // Frame bytes in the order the loop writes them: segment, high, low, data, checksum, ":".
    bool writeByte(std::uint8_t value) override { return take(value); }
    bool writeText(std::string_view text) override
    {
        if (text == ":") {
            // The receiver places the byte at segment x 10000 hex + address; segments are 0..F.
            const std::size_t address =
                (std::size_t(m_frame[0] & 0x0F) << 16) | (std::size_t(m_frame[1]) << 8) | m_frame[2];
            if (!markTaken(address))
                m_overlap = true;
        }
        m_at = 0;
        return true;
    }
    void framePause() override {}
    void linePosition(std::int16_t lineIndex) override
    {
        checkLine(std::size_t(lineIndex));
        m_overlap = false;
    }

    bool sawEndOfFile() const { return m_sawEnd; }

  private:
    bool take(std::uint8_t value)
    {
        if (m_at < m_frame.size())
            m_frame[m_at++] = value;
        return true;
    }

    // Marks a receiver address as written; false when it already was.
    bool markTaken(std::size_t address)
    {
        std::unique_ptr<Page> &page = m_taken[address / kPageSize];
        if (!page)
            page = std::make_unique<Page>();
        const std::size_t bit = address % kPageSize;
        if (page->test(bit))
            return false;
        page->set(bit);
        return true;
    }

    void add(MapProblemKind kind, std::size_t index) { m_problems.push_back({kind, int(index) + 1}); }

    void checkLine(std::size_t index)
    {
        const std::string_view line = m_lines[index];
        if (line.empty())
            return;
        if (auto form = recordFormProblem(line))
            add(*form, index);
        // The type as the send loop reads it: characters 8 and 9, whatever the rest looks like.
        const std::string_view type = line.size() > 7 ? line.substr(7, 2) : std::string_view();
        if (type == "04")
            add(MapProblemKind::LinearAddress, index);
        if (type == "02" && line.size() > 9 && isHexField(line.substr(9), 4) && line.substr(10, 3) != "000")
            add(MapProblemKind::UnalignedSegment, index);
        if (m_sawEnd)
            add(MapProblemKind::AfterEndOfFile, index);
        if (m_overlap)
            add(MapProblemKind::Overlap, index);
        if (type == "01")
            m_sawEnd = true;
    }

    const std::vector<std::string> &m_lines;
    std::vector<MapProblem> &m_problems;
    // One flag per receiver address (16 segments of 64 KiB), in pages made when first written:
    // a map touches few of them, and the check runs on every file opened.
    static constexpr std::size_t kPageSize = 4096;
    using Page = std::bitset<kPageSize>;
    std::array<std::unique_ptr<Page>, (std::size_t(16) << 16) / kPageSize> m_taken{};
    std::array<std::uint8_t, 3> m_frame{};
    std::size_t m_at = 0;
    bool m_overlap = false;
    bool m_sawEnd = false;
};

} // namespace

const char *mapProblemName(MapProblemKind kind)
{
    switch (kind) {
    case MapProblemKind::NoRecordMark:
        return "no-record-mark";
    case MapProblemKind::LoneLineFeed:
        return "lone-line-feed";
    case MapProblemKind::NotHex:
        return "not-hex";
    case MapProblemKind::CountMismatch:
        return "count-mismatch";
    case MapProblemKind::BadChecksum:
        return "bad-checksum";
    case MapProblemKind::LinearAddress:
        return "linear-address";
    case MapProblemKind::UnalignedSegment:
        return "unaligned-segment";
    case MapProblemKind::AfterEndOfFile:
        return "after-end-of-file";
    case MapProblemKind::Overlap:
        return "overlap";
    case MapProblemKind::NoEndOfFile:
        return "no-end-of-file";
    }
    return "";
}

std::vector<MapProblem> checkMap(const std::vector<std::string> &lines, std::int16_t lineCount)
{
    std::vector<MapProblem> problems;
    const int bound = std::clamp(int(lineCount), 0, int(lines.size()));
    if (bound == 0) {
        // Nothing to send is no upgrade: the receiver would never hear an end either.
        problems.push_back({MapProblemKind::NoEndOfFile, 0});
        return problems;
    }
    CheckSink sink(lines, problems);
    std::int16_t recLen = 0;
    sendRecords(lines, std::int16_t(bound), sink, recLen);
    if (!sink.sawEndOfFile())
        problems.push_back({MapProblemKind::NoEndOfFile, bound});
    return problems;
}

std::vector<MapProblemSummary> summarizeMapProblems(const std::vector<MapProblem> &problems)
{
    std::vector<MapProblemSummary> out;
    for (int k = 0; k < kMapProblemKinds; ++k) {
        const auto kind = MapProblemKind(k);
        MapProblemSummary summary{kind, 0, 0};
        for (const MapProblem &p : problems) {
            if (p.kind != kind)
                continue;
            if (summary.count++ == 0)
                summary.firstLine = p.line;
        }
        if (summary.count > 0)
            out.push_back(summary);
    }
    return out;
}

} // namespace tqm
