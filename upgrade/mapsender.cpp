#include "mapsender.h"

#include "records.h"
#include "serialcomm.h"

class MapSender::PortSink final : public tqm::RecordSink
{
  public:
    explicit PortSink(MapSender &sender) : m_sender(sender) {}

    bool Transmit(std::string_view, std::uint8_t value) override
    {
        OneByte &out = *m_sender.m_outByte;
        out[0] = value;
        return write(QByteArray(reinterpret_cast<const char *>(out.data()), 1));
    }
    bool writeByte(std::uint8_t value) override
    {
        const char byte = char(value);
        return write(QByteArray(&byte, 1));
    }
    bool writeText(std::string_view text) override
    {
        if (text == ":")
            ++m_sender.m_frames;
        return write(QByteArray(text.data(), qsizetype(text.size())));
    }
    void linePosition(std::int16_t lineIndex) override { emit m_sender.lineSent(lineIndex); }

  private:
    bool write(const QByteArray &bytes)
    {
        if (m_sender.m_stopRequested || !m_sender.m_port.Output(bytes))
            return false;
        m_sender.m_bytes += bytes.size();
        return true;
    }

    MapSender &m_sender;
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
