// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The frame parser and the memory image of the simulated receiver.
#include "sim/frameparser.h"
#include "sim/memoryimage.h"
#include "tests/sim/frames.h"

#include <QtTest>

using tqm::sim::FrameParser;
using tqm::sim::MemoryImage;

namespace
{

// Feeds the input one byte at a time, so a frame split across reads is handled the same as a whole
// one. It can then flush to stand for a quiet line, and spells the events in order as F, E or B.
// For example, three good frames and a ';' give "FFFE".
QString parse(FrameParser &parser, const QByteArray &input, bool flush)
{
    std::vector<FrameParser::Event> events;
    for (const char c : input)
        parser.feed(std::uint8_t(c), events);
    if (flush)
        parser.flush(events);
    QString letters;
    for (const auto &event : events)
        letters += event.kind == FrameParser::Kind::Frame       ? 'F'
                   : event.kind == FrameParser::Kind::EndMarker ? 'E'
                                                                : 'B';
    return letters;
}

using Writes = QList<QPair<quint32, quint8>>;

// Writes go in list order, so a later write to the same address replaces the earlier value.
MemoryImage imageOf(const Writes &writes)
{
    MemoryImage image;
    for (const auto &[address, value] : writes)
        image.write(address, value);
    return image;
}

} // namespace

class TestSimFrames : public QObject
{
    Q_OBJECT

  private slots:
    void parser_data();
    void parser();
    void frameAddressCoversSegments();
    void intelHex_data();
    void intelHex();
    void flatFillsGaps();
    void overwriteKeepsOneByte();
};

// Each frame's checksum makes its four data bytes sum to zero modulo 256. In the worked example,
// 01+00+10+A1 = 0xB2, so its checksum is 0x4E. The "discarded" column counts bytes dropped into
// bad frames, and "pending" counts bytes still waiting for the rest of a frame.
void TestSimFrames::parser_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("flush");
    QTest::addColumn<QString>("events"); // F frame, B bad frame, E end marker
    QTest::addColumn<int>("discarded");
    QTest::addColumn<int>("pending");

    // 01+00+11+B2 = 0xC4, giving checksum 0x3C; this is the worked example's second frame.
    const QByteArray good = frame(0x01, 0x00, 0x11, 0xB2);
    QTest::newRow("the worked example: three frames and an end marker")
        << QByteArray::fromHex("010010A14E3A010011B23C3A010012C32A3A3B") << false << "FFFE" << 0 << 0;
    // 00+00+FF+01 = 0x100, whose low byte is 0, so a checksum byte of zero must still be accepted.
    QTest::newRow("checksum 0") << QByteArray::fromHex("0000FF01003A") << false << "F" << 0 << 0;
    QTest::newRow("';' and ':' as data bytes")
        << frame(0, 0x3B, 0x3A, 0x3B) + frame(0x0F, 0xFF, 0xFF, 0x3A) << false << "FF" << 0 << 0;
    QTest::newRow("wrong checksum: the next frame is still in step")
        << frame(1, 0, 0x10, 0xA1, 1) + good << false << "BF" << 6 << 0;
    QTest::newRow("frames with wrong checksums are each bad")
        << frame(1, 0, 0x10, 0xA1, 1) + frame(1, 0, 0x11, 0xA2, 7) + good << false << "BBF" << 12 << 0;
    QTest::newRow("sixth byte not ':': resync on the next frame, ';' in the garbage is data")
        << QByteArray::fromHex("010010A14E3B") + good << false << "BF" << 6 << 0;
    // A frame missing a byte is five bytes long, so its ':' arrives in the checksum's slot. All
    // five bytes are discarded as one bad frame.
    QTest::newRow("byte lost inside a frame: resync after its ':'")
        << QByteArray::fromHex("0100A14E3A") + good << false << "BF" << 5 << 0;
    QTest::newRow("extra byte inside a frame")
        << QByteArray::fromHex("01FF0010A14E3A") + good << false << "BF" << 7 << 0;
    QTest::newRow("garbage before the first frame")
        << QByteArray::fromHex("55AA0013") + good + frame(1, 0, 0x12, 0xC3) << false << "BFF" << 4 << 0;
    QTest::newRow("end marker after a frame that lost a byte")
        << QByteArray::fromHex("010010A13A3B") << false << "BE" << 5 << 0;
    QTest::newRow("end markers in a row") << QByteArray(";;") << false << "EE" << 0 << 0;
    QTest::newRow("a partial frame waits for its bytes")
        << good + QByteArray::fromHex("0100") << false << "F" << 0 << 2;
    // The four bytes 01 00 10 3B wait as a partial frame. When flushed, the first three become a
    // bad frame and the trailing ';' still counts as an end marker, so three bytes are discarded,
    // not four.
    QTest::newRow("quiet after a ';' taken into a frame: bad frame and end marker")
        << good + QByteArray::fromHex("0100103B") << true << "FBE" << 3 << 0;
    QTest::newRow("quiet in the middle of a frame: bad frame, no end marker")
        << QByteArray::fromHex("010010") << true << "B" << 3 << 0;
}

void TestSimFrames::parser()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, flush);
    QFETCH(QString, events);
    QFETCH(int, discarded);
    QFETCH(int, pending);

    FrameParser parser;
    QCOMPARE(parse(parser, input, flush), events);
    QCOMPARE(int(parser.discardedBytes()), discarded);
    QCOMPARE(int(parser.pendingBytes()), pending);
}

// The address is segment<<16 | high<<8 | low. For example, 01,23,45 gives 0x12345, and 0F,FF,FF
// gives the top 20-bit address 0xFFFFF.
void TestSimFrames::frameAddressCoversSegments()
{
    FrameParser parser;
    std::vector<FrameParser::Event> events;
    for (const char c : frame(0x01, 0x23, 0x45, 0x99) + frame(0x0F, 0xFF, 0xFF, 0x01))
        parser.feed(std::uint8_t(c), events);
    QCOMPARE(events.size(), std::size_t(2));
    QCOMPARE(events[0].frame.address(), 0x12345u);
    QCOMPARE(events[0].frame.data(), std::uint8_t(0x99));
    QCOMPARE(events[1].frame.address(), 0xFFFFFu);
}

// Expected Intel HEX text. A type 02 record sets the segment base, whose value times 16 is the
// address (1000 gives 0x10000). Type 04 sets the upper 16 address bits. Each record checksum is
// the two's complement of its byte sum, e.g. 02+00+00+02+00+00 = 04 gives FC.
void TestSimFrames::intelHex_data()
{
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QString>("hex");

    QTest::newRow("empty image: only the end record") << Writes{} << ":00000001FF\r\n";
    QTest::newRow("one byte: segment record first")
        << Writes{{0x0010, 0xAB}} << ":020000020000FC\r\n:01001000AB44\r\n:00000001FF\r\n";
    // Twenty bytes starting at 0x0008 split at 0x0010 into an 8-byte record and a 12-byte record.
    Writes run;
    for (quint32 i = 0; i < 20; ++i)
        run.append({0x0008 + i, quint8(i)});
    QTest::newRow("records end at 16-byte boundaries")
        << run
        << ":020000020000FC\r\n:080008000001020304050607D4\r\n:0C00100008090A0B0C0D0E0F1011121342\r\n"
           ":00000001FF\r\n";
    QTest::newRow("across segments 0 and 1")
        << Writes{{0xFFFE, 0x11}, {0xFFFF, 0x22}, {0x10000, 0x33}, {0x10001, 0x44}}
        << ":020000020000FC\r\n:02FFFE001122CE\r\n:020000021000EC\r\n:02000000334487\r\n:00000001FF\r\n";
    QTest::newRow("a gap starts a new record") << Writes{{0x0100, 1}, {0x0110, 2}}
                                               << ":020000020000FC\r\n:0101000001FD\r\n:0101100002EC\r\n"
                                                  ":00000001FF\r\n";
    QTest::newRow("above 1 MiB: type 04 records throughout")
        << Writes{{0xFFFFF, 0x55}, {0x100000, 0x66}}
        << ":02000004000FEB\r\n:01FFFF0055AC\r\n:020000040010EA\r\n:010000006699\r\n:00000001FF\r\n";
}

void TestSimFrames::intelHex()
{
    QFETCH(Writes, writes);
    QFETCH(QString, hex);
    QCOMPARE(QString::fromStdString(imageOf(writes).intelHex()), hex);
}

// flat() spans lowest to highest inclusive, here 0x10000 bytes, indexed by address minus lowest.
// Bytes never written read as 0xFF, and an empty image gives an empty vector, whatever order the
// writes came in.
void TestSimFrames::flatFillsGaps()
{
    const MemoryImage image = imageOf({{0x1FFFF, 0xAA}, {0x10003, 0x01}, {0x10000, 0x00}});
    QCOMPARE(image.lowest(), 0x10000u);
    QCOMPARE(image.highest(), 0x1FFFFu);
    const std::vector<std::uint8_t> flat = image.flat();
    QCOMPARE(flat.size(), std::size_t(0x10000));
    QCOMPARE(flat[0], std::uint8_t(0x00));
    QCOMPARE(flat[1], std::uint8_t(0xFF));
    QCOMPARE(flat[3], std::uint8_t(0x01));
    QCOMPARE(flat[0xFFFF], std::uint8_t(0xAA));
    QVERIFY(MemoryImage().flat().empty());
}

// write() returns false for a new address and true when it replaces one. The lookup at 0x00005
// shows that the segment bits take part in the address. The segments list holds each address's
// value shifted right by 16.
void TestSimFrames::overwriteKeepsOneByte()
{
    MemoryImage image;
    QVERIFY(!image.write(0x10005, 1));
    QVERIFY(image.write(0x10005, 2));
    QCOMPARE(image.size(), std::size_t(1));
    QCOMPARE(image.at(0x10005), std::optional<std::uint8_t>(2));
    QCOMPARE(image.at(0x00005), std::optional<std::uint8_t>());
    QCOMPARE(image.segments(), std::vector<std::uint32_t>{1});
}

QTEST_GUILESS_MAIN(TestSimFrames)
#include "tst_sim_frames.moc"
