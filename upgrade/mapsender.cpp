// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "upgrade/mapsender.h"

#include "core/records.h"
#include "serial/serialcomm.h"

class MapSender::PortSink final : public tqm::RecordSink
{
  public:
    explicit PortSink(MapSender &sender) : m_sender(sender) {}

    bool Transmit(std::string_view, std::uint8_t value) override
    {
        OneByte &out = *m_sender.m_outByte;
        out[0] = value;
        return writeOne(char(out[0]));
    }
    bool writeByte(std::uint8_t value) override { return writeOne(char(value)); }
    bool writeText(std::string_view text) override
    {
        if (text.size() != 1)
            return write(QByteArray(text.data(), qsizetype(text.size())));
        // ":" ends a frame: it counts once it has gone out, so a stop just before it leaves the
        // count at the frames the receiver got whole.
        if (!writeOne(text[0]))
            return false;
        if (text[0] == ':')
            ++m_sender.m_frames;
        return true;
    }
    void linePosition(std::int16_t lineIndex) override { emit m_sender.lineSent(lineIndex); }

  private:
    // Every frame byte goes through one array: no allocation per byte, and should a port keep a
    // shared copy, the next byte detaches from it rather than changing it.
    bool writeOne(char byte)
    {
        m_one.data()[0] = byte;
        return write(m_one);
    }
    bool write(const QByteArray &bytes)
    {
        if (m_sender.m_stopRequested || !m_sender.m_port.Output(bytes))
            return false;
        m_sender.m_bytes += bytes.size();
        return true;
    }

    MapSender &m_sender;
    QByteArray m_one = QByteArray(1, '\0');
};

MapSender::MapSender(SerialComm &port, OneByte *outByte, QObject *parent)
    : QObject(parent), m_port(port), m_outByte(outByte ? outByte : &m_ownByte)
{
}

MapSender::~MapSender() = default;

bool MapSender::send(const std::vector<std::string> &lines, std::int16_t lineCount, std::int16_t &recLen)
{
    m_frames = 0;
    m_bytes = 0;
    PortSink sink(*this);
    return tqm::sendRecords(lines, lineCount, sink, recLen);
}
