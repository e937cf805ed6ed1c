// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tqm
{

enum class MapReadStatus { Ok, CannotOpen, TooManyLines };

constexpr int kMaxMapLines = 32767;       // largest 16-bit line count
constexpr int kMapLinesCapacity = 100001; // entries 0..100000

// A map file is read in pieces of this size; a line end may straddle two pieces.
constexpr std::size_t kMapReadChunkBytes = 64 * 1024;

// Splits a byte stream that arrives in pieces into map file lines. CR or CR LF ends a line (also
// when CR ends one piece and LF starts the next); a lone LF is part of the text; the line end is
// not stored. `out` is cleared on construction. Once a 32768th line would be produced, the
// splitter reports TooManyLines and ignores everything after.
class MapLineSplitter
{
  public:
    explicit MapLineSplitter(std::vector<std::string> &out);

    MapReadStatus feed(std::string_view bytes);
    // Ends the stream: a last line without a line end still counts.
    MapReadStatus finish();

  private:
    MapReadStatus endLine();

    std::vector<std::string> &m_out;
    std::string m_line;
    bool m_afterCr = false; // the previous piece ended with CR, so a leading LF belongs to it
    bool m_full = false;
};

// Splits raw bytes into lines: CR or CR LF ends a line, a lone LF is text, the last line counts
// without a line end, an empty input has no line. Stops with TooManyLines as soon as a 32768th
// line would be produced (`out` then holds the first 32767 lines).
MapReadStatus splitMapLines(std::string_view bytes, std::vector<std::string> &out);

} // namespace tqm
