// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/maplines.h"
#include "core/records.h"

#include <QtTest>

#include <algorithm>

using tqm::MapReadStatus;

namespace
{

std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

QByteArrayList toQt(const std::vector<std::string> &lines, std::size_t count)
{
    QByteArrayList out;
    for (std::size_t i = 0; i < count; ++i)
        out << QByteArray(lines[i].data(), qsizetype(lines[i].size()));
    return out;
}

QByteArrayList toQt(const std::vector<std::string> &lines)
{
    return toQt(lines, lines.size());
}

// A table as an earlier, longer file left it: entries 0..9 hold "old 0".."old 9".
std::vector<std::string> staleTable()
{
    std::vector<std::string> table(tqm::kMapLinesCapacity);
    for (int i = 0; i < 10; ++i)
        table[std::size_t(i)] = "old " + std::to_string(i);
    return table;
}

} // namespace

class TestMapLines : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void split_data();
    void split();
    void lineBound_data();
    void lineBound();
    void readFailure_data();
    void readFailure();
    void readKeepsBytes();
    void readAcrossPieces_data();
    void readAcrossPieces();
    void readNonAsciiPath();

  private:
    QString writeFile(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dir;
};

void TestMapLines::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestMapLines::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestMapLines::split_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("A CRLF B, no final line end") << QByteArray("A\r\nB") << QByteArrayList{"A", "B"};
    QTest::newRow("A CRLF B CRLF: no extra empty line")
        << QByteArray("A\r\nB\r\n") << QByteArrayList{"A", "B"};
    QTest::newRow("A CRLF CRLF: empty line between") << QByteArray("A\r\n\r\n") << QByteArrayList{"A", ""};
    QTest::newRow("CR only") << QByteArray("A\rB\r\rC") << QByteArrayList{"A", "B", "", "C"};
    QTest::newRow("LF only: one line with the LFs inside")
        << QByteArray("A\nB\n") << QByteArrayList{"A\nB\n"};
    QTest::newRow("empty input: no line") << QByteArray() << QByteArrayList{};
    QTest::newRow("lone CR at end") << QByteArray("A\r") << QByteArrayList{"A"};
    QTest::newRow("lone CR only") << QByteArray("\r") << QByteArrayList{""};
    QTest::newRow("CR CR LF: two empty lines") << QByteArray("\r\r\n") << QByteArrayList{"", ""};
    QTest::newRow("LF before CRLF is text") << QByteArray("\n\r\n") << QByteArrayList{"\n"};
    QTest::newRow("only one LF consumed after CR") << QByteArray("A\r\n\nB") << QByteArrayList{"A", "\nB"};
    QTest::newRow("NUL and 0xFF are text")
        << QByteArray("\0\xFF\r\n:0", 6) << QByteArrayList{QByteArray("\0\xFF", 2), ":0"};
}

void TestMapLines::split()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, lines);

    std::vector<std::string> out{"stale"};
    QCOMPARE(tqm::splitMapLines(view(bytes), out), MapReadStatus::Ok);
    QCOMPARE(toQt(out), lines);

    // The file reader feeds pieces: a CR at the end of one piece and an LF at the start of the
    // next (even with an empty piece between) must still make one line end.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        std::vector<std::string> pieces;
        tqm::MapLineSplitter splitter(pieces);
        QCOMPARE(splitter.feed(view(bytes.left(cut))), MapReadStatus::Ok);
        QCOMPARE(splitter.feed({}), MapReadStatus::Ok);
        QCOMPARE(splitter.feed(view(bytes.mid(cut))), MapReadStatus::Ok);
        QCOMPARE(splitter.finish(), MapReadStatus::Ok);
        QVERIFY2(toQt(pieces) == lines, qPrintable(QStringLiteral("cut at byte %1").arg(cut)));
    }
}

void TestMapLines::lineBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<MapReadStatus>("status");

    const QByteArray full = QByteArray("x\r\n").repeated(tqm::kMaxMapLines);
    QTest::newRow("32767 lines with line ends") << full << MapReadStatus::Ok;
    QTest::newRow("32767th line without line end")
        << QByteArray("x\r\n").repeated(tqm::kMaxMapLines - 1) + "x" << MapReadStatus::Ok;
    QTest::newRow("32768th line without line end") << full + "x" << MapReadStatus::TooManyLines;
    QTest::newRow("32768th line empty") << full + "\r" << MapReadStatus::TooManyLines;
    QTest::newRow("32768 CR-ended lines")
        << QByteArray("x\r").repeated(tqm::kMaxMapLines + 1) << MapReadStatus::TooManyLines;
}

void TestMapLines::lineBound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(MapReadStatus, status);

    std::vector<std::string> out;
    QCOMPARE(tqm::splitMapLines(view(bytes), out), status);
    QCOMPARE(out.size(), std::size_t(tqm::kMaxMapLines));
    QCOMPARE(out.back(), std::string("x"));
}

void TestMapLines::readFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<MapReadStatus>("status");

    QTest::newRow("missing file") << m_dir.filePath("absent.map") << MapReadStatus::CannotOpen;
    QTest::newRow("directory") << m_dir.path() << MapReadStatus::CannotOpen;
    QTest::newRow("device, not a file") << QStringLiteral("/dev/null") << MapReadStatus::CannotOpen;
    QTest::newRow("below a plain file")
        << writeFile("plain.map", "x") + "/x.map" << MapReadStatus::CannotOpen;
    QTest::newRow("32768 lines") << writeFile("long.map", QByteArray(":00000001FF\r\n").repeated(32768))
                                 << MapReadStatus::TooManyLines;
}

void TestMapLines::readFailure()
{
    QFETCH(QString, path);
    QFETCH(MapReadStatus, status);

    std::vector<std::string> table = staleTable();
    const std::vector<std::string> before = table;
    std::int16_t lineCount = 10;

    QCOMPARE(tqm::readMapFile(path.toStdString(), table, lineCount), status);
    QCOMPARE(int(lineCount), 0);
    QVERIFY(table == before);
}

void TestMapLines::readKeepsBytes()
{
    // A high byte stands where the record mark is, NUL and 0xFF follow the record: one byte is one
    // position, so the fields after them must still be found where they are.
    const QByteArray line0 = QByteArray::fromHex("FF") + "01000000AB" + QByteArray::fromHex("00FF");
    const QByteArray bytes = line0 + "\r\n" + "\xFF\r" + "last";
    const QString path = writeFile("bytes.map", bytes);
    QVERIFY(!path.isEmpty());

    std::vector<std::string> table = staleTable();
    std::int16_t lineCount = 10;
    QCOMPARE(tqm::readMapFile(path.toStdString(), table, lineCount), MapReadStatus::Ok);

    QCOMPARE(int(lineCount), 3);
    QCOMPARE(table.size(), std::size_t(tqm::kMapLinesCapacity));
    QCOMPARE(toQt(table, 3), (QByteArrayList{line0, "\xFF", "last"}));
    // Entries beyond the new count keep the earlier file's lines; nothing reads them.
    QCOMPARE(table[3], std::string("old 3"));
    QCOMPARE(table[9], std::string("old 9"));

    const std::string wire = tqm::encodeWire(table, lineCount);
    QCOMPARE(QByteArray::fromStdString(wire).toHex(' ').toUpper(), QByteArray("00 00 00 AB 55 3A"));
}

void TestMapLines::readAcrossPieces_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const auto chunk = qsizetype(tqm::kMapReadChunkBytes);
    QTest::newRow("CR ends one piece, LF starts the next") << QByteArray(chunk - 1, 'a') + "\r\nB";
    QTest::newRow("CR starts a piece") << QByteArray(chunk, 'a') + "\r\nB";
    QTest::newRow("one line over three pieces") << QByteArray(2 * chunk + 7, 'c') + "\r";
    QByteArray map;
    for (int i = 0; i < tqm::kMaxMapLines; ++i)
        map += ":10" + QByteArray::number(i % 4096 * 16, 16).rightJustified(4, '0').toUpper() +
               "00000102030405060708090A0B0C0D0E0FA5" + (i % 3 ? "\r\n" : "\r");
    QTest::newRow("full-size map") << map;
}

void TestMapLines::readAcrossPieces()
{
    QFETCH(QByteArray, bytes);

    std::vector<std::string> expected;
    QCOMPARE(tqm::splitMapLines(view(bytes), expected), MapReadStatus::Ok);

    const QString path = writeFile("pieces.map", bytes);
    QVERIFY(!path.isEmpty());
    std::vector<std::string> table(tqm::kMapLinesCapacity);
    std::int16_t lineCount = 0;
    QCOMPARE(tqm::readMapFile(path.toStdString(), table, lineCount), MapReadStatus::Ok);
    QCOMPARE(std::size_t(lineCount), expected.size());
    QVERIFY(std::equal(expected.begin(), expected.end(), table.begin()));
}

void TestMapLines::readNonAsciiPath()
{
    // Korean users keep maps in folders with Hangul names; on Windows such a name exists only in
    // wide characters, outside most code pages.
    const QString dir = m_dir.filePath(QStringLiteral("지도 업그레이드"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/새 지도.map");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(":0100000041BE\r\n:00000001FF\r\n");
    file.close();

    std::vector<std::string> table(tqm::kMapLinesCapacity);
    std::int16_t lineCount = 0;
    QCOMPARE(tqm::readMapFile(QFileInfo(path).filesystemFilePath(), table, lineCount), MapReadStatus::Ok);
    QCOMPARE(int(lineCount), 2);
    QCOMPARE(table[0], std::string(":0100000041BE"));
}

QTEST_APPLESS_MAIN(TestMapLines)
#include "tst_core_maplines.moc"
