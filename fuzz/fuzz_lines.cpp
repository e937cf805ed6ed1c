// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// libFuzzer target over map file line splitting: arbitrary bytes as a map file, split at once and
// in pieces cut anywhere. Cheap per input, so the fuzzer can spend its time on odd line ends.
#include "core/maplines.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// The input with every CR LF turned into CR: what the lines, joined by CR, must give back.
std::string lineEndsAsCr(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    return out;
}

void checkSplit(std::string_view bytes, const std::vector<std::string> &lines, tqm::MapReadStatus status)
{
    if (status == tqm::MapReadStatus::TooManyLines) {
        REQUIRE(lines.size() == static_cast<std::size_t>(tqm::kMaxMapLines));
        return;
    }
    REQUIRE(status == tqm::MapReadStatus::Ok);
    REQUIRE(lines.size() <= static_cast<std::size_t>(tqm::kMaxMapLines));
    std::string joined;
    joined.reserve(bytes.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        REQUIRE(lines[i].find('\r') == std::string::npos);
        if (i > 0)
            joined += '\r';
        joined += lines[i];
    }
    // A line end after the last line leaves no empty line behind: the join needs it back.
    const std::string expected = lineEndsAsCr(bytes);
    if (!expected.empty() && expected.back() == '\r')
        joined += '\r';
    REQUIRE(joined == expected);

    // Pieces of a file read in chunks, cut anywhere (a CR LF too), give the same lines.
    const std::size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 13;
    std::vector<std::string> chunked;
    tqm::MapLineSplitter splitter(chunked);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        REQUIRE(splitter.feed(bytes.substr(at, piece)) == tqm::MapReadStatus::Ok);
    REQUIRE(splitter.finish() == tqm::MapReadStatus::Ok);
    REQUIRE(chunked == lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    const tqm::MapReadStatus status = tqm::splitMapLines(bytes, lines);
    checkSplit(bytes, lines, status);
    return 0;
}
