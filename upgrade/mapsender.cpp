// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "upgrade/mapsender.h"

#include "core/records.h"
#include "serial/serialcomm.h"

// Every byte goes to the port with a write of its own, as the transmitter writes it, through one
// array: no allocation per byte, and should a port keep a shared copy, the next byte detaches from
// it rather than changing it. After stop() nothing more reaches the port.
class MapSender::PortSink final : public tqm::RecordSink
{
  public:
    explicit PortSink(MapSender &sender) : m_sender(sender) {}

    // The segment and data bytes pass through OutByte on their way to the port.
    bool Transmit(std::uint8_t value) override
    {
        OneByte &out = *m_sender.m_outByte;
        out[0] = value;
        return !m_sender.m_stopRequested && m_sender.m_port.Output(one(out[0])) && counted();
    }
    bool writeByte(std::uint8_t value) override
    {
        return !m_sender.m_stopRequested && m_sender.m_port.Output(one(value)) && counted();
    }
    // ":" ends a frame: it counts once it has gone out, so a stop just before it leaves the count
    // at the frames the receiver got whole. ";" ends the map.
    bool writeText(std::string_view text) override
    {
        if (m_sender.m_stopRequested)
            return false;
        const bool sent = text.size() == 1
                              ? m_sender.m_port.Output(one(std::uint8_t(text[0])))
                              : m_sender.m_port.Output(QByteArray(text.data(), qsizetype(text.size())));
        if (!sent)
            return false;
        m_sender.m_bytes += qint64(text.size());
        if (text == ":")
            ++m_sender.m_frames;
        return true;
    }
    void linePosition(std::int16_t lineIndex) override { emit m_sender.lineSent(lineIndex); }

  private:
    const QByteArray &one(std::uint8_t byte)
    {
        m_one.data()[0] = char(byte);
        return m_one;
    }
    bool counted()
    {
        ++m_sender.m_bytes;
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
