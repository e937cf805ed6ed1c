// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/maplines.h"
#include "core/records.h"
#include "serial/platformserialcomm.h"
#include "tests/common/ptypair.h"
#include "tests/common/testmaps.h"
#include "upgrade/mapsender.h"
#include "upgrade/receiverprotocol.h"

#include <QCoreApplication>
#include <QTest>

// MapSender on a real port: what reaches the far end, and what it says it sent when stopped.
class TestMapSender : public QObject
{
    Q_OBJECT
  private slots:
    void sendsTheCoresWireBytes();
    void stopCountsOnlyWholeFrames_data();
    void stopCountsOnlyWholeFrames();

  private:
    // Splits the map text into lines as a map file's are.
    static std::int16_t load(const QByteArray &map, std::vector<std::string> &lines);
};

std::int16_t TestMapSender::load(const QByteArray &map, std::vector<std::string> &lines)
{
    if (tqm::splitMapLines(std::string_view(map.constData(), std::size_t(map.size())), lines) !=
        tqm::MapReadStatus::Ok)
        return -1;
    return std::int16_t(lines.size());
}

void TestMapSender::sendsTheCoresWireBytes()
{
    std::vector<std::string> lines;
    const std::int16_t count = load(tqmtest::mapOfFrames(100), lines);
    QCOMPARE(count, std::int16_t(9));
    PtyPair pty;
    PlatformSerialComm port;
    port.setDeviceName(pty.slavePath());
    QVERIFY(port.setSettings(tqm::protocol::lineSettings()));
    QVERIFY(port.setPortOpen(true));

    MapSender::OneByte outByte{};
    MapSender sender(port, &outByte);
    QList<int> positions;
    connect(&sender, &MapSender::lineSent, this, [&](int i) { positions << i; });
    std::int16_t recLen = 0;
    QVERIFY(sender.send(lines, count, recLen));

    const std::string expected = tqm::encodeWire(lines, count);
    const QByteArray wire = pty.read(3000, qsizetype(expected.size()));
    QCOMPARE(wire, QByteArray::fromStdString(expected));
    QCOMPARE(sender.framesSent(), qint64(100));
    QCOMPARE(sender.bytesSent(), qint64(expected.size()));
    // The last data byte (99) went through the one-byte buffer; the last record held 4 bytes.
    QCOMPARE(int(outByte[0]), 99);
    QCOMPARE(recLen, std::int16_t(4));
    QCOMPARE(positions.size(), int(count));
    QCOMPARE(positions.last(), count - 1);
}

namespace
{

// A real port that asks the sender to stop once it has written a given number of bytes, so that
// a stop lands at a chosen place inside a frame.
class StoppingPort : public PlatformSerialComm
{
  public:
    MapSender *sender = nullptr;
    qint64 stopAfter = -1;

    bool Output(const QByteArray &bytes) override
    {
        const bool ok = PlatformSerialComm::Output(bytes);
        m_written += bytes.size();
        if (ok && sender && m_written == stopAfter)
            sender->stop();
        return ok;
    }

  private:
    qint64 m_written = 0;
};

} // namespace

void TestMapSender::stopCountsOnlyWholeFrames_data()
{
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<int>("wholeFrames");
    QTest::newRow("after a whole frame") << 6 * 40 << 40;
    QTest::newRow("just before a frame's closing colon") << 6 * 40 + 5 << 40;
    QTest::newRow("after a frame's first byte") << 6 * 40 + 1 << 40;
    QTest::newRow("after the first byte of all") << 1 << 0;
}

void TestMapSender::stopCountsOnlyWholeFrames()
{
    QFETCH(int, stopAfter);
    QFETCH(int, wholeFrames);
    std::vector<std::string> lines;
    const std::int16_t count = load(tqmtest::mapOfFrames(1600), lines);
    PtyPair pty;
    StoppingPort port;
    port.setDeviceName(pty.slavePath());
    QVERIFY(port.setSettings(tqm::protocol::lineSettings()));
    QVERIFY(port.setPortOpen(true));

    MapSender sender(port);
    port.sender = &sender;
    port.stopAfter = stopAfter;
    std::int16_t recLen = 0;
    QVERIFY(!sender.send(lines, count, recLen));

    // Nothing after the stop; what went is the start of the whole transfer, and the count names
    // the frames the receiver got whole.
    QCOMPARE(sender.bytesSent(), qint64(stopAfter));
    const QByteArray wire = pty.read(500, stopAfter + 1);
    QCOMPARE(wire, QByteArray::fromStdString(tqm::encodeWire(lines, count)).left(stopAfter));
    QCOMPARE(sender.framesSent(), qint64(wholeFrames));
}

QTEST_GUILESS_MAIN(TestMapSender)
#include "tst_mapsender.moc"
