// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/maplines.h"

namespace tqm
{

// The vector is cleared here, so after construction `out` holds only lines of this stream;
// whatever it held before is dropped.
MapLineSplitter::MapLineSplitter(std::vector<std::string> &out) : m_out(out)
{
    m_out.clear();
}

MapReadStatus MapLineSplitter::endLine()
{
    // The limit is checked before the push, so at most 32767 lines are ever stored; the 32768th
    // sets m_full, its text stays unstored in m_line, and every later feed or finish answers
    // TooManyLines at once.
    if (m_out.size() >= static_cast<std::size_t>(kMaxMapLines)) {
        m_full = true;
        return MapReadStatus::TooManyLines;
    }
    m_out.push_back(std::move(m_line));
    m_line.clear();
    return MapReadStatus::Ok;
}

MapReadStatus MapLineSplitter::feed(std::string_view bytes)
{
    if (m_full)
        return MapReadStatus::TooManyLines;
    std::size_t pos = 0;
    // A CR that ended the previous piece is completed here by a leading LF, which is skipped; an
    // empty piece leaves the flag set for the next one.
    if (m_afterCr && !bytes.empty()) {
        m_afterCr = false;
        if (bytes[0] == '\n')
            pos = 1;
    }
    while (pos < bytes.size()) {
        const std::size_t cr = bytes.find('\r', pos);
        if (cr == std::string_view::npos) {
            // No CR remains, so the rest, a lone LF included, belongs to the current line and
            // waits for a later piece or finish.
            m_line.append(bytes.substr(pos));
            break;
        }
        m_line.append(bytes.substr(pos, cr - pos));
        if (endLine() != MapReadStatus::Ok)
            return MapReadStatus::TooManyLines;
        pos = cr + 1;
        // A CR as the last byte of the piece: whether an LF follows is only known from the next
        // piece.
        if (pos == bytes.size()) {
            m_afterCr = true;
            break;
        }
        // CR LF counts as one line end: "A\r\nB\rC" yields "A" and "B" here, and "C" only on
        // finish.
        if (bytes[pos] == '\n')
            ++pos;
    }
    return MapReadStatus::Ok;
}

MapReadStatus MapLineSplitter::finish()
{
    if (m_full)
        return MapReadStatus::TooManyLines;
    // Every byte that is not part of a line end lands in m_line, so an empty m_line means
    // nothing follows the last line end.
    if (!m_line.empty())
        return endLine();
    return MapReadStatus::Ok;
}

MapReadStatus splitMapLines(std::string_view bytes, std::vector<std::string> &out)
{
    MapLineSplitter splitter(out);
    if (splitter.feed(bytes) != MapReadStatus::Ok)
        return MapReadStatus::TooManyLines;
    return splitter.finish();
}

} // namespace tqm
