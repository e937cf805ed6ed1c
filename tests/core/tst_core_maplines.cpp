// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/maplines.h"

#include <QtTest>

using tqm::MapReadStatus;

namespace
{

// Wraps the array's bytes as a view with an explicit length, so embedded NUL bytes are kept. The
// view borrows the array's storage: in the piece loop it views the temporaries from left() and
// mid(), which live only until the feed call returns.
std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

// Copies each line with its length, so NUL and 0xFF bytes compare exactly against the expected
// rows.
QByteArrayList toQt(const std::vector<std::string> &lines)
{
    QByteArrayList out;
    for (const std::string &line : lines)
        out << QByteArray(line.data(), qsizetype(line.size()));
    return out;
}

} // namespace

class TestMapLines : public QObject
{
    Q_OBJECT

  private slots:
    void split_data();
    void split();
    void lineBound_data();
    void lineBound();
};

void TestMapLines::split_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("lines");

    QTest::newRow("A CRLF B, no final line end") << QByteArray("A\r\nB") << QByteArrayList{"A", "B"};
    QTest::newRow("A CRLF B CRLF: no extra empty line")
        << QByteArray("A\r\nB\r\n") << QByteArrayList{"A", "B"};
    QTest::newRow("A CRLF CRLF: empty line between") << QByteArray("A\r\n\r\n") << QByteArrayList{"A", ""};
    // A lone CR ends a line just as CR LF does: "A\rB\r\rC" gives four lines, the third one empty
    // between the two CRs.
    QTest::newRow("CR only") << QByteArray("A\rB\r\rC") << QByteArrayList{"A", "B", "", "C"};
    QTest::newRow("LF only: one line with the LFs inside")
        << QByteArray("A\nB\n") << QByteArrayList{"A\nB\n"};
    QTest::newRow("empty input: no line") << QByteArray() << QByteArrayList{};
    QTest::newRow("lone CR at end") << QByteArray("A\r") << QByteArrayList{"A"};
    QTest::newRow("lone CR only") << QByteArray("\r") << QByteArrayList{""};
    QTest::newRow("CR CR LF: two empty lines") << QByteArray("\r\r\n") << QByteArrayList{"", ""};
    // An LF is part of a line end only right after a CR, and only one LF is taken there; anywhere
    // else it stays in the line as text.
    QTest::newRow("LF before CRLF is text") << QByteArray("\n\r\n") << QByteArrayList{"\n"};
    QTest::newRow("only one LF consumed after CR") << QByteArray("A\r\n\nB") << QByteArrayList{"A", "\nB"};
    QTest::newRow("NUL and 0xFF are text")
        << QByteArray("\0\xFF\r\n:0", 6) << QByteArrayList{QByteArray("\0\xFF", 2), ":0"};
}

void TestMapLines::split()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, lines);

    // Seeded with a stale entry, so the comparison also shows that splitMapLines replaces what out
    // held instead of appending to it.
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
        // finish() hands over a last line that has no line end, as "B" in the first row.
        QCOMPARE(splitter.finish(), MapReadStatus::Ok);
        QVERIFY2(toQt(pieces) == lines, qPrintable(QStringLiteral("cut at byte %1").arg(cut)));
    }
}

void TestMapLines::lineBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<MapReadStatus>("status");

    // kMaxMapLines lines, each an "x" followed by CR LF. The rows below add one more line after
    // these, and that line must be refused even when it is empty.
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
    // Even when the status is TooManyLines, out keeps exactly the first kMaxMapLines lines, and
    // the last of them is an "x".
    QCOMPARE(out.size(), std::size_t(tqm::kMaxMapLines));
    QCOMPARE(out.back(), std::string("x"));
}

// No QCoreApplication is created, because these tests need no event loop.
QTEST_APPLESS_MAIN(TestMapLines)
#include "tst_core_maplines.moc"
