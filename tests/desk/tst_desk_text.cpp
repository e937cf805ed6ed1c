// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desk's words for its tables, cell by cell: a port's status, how a port ended, an attempt of
// the history.
#include "desk/endings.h"
#include "desk/statustext.h"

#include <QtTest>

using tqm::desk::Ending;
using tqm::desk::PortStatus;
using tqm::desk::Stage;
using tqm::desk::UnitResult;

// Tests for the desk's text helpers, which turn a port's status, a port's units and a history
// record into table cells and summary lines; QTEST_APPLESS_MAIN runs them with no application
// object, so the helpers must not need an event loop.
class TestDeskText : public QObject
{
    Q_OBJECT

  private slots:
    void statusCells_data();
    void statusCells();
    void portEndText_data();
    void portEndText();
    void historyCells();
};

// Each row gives a stage, the repeat flag and the whole expected row. Under repeat, a unit cell
// ("3대째") follows the port and the last cell is the tally instead of the last ending, so the row
// has eight cells instead of seven.
void TestDeskText::statusCells_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QStringList>("cells");

    // Before sending there are no figures: the percent cell is "   -", padded to the four
    // characters that " 42%" takes, and the rest are single dashes.
    QTest::newRow("waiting: no figures, the last ending")
        << int(Stage::Waiting) << false
        << QStringList{"COM1", "수신기 대기", "   -", "-", "-", "-", "업그레이드 실패"};
    // The fixed status traced: percent 42 gives " 42%", 420 of 1000 frames gives "420/1000",
    // 1915.6 B/s rounds to "1916 B/s", and 1.2 seconds left shows as "0:02", so the time is
    // rounded up to whole seconds.
    QTest::newRow("sending: the transfer's figures")
        << int(Stage::Sending) << false
        << QStringList{"COM1", "전송 중", " 42%", "420/1000", "1916 B/s", "0:02", "업그레이드 실패"};
    QTest::newRow("judging: still the figures")
        << int(Stage::Verdict) << false
        << QStringList{"COM1", "판정 대기", " 42%", "420/1000", "1916 B/s", "0:02", "업그레이드 실패"};
    // Unit 3 gives "3대째", and the counts 2, 1 and 1 become the tally cell in place of the ending.
    QTest::newRow("under repeat: the unit and the tally")
        << int(Stage::Quiet) << true
        << QStringList{"COM1", "3대째", "조용해지기 대기", "   -", "-", "-", "-", "성공 2 실패 1 중단 1"};
}

void TestDeskText::statusCells()
{
    QFETCH(int, stage);
    QFETCH(bool, repeat);
    QFETCH(QStringList, cells);
    // One status serves every row; only the stage comes from the data, so figures and ending are
    // the same in each expected row.
    PortStatus s;
    s.port = QStringLiteral("COM1");
    s.unit = 3;
    s.stage = Stage(stage);
    s.percent = 42;
    s.frames = 420;
    s.framesTotal = 1000;
    s.bytesPerSecond = 1915.6;
    s.secondsLeft = 1.2;
    s.lastEnding = Ending::Failure;
    s.succeeded = 2;
    s.failed = 1;
    s.interrupted = 1;
    QCOMPARE(tqm::desk::statusCells(s, repeat), cells);
    // The headings must stay in step with the cells in both modes, seven columns without repeat
    // and eight with it.
    QCOMPARE(tqm::desk::statusHeadings(repeat).size(), cells.size());
}

void TestDeskText::portEndText_data()
{
    // A port's units as (unit number, ending), its tally as the session counts it (the receivers
    // that answered: succeeded, failed, interrupted) and its exit code.
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<int>>("endings");
    QTest::addColumn<QList<int>>("tally");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("text");

    // The enum values are stored as ints because the data columns are QList<int>.
    const int ok = int(Ending::Success), lost = int(Ending::LineLost);
    // Without repeat, the line is the ending's label and the exit code alone; units and tally are
    // not shown.
    QTest::newRow("one receiver: its ending") << false << QList<int>{0} << QList<int>{lost}
                                              << QList<int>{0, 1, 0} << 6 << "COM2: 연결 끊김 (종료 코드 6)";
    // Three units give "수신기 3대", while success and failure counts come from the tally. The first
    // failing unit is named by number (2) with its ending's key, line_lost.
    QTest::newRow("under repeat: the day and its first failure")
        << true << QList<int>{1, 2, 3} << QList<int>{ok, lost, lost} << QList<int>{1, 2, 0} << 6
        << "COM2: 수신기 3대, 성공 1대, 실패 2대, 중단 0대 (처음 실패: 2대째, line_lost) (종료 코드 6)";
    // An interrupted unit is counted under 중단 only, so no first failure clause appears.
    QTest::newRow("under repeat: a stop is no failure")
        << true << QList<int>{1, 2} << QList<int>{ok, int(Ending::Interrupted)} << QList<int>{1, 0, 1} << 130
        << "COM2: 수신기 2대, 성공 1대, 실패 0대, 중단 1대 (종료 코드 130)";
    // Unit 0 means no receiver answered: the ending's key appears alone, with no unit number.
    QTest::newRow("under repeat: no receiver answered, no number to name")
        << true << QList<int>{0} << QList<int>{int(Ending::NotReady)} << QList<int>{0, 0, 0} << 5
        << "COM2: 수신기 0대, 성공 0대, 실패 0대, 중단 0대 (not_ready) (종료 코드 5)";
}

void TestDeskText::portEndText()
{
    QFETCH(bool, repeat);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, endings);
    QFETCH(QList<int>, tally);
    QFETCH(int, exitCode);
    QFETCH(QString, text);
    PortStatus s;
    s.port = QStringLiteral("COM2");
    // The port's last ending is the ending of its last unit.
    s.lastEnding = Ending(endings.last());
    s.succeeded = tally[0];
    s.failed = tally[1];
    s.interrupted = tally[2];
    s.exitCode = exitCode;
    QList<UnitResult> units;
    for (int i = 0; i < numbers.size(); ++i) {
        UnitResult u;
        u.unit = numbers[i];
        u.ending = Ending(endings[i]);
        // Each unit's exit code is taken from the ending table, so the expected texts depend on
        // that table.
        u.exitCode = tqm::desk::endingRow(u.ending).exitCode;
        units.append(u);
    }
    QCOMPARE(tqm::desk::portEndText(s, units, repeat), text);
}

// The record traced: the format string decides the started cell, an unset unit shows "-", the map
// path shrinks to "seoul.map", 61 seconds gives "1:01", and the known outcome failed_verdict
// becomes the failure label.
void TestDeskText::historyCells()
{
    tqm::history::Record r;
    r.started = QDateTime(QDate(2026, 3, 1), QTime(10, 5, 7));
    r.program = QStringLiteral("tqm5150-send");
    r.port = QStringLiteral("COM1");
    r.mapPath = QStringLiteral("/maps/seoul.map");
    r.framesSent = 12;
    r.framesTotal = 40;
    r.charsHeard = 78;
    r.seconds = 61;
    r.outcome = QStringLiteral("failed_verdict");
    QCOMPARE(tqm::desk::historyCells(r, QStringLiteral("yyyy-MM-dd HH:mm")),
             QStringList({"2026-03-01 10:05", "tqm5150-send", "COM1", "-", "seoul.map", "12/40", "78", "1:01",
                          "업그레이드 실패"}));
    // A second pass with a unit number set and an outcome the desk does not know.
    r.unit = 4;
    r.outcome = QStringLiteral("a later outcome");
    const QStringList cells = tqm::desk::historyCells(r, QStringLiteral("HH:mm:ss"));
    QCOMPARE(cells[0], QStringLiteral("10:05:07"));
    QCOMPARE(cells[3], QStringLiteral("4"));
    QCOMPARE(cells.last(), QStringLiteral("a later outcome")); // an unknown outcome as it is spelled
    // The headings must match the cell count.
    QCOMPARE(tqm::desk::historyHeadings().size(), cells.size());
}

QTEST_APPLESS_MAIN(TestDeskText)
#include "tst_desk_text.moc"
