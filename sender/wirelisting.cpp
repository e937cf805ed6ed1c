// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/wirelisting.h"

#include "core/records.h"

#include <cstdio>

namespace sender
{

namespace
{

class ListingSink final : public tqm::RecordSink
{
  public:
    bool writeByte(std::uint8_t value) override
    {
        m_pending.push_back(char(value));
        return true;
    }
    bool writeText(std::string_view text) override
    {
        m_pending.append(text.data(), qsizetype(text.size()));
        // A frame ends with ":", an end marker is ";" alone: either completes a listing line.
        char number[16];
        std::snprintf(number, sizeof number, "%5d: ", m_lineIndex + 1);
        listing += number;
        listing += m_pending.toHex(' ').toUpper();
        listing += '\n';
        m_pending.clear();
        return true;
    }
    void framePause() override {}
    void linePosition(std::int16_t lineIndex) override { m_lineIndex = lineIndex + 1; }

    QByteArray listing;

  private:
    QByteArray m_pending;
    int m_lineIndex = 0; // the line being sent, from 0
};

} // namespace

QByteArray frameListing(const std::vector<std::string> &lines, std::int16_t lineCount)
{
    ListingSink sink;
    std::int16_t recLen = 0;
    tqm::sendRecords(lines, lineCount, sink, recLen);
    return sink.listing;
}

} // namespace sender
