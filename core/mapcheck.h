// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tqm
{

// What a careful user should know about a map file before sending it. The file is still sent as
// it is (malformed lines are never rejected); these are warnings.
enum class MapProblemKind {
    NoRecordMark,     // a line that does not start with ":"
    LoneLineFeed,     // a line holding LF: records split by bare LF arrive as one line
    NotHex,           // a character after ":" that is not a hexadecimal digit
    CountMismatch,    // the line's length disagrees with its byte count (or holds no whole record)
    BadChecksum,      // the record's bytes do not add up to a multiple of 256
    LinearAddress,    // a type "04" record: ignored by the receiver, later data lands elsewhere
    UnalignedSegment, // a type "02" segment that is not a multiple of 1000 hex: only its first digit counts
    AfterEndOfFile,   // a line after the first end-of-file record (still sent)
    Overlap,          // data sent to an address that earlier data of the file already took
    NoEndOfFile,      // no end-of-file record: the receiver never hears the end
};
constexpr int kMapProblemKinds = 10;

// A stable name for a kind, for machine-readable output ("bad-checksum").
const char *mapProblemName(MapProblemKind kind);

struct MapProblem {
    MapProblemKind kind;
    int line; // 1-based line number in the file; 0 for an empty file
};

// Checks lines[0..lineCount-1] as the send loop will send them. Lines are those of readMapFile, so
// CR and CR LF have already ended them; an empty line sends nothing and is no problem, a line of
// blanks has no ":". A line gets at most one of the record-form problems (the first of NoRecordMark,
// LoneLineFeed, NotHex, CountMismatch, BadChecksum), and independently of it what the send loop
// makes of its type field: LinearAddress, UnalignedSegment, AfterEndOfFile for any non-empty line
// after the first "01", and Overlap, found by following the frames the send loop writes (segment
// byte from the segment's first digit, address carry, the address stuck at FFFF). NoEndOfFile
// names the last line, or line 0 for an empty file. Ordered by line, then by kind.
std::vector<MapProblem> checkMap(const std::vector<std::string> &lines, std::int16_t lineCount);

struct MapProblemSummary {
    MapProblemKind kind;
    int firstLine;
    int count;
};

// One entry per kind found, in the order of MapProblemKind.
std::vector<MapProblemSummary> summarizeMapProblems(const std::vector<MapProblem> &problems);

} // namespace tqm
