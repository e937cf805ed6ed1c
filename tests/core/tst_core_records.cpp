// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/records.h"

#include <QtTest>

namespace
{

// Copies each line with its length, so NUL and high bytes survive for the foreign-character rows.
std::vector<std::string> toStd(const QByteArrayList &lines)
{
    std::vector<std::string> out;
    for (const QByteArray &line : lines)
        out.emplace_back(line.constData(), std::size_t(line.size()));
    return out;
}

// Turns the sent bytes into upper-case hex pairs separated by spaces, the form used in the
// expected wire columns.
QByteArray hex(const std::string &wire)
{
    return QByteArray::fromStdString(wire).toHex(' ').toUpper();
}

QString text(std::string_view t)
{
    return QString::fromLatin1(t.data(), qsizetype(t.size()));
}

// Gives two upper-case hex digits, zero-padded, as the log shows them: 0x0A becomes "0A".
QString hh(std::uint8_t value)
{
    return QStringLiteral("%1").arg(int(value), 2, 16, QLatin1Char('0')).toUpper();
}

// Logs every call in order: T(hh) for Transmit, B(hh) for writeByte, W(text) for writeText,
// P for framePause, L<n> for linePosition. The write numbered `failAt` (from 1) fails and logs X.
class RecordingSink : public tqm::RecordSink
{
  public:
    // A failAt of 0 never fails, because m_writes is raised before the comparison and so its first
    // value is 1.
    explicit RecordingSink(int failAt = 0) : m_failAt(failAt) {}

    bool Transmit(std::uint8_t value) override
    {
        return write(QStringLiteral("T(%1)").arg(hh(value)), char(value));
    }
    bool writeByte(std::uint8_t value) override
    {
        return write(QStringLiteral("B(%1)").arg(hh(value)), char(value));
    }
    bool writeText(std::string_view t) override
    {
        // writeText counts as one write whatever its length. Only ":" and ";" are ever written
        // here, so each write still carries exactly one byte.
        if (!count(QStringLiteral("W(%1)").arg(text(t))))
            return false;
        m_wire.append(t);
        return true;
    }
    // Pauses and line positions are logged, but they are not counted as writes and cannot fail.
    void framePause() override { m_log << QStringLiteral("P"); }
    void linePosition(std::int16_t lineIndex) override { m_log << QStringLiteral("L%1").arg(lineIndex); }

    QStringList m_log;
    std::string m_wire;

  private:
    bool count(const QString &entry)
    {
        if (++m_writes == m_failAt) {
            m_log << QStringLiteral("X");
            return false;
        }
        m_log << entry;
        return true;
    }
    bool write(const QString &entry, char byte)
    {
        if (!count(entry))
            return false;
        m_wire.push_back(byte);
        return true;
    }

    int m_failAt;
    int m_writes = 0;
};

// A segment line (type 02, segment 1000), one data line of three bytes at address 0010, and the
// end line (type 01).
const QByteArrayList kWorkedExample{":020000021000EC", ":03001000A1B2C3D7", ":00000001FF"};
// Three six-byte frames, then ";" (3B). Each frame is the segment byte, address high, address low,
// data byte, checksum and ":" (3A). The first checksum is 100 - (01 + 00 + 10 + A1) = 100 - B2 =
// 4E, in hex.
const QByteArray kWorkedExampleWire("01 00 10 A1 4E 3A 01 00 11 B2 3C 3A 01 00 12 C3 2A 3A 3B");

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

  private slots:
    void encodes_data();
    void encodes();
    void calls_data();
    void calls();
    void workingValuesStartAfresh();
    void writeFailureStopsRun();
    void checksumCompletesFrame();
    void frameListingNamesTheMapLines();
};

void TestRecords::encodes_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<int>("lineCount"); // -1: all lines
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("worked example") << kWorkedExample << -1 << kWorkedExampleWire;
    QTest::newRow("lower-case digits send the same bytes")
        << QByteArrayList{":020000021000ec", ":03001000a1b2c3d7", ":00000001ff"} << -1 << kWorkedExampleWire;

    QTest::newRow("data before any 02 line: segment 00")
        << QByteArrayList{":01001000A14E"} << -1 << QByteArray("00 00 10 A1 4F 3A");
    // The segment byte is the top hex digit of the segment value: 1800 gives 01, F000 gives 0F and
    // 0800 gives 00. That byte enters the checksum: 0F + 00 + 00 + AB = BA, and 100 - BA = 46.
    QTest::newRow("segment 1800 sends 01")
        << QByteArrayList{":020000021800E4", ":01000000AB54"} << -1 << QByteArray("01 00 00 AB 54 3A");
    QTest::newRow("segment F000 sends 0F")
        << QByteArrayList{":02000002F0000C", ":01000000AB54"} << -1 << QByteArray("0F 00 00 AB 46 3A");
    QTest::newRow("segment 0800 sends 00")
        << QByteArrayList{":020000020800F4", ":01000000AB54"} << -1 << QByteArray("00 00 00 AB 55 3A");
    QTest::newRow("segment holds until the next 02 line")
        << QByteArrayList{":020000021000EC", ":01000000AB54", ":01000100CD31", ":02000002F0000C",
                          ":01000000AB54"}
        << -1 << QByteArray("01 00 00 AB 54 3A 01 00 01 CD 31 3A 0F 00 00 AB 46 3A");
    // A 02 line too short to reach character 10 sets segment 0, replacing the 1000 set before it.
    QTest::newRow("02 line without character 10: segment 0")
        << QByteArrayList{":020000021000EC", ":00000002", ":01000000AB54"} << -1
        << QByteArray("00 00 00 AB 55 3A");

    QTest::newRow("count 00 sends nothing") << QByteArrayList{":00001000F0"} << -1 << QByteArray();
    // A count of 0A means ten data bytes, which go out as ten frames at addresses 0000 to 0009.
    QTest::newRow("count in hex letters")
        << QByteArrayList{":0A0000000102030405060708090AC1"} << -1
        << QByteArray("00 00 00 01 FF 3A 00 00 01 02 FD 3A 00 00 02 03 FB 3A 00 00 03 04 F9 3A "
                      "00 00 04 05 F7 3A 00 00 05 06 F5 3A 00 00 06 07 F3 3A 00 00 07 08 F1 3A "
                      "00 00 08 09 EF 3A 00 00 09 0A ED 3A");
    // Each data byte gets its own frame at a rising address: 00FF, then 0100, carrying into the
    // high byte. For the first frame 00 + 00 + FF + 10 = 10F; keeping the low byte 0F gives
    // checksum F1.
    QTest::newRow("address carry at 00FF")
        << QByteArrayList{":0200FF001020CF"} << -1 << QByteArray("00 00 FF 10 F1 3A 00 01 00 20 DF 3A");
    // The address stops at FFFF instead of wrapping to 0000, so the third byte is also sent at
    // FFFF.
    QTest::newRow("top of range FFFE: FFFF repeats")
        << QByteArrayList{":03FFFE00010203F9"} << -1
        << QByteArray("00 FF FE 01 02 3A 00 FF FF 02 00 3A 00 FF FF 03 FF 3A");
    // 00 + 00 + FF + 01 = 100, so the checksum is 00.
    QTest::newRow("checksum 0") << QByteArrayList{":0100FF0001FF"} << -1 << QByteArray("00 00 FF 01 00 3A");

    // Each 01 line sends ";" and does not end the run, so the lines after it are still sent.
    QTest::newRow("01 then more lines are still sent")
        << QByteArrayList{":00000001FF", ":01000000AB54", ":00000001FF"} << -1
        << QByteArray("3B 00 00 00 AB 55 3A 3B");
    QTest::newRow("types 03 04 05 send nothing")
        << QByteArrayList{":0400000300003800C1", ":020000040800F2", ":04000005000000CD2A", ":01000000AB54"}
        << -1 << QByteArray("00 00 00 AB 55 3A");
    // A count of 04 with only one data pair present: the three missing bytes go out as 00 at the
    // following addresses.
    QTest::newRow("short line: missing pairs sent as 00")
        << QByteArrayList{":04000000AB"} << -1
        << QByteArray("00 00 00 AB 55 3A 00 00 01 00 FF 3A 00 00 02 00 FE 3A 00 00 03 00 FD 3A");
    QTest::newRow("short line: a single remaining digit")
        << QByteArrayList{":02000000AB1"} << -1 << QByteArray("00 00 00 AB 55 3A 00 00 01 01 FE 3A");
    // Fields are taken by position whatever the first character is. The checksums differ from the
    // worked example only because no 02 line came first, so the segment byte is 00.
    QTest::newRow("first character not ':'")
        << QByteArrayList{"X03001000A1B2C3D7"} << -1
        << QByteArray("00 00 10 A1 4F 3A 00 00 11 B2 3D 3A 00 00 12 C3 2B 3A");
    // The line's own checksum field is not checked; each frame checksum is computed afresh.
    QTest::newRow("wrong line checksum is sent anyway")
        << QByteArrayList{":01000000AB00"} << -1 << QByteArray("00 00 00 AB 55 3A");
    // The empty line and ":" send nothing. ":0100000" has a cut type field and is ignored.
    // ":01000000" has a complete type 00 but no data, which goes out as one 00 byte.
    QTest::newRow("truncated lines: a cut type is ignored, missing data sent as 00")
        << QByteArrayList{"", ":", ":0100000", ":01000000"} << -1 << QByteArray("00 00 00 00 00 3A");
    // Only one frame comes out of these three lines, and its data byte is 00.
    QTest::newRow("high bytes and NUL are foreign characters")
        << QByteArrayList{":010000" + QByteArray::fromHex("B0B0") + "AB", QByteArray(":0100000\0AB", 11),
                          ":01000000" + QByteArray::fromHex("C1B0")}
        << -1 << QByteArray("00 00 00 00 00 3A");

    QTest::newRow("only lines below lineCount are sent")
        << QByteArrayList{":01000000AB54", ":01000100CD31"} << 1 << QByteArray("00 00 00 AB 55 3A");
    QTest::newRow("lineCount 0 sends nothing") << kWorkedExample << 0 << QByteArray();
    // A lineCount beyond the list sends only the lines that exist.
    QTest::newRow("lineCount beyond the lines given")
        << QByteArrayList{":00000001FF"} << 5 << QByteArray("3B");
}

void TestRecords::encodes()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(int, lineCount);
    QFETCH(QByteArray, wire);

    // A value of -1 in the column stands for every line; the count is narrowed to the int16 the
    // encoder takes.
    const std::int16_t count = lineCount < 0 ? std::int16_t(lines.size()) : std::int16_t(lineCount);
    const std::string bytes = tqm::encodeWire(toStd(lines), count);
    QCOMPARE(hex(bytes), wire);
    // The totals count the same run without making it.
    const tqm::WireTotals totals = tqm::wireTotals(toStd(lines), count);
    // The totals match the encoded length. Every frame is six bytes and every end marker one byte,
    // so the worked example gives 3 × 6 + 1 = 19.
    QCOMPARE(totals.bytes, (long long)bytes.size());
    QCOMPARE(totals.frames * 6 + totals.endMarkers, totals.bytes);
}

void TestRecords::calls_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<int>("recLen"); // RecLen after the run; it starts at 77

    // Which write carries each byte matters: the segment and data bytes go through Transmit, the
    // address and checksum as single bytes, ":" and ";" as text.
    QTest::newRow("worked example") << kWorkedExample
                                    << QStringList{"L0", "T(01)", "B(00)", "B(10)", "T(A1)", "B(4E)", "W(:)",
                                                   "P",  "T(01)", "B(00)", "B(11)", "T(B2)", "B(3C)", "W(:)",
                                                   "P",  "T(01)", "B(00)", "B(12)", "T(C3)", "B(2A)", "W(:)",
                                                   "P",  "L1",    "W(;)",  "L2"}
                                    << 3;
    // linePosition(k) is logged after line k's writes, whether or not the line sent anything.
    // Every frame's ":" is followed by a P.
    QTest::newRow("every line reports its position, ignored ones too")
        << QByteArrayList{":020000021000EC",
                          ":0400000300003800C1",
                          ":020000040800F2",
                          ":04000005000000CD2A",
                          "",
                          ":00001000F0",
                          ":00000001FF",
                          ":01000000AB54"}
        << QStringList{"L0",    "L1",    "L2",    "L3",    "L4",    "L5",   "W(;)", "L6",
                       "T(01)", "B(00)", "B(00)", "T(AB)", "B(54)", "W(:)", "P",    "L7"}
        << 1;
    // The lone "A" decodes as 0A and the missing second pair as 00. RecLen then takes the line's
    // count, 2.
    QTest::newRow("no segment yet: segment byte 00, a short pair decodes as far as it goes")
        << QByteArrayList{":02000000A"}
        << QStringList{"T(00)", "B(00)", "B(00)", "T(0A)", "B(F6)", "W(:)", "P", "T(00)",
                       "B(00)", "B(01)", "T(00)", "B(FF)", "W(:)",  "P",    "L0"}
        << 2;
    // ":01000000" sends a 00 data byte. ":00000000" sends nothing, yet it still sets RecLen to 0.
    QTest::newRow("RecLen is the last data line's count, even 0")
        << QByteArrayList{":01000000", ":00000000", ":00000001FF"}
        << QStringList{"T(00)", "B(00)", "B(00)", "T(00)", "B(00)", "W(:)", "P", "L0", "L1", "W(;)", "L2"}
        << 0;
    QTest::newRow("RecLen untouched without data lines")
        << QByteArrayList{":020000021000EC", ":00000001FF"} << QStringList{"L0", "W(;)", "L1"} << 77;
}

void TestRecords::calls()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, log);
    QFETCH(int, recLen);

    RecordingSink sink;
    // Seeded with 77, so a value the run leaves unchanged shows up in the last row.
    std::int16_t runRecLen = 77;
    // sendRecords returns true when every write succeeded.
    QVERIFY(tqm::sendRecords(toStd(lines), std::int16_t(lines.size()), sink, runRecLen));
    QCOMPARE(sink.m_log, log);
    QCOMPARE(int(runRecLen), recLen);
}

void TestRecords::workingValuesStartAfresh()
{
    // A segment set in one run must not leak into the next.
    QCOMPARE(hex(tqm::encodeWire(toStd({":02000002F0000C", ":01000000AB54"}), 2)),
             QByteArray("0F 00 00 AB 46 3A"));
    // This second run has no 02 line, so the segment byte is back to 00.
    QCOMPARE(hex(tqm::encodeWire(toStd({":01000000AB54"}), 1)), QByteArray("00 00 00 AB 55 3A"));
}

void TestRecords::writeFailureStopsRun()
{
    // A data line after the end line adds one six-byte frame: 19 + 6 = 25 bytes in all.
    const std::vector<std::string> lines = toStd(kWorkedExample + QByteArrayList{":01000000AB54"});
    const auto count = std::int16_t(lines.size());
    const std::string fullWire = tqm::encodeWire(lines, count);

    RecordingSink full;
    std::int16_t recLen = 0;
    QVERIFY(tqm::sendRecords(lines, count, full, recLen));
    QCOMPARE(full.m_wire, fullWire);
    const int writes = int(fullWire.size()); // every write carries one byte here
    QCOMPARE(writes, 25);

    // Makes each write fail in turn, from the first to the last.
    for (int k = 1; k <= writes; ++k) {
        RecordingSink failing(k);
        // Any failed write makes sendRecords return false.
        QVERIFY(!tqm::sendRecords(lines, count, failing, recLen));

        // The log up to the k-th write is the full run's, then the failure, then nothing:
        // no further write, pause or line position.
        QStringList expected;
        int seen = 0;
        for (const QString &entry : full.m_log) {
            const bool isWrite = entry.startsWith('T') || entry.startsWith('B') || entry.startsWith('W');
            // At the k-th write of the full log the failing sink logs X instead, so the copy stops
            // just before that entry.
            if (isWrite && ++seen == k)
                break;
            expected << entry;
        }
        expected << QStringLiteral("X");
        QVERIFY2(failing.m_log == expected,
                 qPrintable(QStringLiteral("failing at write %1: %2").arg(k).arg(failing.m_log.join(' '))));
        // The sink stores a byte only for writes that succeeded, so the wire holds exactly the
        // first k - 1 bytes.
        QCOMPARE(failing.m_wire, fullWire.substr(0, std::size_t(k - 1)));
    }
}

void TestRecords::checksumCompletesFrame()
{
    // 01 + 00 + 10 + A1 = B2, and B2 + 4E = 100.
    QCOMPARE(int(tqm::frameChecksum(0x01, 0x00, 0x10, 0xA1)), 0x4E);
    QCOMPARE(int(tqm::frameChecksum(0x00, 0x00, 0xFF, 0x01)), 0x00);
    // The five bytes before ":" always add up to a multiple of 256.
    const std::uint8_t addressBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    // Every segment and data value, crossed with six address bytes at the edges of each half of
    // the byte range: 256 × 6 × 6 × 256 = 2,359,296 checks.
    for (int seg = 0; seg < 256; ++seg)
        for (std::uint8_t hi : addressBytes)
            for (std::uint8_t lo : addressBytes)
                for (int data = 0; data < 256; ++data) {
                    const int chk = tqm::frameChecksum(std::uint8_t(seg), hi, lo, std::uint8_t(data));
                    if ((seg + hi + lo + data + chk) % 256 != 0)
                        QFAIL(qPrintable(QStringLiteral("seg %1 hi %2 lo %3 data %4: checksum %5")
                                             .arg(seg)
                                             .arg(hi)
                                             .arg(lo)
                                             .arg(data)
                                             .arg(chk)));
                }
}

void TestRecords::frameListingNamesTheMapLines()
{
    const std::vector<std::string> lines{":020000021000EC", ":03001000A1B2C3D7", ":04000005000000CD2A", "",
                                         ":00000001FF"};
    // The listing numbers map lines from 1. The three frames of the data line at index 1 show as
    // 2, and the end marker from index 4 shows as 5. The type 05 line and the empty line list
    // nothing.
    QCOMPARE(QString::fromStdString(tqm::frameListing(lines, std::int16_t(lines.size()))),
             QStringLiteral("    2: 01 00 10 A1 4E 3A\n"
                            "    2: 01 00 11 B2 3C 3A\n"
                            "    2: 01 00 12 C3 2A 3A\n"
                            "    5: 3B\n"));
    const tqm::WireTotals totals = tqm::wireTotals(lines, std::int16_t(lines.size()));
    QCOMPARE(totals.frames, qint64(3));
    QCOMPARE(totals.endMarkers, qint64(1));
    QCOMPARE(totals.bytes, qint64(19));
    // Only the given count of lines.
    QCOMPARE(tqm::frameListing(lines, 1), std::string());
}

QTEST_APPLESS_MAIN(TestRecords)
#include "tst_core_records.moc"
