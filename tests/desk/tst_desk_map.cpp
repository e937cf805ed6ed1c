// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A map file as every program reads it (LoadedMap::load): what is no map, bytes kept as they are,
// line ends across the pieces it is read in, a folder with a Hangul name.
#include "core/maplines.h"
#include "core/records.h"
#include "desk/loadedmap.h"
#include "tests/common/testmaps.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using tqm::MapReadStatus;

class TestDeskMap : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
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

void TestDeskMap::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestDeskMap::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    return tqmtest::writeFile(path, bytes) ? path : QString();
}

void TestDeskMap::readFailure_data()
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

void TestDeskMap::readFailure()
{
    QFETCH(QString, path);
    QFETCH(MapReadStatus, status);

    const tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(path);
    QCOMPARE(map->status, status);
    QCOMPARE(int(map->lineCount), 0);
    QVERIFY(map->lines.empty());
}

void TestDeskMap::readKeepsBytes()
{
    // A high byte stands where the record mark is, NUL and 0xFF follow the record: one byte is one
    // position, so the fields after them must still be found where they are.
    const QByteArray line0 = QByteArray::fromHex("FF") + "01000000AB" + QByteArray::fromHex("00FF");
    const QByteArray bytes = line0 + "\r\n" + "\xFF\r" + "last";
    const QString path = writeFile("bytes.map", bytes);
    QVERIFY(!path.isEmpty());

    const tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(path);
    QCOMPARE(map->status, MapReadStatus::Ok);
    QCOMPARE(int(map->lineCount), 3);
    QVERIFY(map->lines == (std::vector<std::string>{line0.toStdString(), "\xFF", "last"}));

    const std::string wire = tqm::encodeWire(map->lines, map->lineCount);
    QCOMPARE(QByteArray::fromStdString(wire).toHex(' ').toUpper(), QByteArray("00 00 00 AB 55 3A"));
}

void TestDeskMap::readAcrossPieces_data()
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

void TestDeskMap::readAcrossPieces()
{
    QFETCH(QByteArray, bytes);

    std::vector<std::string> expected;
    QCOMPARE(tqm::splitMapLines(std::string_view(bytes.constData(), std::size_t(bytes.size())), expected),
             MapReadStatus::Ok);

    const QString path = writeFile("pieces.map", bytes);
    QVERIFY(!path.isEmpty());
    const tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(path);
    QCOMPARE(map->status, MapReadStatus::Ok);
    QCOMPARE(std::size_t(map->lineCount), expected.size());
    QVERIFY(map->lines == expected);
}

void TestDeskMap::readNonAsciiPath()
{
    // Korean users keep maps in folders with Hangul names; on Windows such a name exists only in
    // wide characters, outside most code pages.
    const QString dir = m_dir.filePath(QStringLiteral("지도 업그레이드"));
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/새 지도.map");
    QVERIFY(tqmtest::writeFile(path, ":0100000041BE\r\n:00000001FF\r\n"));

    const tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(path);
    QCOMPARE(map->status, MapReadStatus::Ok);
    QCOMPARE(int(map->lineCount), 2);
    QCOMPARE(map->lines[0], std::string(":0100000041BE"));
}

QTEST_APPLESS_MAIN(TestDeskMap)
#include "tst_desk_map.moc"
