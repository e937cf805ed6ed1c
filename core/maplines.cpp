// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/maplines.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace tqm
{

MapLineSplitter::MapLineSplitter(std::vector<std::string> &out) : m_out(out)
{
    m_out.clear();
}

MapReadStatus MapLineSplitter::endLine()
{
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
    if (m_afterCr && !bytes.empty()) {
        m_afterCr = false;
        if (bytes[0] == '\n')
            pos = 1;
    }
    while (pos < bytes.size()) {
        const std::size_t cr = bytes.find('\r', pos);
        if (cr == std::string_view::npos) {
            m_line.append(bytes.substr(pos));
            break;
        }
        m_line.append(bytes.substr(pos, cr - pos));
        if (endLine() != MapReadStatus::Ok)
            return MapReadStatus::TooManyLines;
        pos = cr + 1;
        if (pos == bytes.size()) {
            m_afterCr = true;
            break;
        }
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

namespace
{

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

std::FILE *openForReading(const std::filesystem::path &path)
{
#ifdef _WIN32
    return ::_wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

} // namespace

MapReadStatus readMapFile(const std::filesystem::path &path, std::vector<std::string> &mapLines,
                          std::int16_t &lineCount)
{
    lineCount = 0;

    // Directories, devices and pipes are no map files: a device like /dev/zero would never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return MapReadStatus::CannotOpen;
    std::unique_ptr<std::FILE, FileCloser> file(openForReading(path));
    if (!file)
        return MapReadStatus::CannotOpen;

    // Lines go to a scratch list first so that a failure leaves the caller's table untouched.
    std::vector<std::string> lines;
    MapLineSplitter splitter(lines);
    std::string chunk(kMapReadChunkBytes, '\0');
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        // Stop early on an oversized file instead of reading all of it.
        if (got > 0 && splitter.feed(std::string_view(chunk.data(), got)) != MapReadStatus::Ok)
            return MapReadStatus::TooManyLines;
        if (got < chunk.size()) {
            if (std::ferror(file.get()))
                return MapReadStatus::CannotOpen;
            break;
        }
    }
    file.reset();

    if (splitter.finish() != MapReadStatus::Ok || lines.size() > mapLines.size())
        return MapReadStatus::TooManyLines;

    for (std::size_t i = 0; i < lines.size(); ++i)
        mapLines[i] = std::move(lines[i]);
    lineCount = static_cast<std::int16_t>(lines.size());
    return MapReadStatus::Ok;
}

} // namespace tqm
