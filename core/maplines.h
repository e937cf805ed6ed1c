// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tqm
{

enum class MapReadStatus { Ok, CannotOpen, TooManyLines };

constexpr int kMaxMapLines = 32767;       // largest 16-bit line count
constexpr int kMapLinesCapacity = 100001; // entries 0..100000

// readMapFile reads the file in pieces of this size; a line end may straddle two pieces.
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

// Reads a file as bytes (one byte = one char, never decoded), then splits. On success, stores
// the lines into entries 0..n-1 of `mapLines` (which has kMapLinesCapacity entries and is never
// resized) and sets lineCount = n; entries from n on keep what they held. On any failure,
// `lineCount` becomes 0 and mapLines is left untouched. A directory or device (anything but a
// regular file), a missing file, an unreadable file, a read error: CannotOpen. More lines than 32767 (or than
// `mapLines` has entries): TooManyLines. On Windows the path is opened through the wide-character
// API, so any name the file system holds can be read (build the path from wide text there).
MapReadStatus readMapFile(const std::filesystem::path &path, std::vector<std::string> &mapLines,
                          std::int16_t &lineCount);

} // namespace tqm
