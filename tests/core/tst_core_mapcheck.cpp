// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/mapcheck.h"
#include "core/maplines.h"
#include "tests/common/testmaps.h"

#include <QtTest>

using tqm::MapProblemKind;
using tqmtest::hexRecord;

namespace
{

// Indexed by int(kind) in describe() and in the summary test, so the names must stay in the
// enumerator order of MapProblemKind, with one entry for each of tqm::kMapProblemKinds.
const char *const kKindNames[tqm::kMapProblemKinds] = {
    "NoRecordMark",  "LoneLineFeed",     "NotHex",         "CountMismatch", "BadChecksum",
    "LinearAddress", "UnalignedSegment", "AfterEndOfFile", "Overlap",       "NoEndOfFile",
};

// Segment record for 1000: the bytes 02 00 00 02 10 00 sum to 0x14, and the checksum is its two's
// complement, 0xEC.
const QByteArray kSegment1000 = ":020000021000EC";
// Three data bytes at offset 0010: the bytes 03 00 10 00 A1 B2 C3 sum to 0x229, whose low byte
// 0x29 gives the checksum 0xD7.
const QByteArray kData0010 = ":03001000A1B2C3D7";
const QByteArray kEnd = ":00000001FF";

// Ends every line, the last included, with CR LF, so rows that need other line ends build their
// bytes by hand.
QByteArray file(const QByteArrayList &lines)
{
    return lines.join("\r\n") + "\r\n";
}

// Runs the bytes through the same line splitter the checks use, so line numbers in expectations
// count split lines from 1.
std::vector<std::string> split(const QByteArray &bytes)
{
    std::vector<std::string> lines;
    tqm::splitMapLines(std::string_view(bytes.constData(), std::size_t(bytes.size())), lines);
    return lines;
}

// "Kind@line" for each problem, blank-separated, in the order found.
QString describe(const std::vector<tqm::MapProblem> &problems)
{
    // An empty result joins to an empty string, which is what every clean row expects.
    QStringList out;
    for (const tqm::MapProblem &p : problems)
        out << QStringLiteral("%1@%2").arg(QLatin1String(kKindNames[int(p.kind)])).arg(p.line);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestMapCheck : public QObject
{
    Q_OBJECT

  private slots:
    void problems_data();
    void problems();
    void onlyTheGivenLinesAreChecked();
    void summaryCountsEachKindOnce();
};

// Each row pairs the raw bytes of a map with the describe() string that checkMap must produce for
// the whole split table.
void TestMapCheck::problems_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("expected");

    // Clean files, and what is deliberately no problem.
    QTest::newRow("worked example") << file({kSegment1000, kData0010, kEnd}) << "";
    QTest::newRow("a whole segment") << tqmtest::mapOfFrames(0x10000) << "";
    QTest::newRow("empty file has no end record") << QByteArray() << "NoEndOfFile@0";
    QTest::newRow("lower-case digits") << file({":03001000a1b2c3d7", kEnd}) << "";
    QTest::newRow("blank lines are ignored") << file({kSegment1000, "", kData0010, "", kEnd, ""}) << "";
    QTest::newRow("CR line ends") << QByteArray(kSegment1000 + "\r" + kData0010 + "\r" + kEnd) << "";
    QTest::newRow("no line end after the last record") << QByteArray(kData0010 + "\r\n" + kEnd) << "";
    QTest::newRow("types 03 and 05 are harmless")
        << file({hexRecord(3, 0, QByteArray(4, 1)), hexRecord(5, 0, QByteArray(4, 2)), kEnd}) << "";

    // The record form: one problem per line, the first that applies.
    QTest::newRow("no record mark") << file({kData0010.mid(1), kEnd}) << "NoRecordMark@1";
    QTest::newRow("a line of blanks") << file({kData0010, "   ", kEnd}) << "NoRecordMark@2";
    // No NoEndOfFile is expected here, so a type 01 line still ends the map without its mark.
    QTest::newRow("end record without mark still ends")
        << file({kData0010, "X00000001FF"}) << "NoRecordMark@2";
    QTest::newRow("LF line ends join the records into one line")
        << QByteArray(kSegment1000 + "\n" + kData0010 + "\n" + kEnd + "\n") << "LoneLineFeed@1 NoEndOfFile@1";
    QTest::newRow("foreign character") << file({":03001000A1B2G3D7", kEnd}) << "NotHex@1";
    QTest::newRow("trailing blank") << file({kData0010, kEnd + " "}) << "NotHex@2";
    QTest::newRow("count larger than the data") << file({":04001000A1B2C3D6", kEnd}) << "CountMismatch@1";
    QTest::newRow("count smaller than the data") << file({":02001000A1B2C3D8", kEnd}) << "CountMismatch@1";
    // An odd digit count fails the count check before the checksum is looked at.
    QTest::newRow("odd number of digits") << file({kData0010 + "0", kEnd}) << "CountMismatch@1";
    QTest::newRow("too short for a record") << file({":0000", kEnd}) << "CountMismatch@1";
    QTest::newRow("wrong checksum") << file({":03001000A1B2C3D8", kEnd}) << "BadChecksum@1";

    // What the receiver makes of the records.
    QTest::newRow("linear address record") << file({":020000040001F9", kData0010, kEnd}) << "LinearAddress@1";
    // A form problem and a receiver problem can both fall on one line: the type is still read from
    // the short record.
    QTest::newRow("short linear address record")
        << file({":0200000400", kEnd}) << "CountMismatch@1 LinearAddress@1";
    // Segment 1000 puts the first data at 0x10010. The rows expect segment 1800 to be flagged and
    // its data to land there too, while 0800 is only flagged.
    QTest::newRow("segment 1800 lands on segment 1000's data")
        << file({kSegment1000, kData0010, ":020000021800E4", kData0010, kEnd})
        << "UnalignedSegment@3 Overlap@4";
    QTest::newRow("segment 0800") << file({":020000020800F4", kData0010, kEnd}) << "UnalignedSegment@1";
    QTest::newRow("segments 1000 and 2000 do not overlap")
        << file({kSegment1000, kData0010, ":020000022000DC", kData0010, kEnd}) << "";
    QTest::newRow("lines after the end record")
        << file({kData0010, kEnd, hexRecord(0, 0x20, "ab"), kEnd}) << "AfterEndOfFile@3 AfterEndOfFile@4";
    QTest::newRow("blank line after the end record") << file({kData0010, kEnd, "", ""}) << "";
    QTest::newRow("same data twice") << file({kData0010, kData0010, kEnd}) << "Overlap@2";
    QTest::newRow("partial overlap") << file({kData0010, hexRecord(0, 0x12, "xyz"), kEnd}) << "Overlap@2";
    QTest::newRow("adjacent data") << file({kData0010, hexRecord(0, 0x13, "xyz"), kEnd}) << "";
    // The 64 bytes past 0x10000 land on four more records, and each of them wraps onto data
    // already placed at the start of the segment.
    QTest::newRow("more than 64 KiB in one segment wraps onto its start")
        << tqmtest::mapOfFrames(0x10000 + 64) << "Overlap@4098 Overlap@4099 Overlap@4100 Overlap@4101";
    QTest::newRow("address carry reaches the next line's data")
        << file({hexRecord(0, 0x00FF, "ab"), hexRecord(0, 0x0100, "c"), kEnd}) << "Overlap@2";
    // 0xFFFE and 0xFFFF take the first two bytes, and the third is placed at 0xFFFF again, so the
    // line overlaps itself.
    QTest::newRow("address stuck at FFFF within a line")
        << file({hexRecord(0, 0xFFFE, "abc"), kEnd}) << "Overlap@1";
    QTest::newRow("data as the send loop reads a malformed line")
        << file({kData0010, ":01001000A1", kEnd}) << "CountMismatch@2 Overlap@2";
    QTest::newRow("no end record") << file({kSegment1000, kData0010}) << "NoEndOfFile@2";
}

void TestMapCheck::problems()
{
    QFETCH(QByteArray, map);
    QFETCH(QString, expected);
    const std::vector<std::string> lines = split(map);
    // The count is the full table size here; the next test passes smaller and larger counts.
    QCOMPARE(describe(tqm::checkMap(lines, std::int16_t(lines.size()))), expected);
}

void TestMapCheck::onlyTheGivenLinesAreChecked()
{
    // The table holds stale entries past the count, as the console's does after a shorter file.
    std::vector<std::string> lines = split(file({kData0010, kEnd, kData0010, "junk"}));
    // With count 2, the stale kData0010 and junk lines are never looked at.
    QCOMPARE(describe(tqm::checkMap(lines, 2)), QString());
    QCOMPARE(describe(tqm::checkMap(lines, 1)), QStringLiteral("NoEndOfFile@1"));
    // Count 0 behaves like an empty file.
    QCOMPARE(describe(tqm::checkMap(lines, 0)), QStringLiteral("NoEndOfFile@0"));
    // A count beyond the table is cut to it, as the send loop does.
    QCOMPARE(describe(tqm::checkMap(lines, 100)),
             QStringLiteral("AfterEndOfFile@3 Overlap@3 NoRecordMark@4 AfterEndOfFile@4"));
}

void TestMapCheck::summaryCountsEachKindOnce()
{
    const std::vector<std::string> lines = split(file({
        ":03001000A1B2C3D8", // 1: checksum
        kData0010,           // 2: overlap
        ":03001000A1B2C3D8", // 3: checksum, overlap
        kEnd,                // 4
        "junk",              // 5: no mark, after the end
    }));
    const auto summary = tqm::summarizeMapProblems(tqm::checkMap(lines, std::int16_t(lines.size())));
    QStringList got;
    for (const auto &s : summary)
        got << QStringLiteral("%1 first %2 x%3")
                   .arg(QLatin1String(kKindNames[int(s.kind)]))
                   .arg(s.firstLine)
                   .arg(s.count);
    QCOMPARE(got, (QStringList{"NoRecordMark first 5 x1", "BadChecksum first 1 x2",
                               "AfterEndOfFile first 5 x1", "Overlap first 2 x2"}));
}

// The tests need no QApplication, so the appless main is enough.
QTEST_APPLESS_MAIN(TestMapCheck)
#include "tst_core_mapcheck.moc"
