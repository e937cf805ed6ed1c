// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desk engine on its own: a map read once and fingerprinted from the bytes read, and a port's
// session against a simulated receiver, one row for each way a unit ends.
#include "desk/endings.h"
#include "desk/loadedmap.h"
#include "desk/portworker.h"
#include "desk/runsummary.h"
#include "desk/session.h"
#include "desk/unitwords.h"
#include "tests/common/testmaps.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

using tqm::desk::Ending;

// Each slot uses its own files inside m_dir. Rows that start the simulator keep it in m_sim until
// cleanup.
class TestDeskSession : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void mapIsReadOnce_data();
    void mapIsReadOnce();
    void unitEndings_data();
    void unitEndings();
    void numbersAndTalliesUnderRepeat_data();
    void numbersAndTalliesUnderRepeat();
    void stopWhileThePortOpens_data();
    void stopWhileThePortOpens();

  private:
    QTemporaryDir m_dir;
    // The simulated receiver process for the current row. Rows that start none leave this empty.
    std::unique_ptr<QProcess> m_sim;
};

void TestDeskSession::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestDeskSession::cleanup()
{
    // Runs after each test row. It stops the simulator, waiting at most 5 s for it to exit, so the
    // next row can make its own link.
    if (m_sim) {
        m_sim->terminate();
        m_sim->waitForFinished(5000);
        m_sim.reset();
    }
}

void TestDeskSession::mapIsReadOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("lines");
    // A map made with 40 frames must read as five lines with 40 frames in its totals.
    QTest::newRow("map with CR LF") << tqmtest::mapOfFrames(40) << false << int(tqm::MapReadStatus::Ok) << 5;
    QTest::newRow("a folder is no map") << QByteArray() << true << int(tqm::MapReadStatus::CannotOpen) << 0;
    // 32768 lone CRs make 32768 empty lines, one more than the bound, so the load is refused.
    QTest::newRow("32768 lines") << QByteArray(32768, '\r') << false << int(tqm::MapReadStatus::TooManyLines)
                                 << 0;
}

void TestDeskSession::mapIsReadOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, folder);
    QFETCH(int, status);
    QFETCH(int, lines);
    // Names the file after the data tag, with spaces replaced by underscores, so each row reads
    // its own path.
    const QString path = m_dir.filePath(QStringLiteral("m%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    if (folder)
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(tqmtest::writeFile(path, bytes));
    const tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(path);
    QCOMPARE(int(map->status), status);
    QCOMPARE(int(map->lineCount), lines);
    // A failed load reports size -1 and has no fingerprint to check.
    if (!map->ok()) {
        QCOMPARE(map->size, -1);
        return;
    }
    QCOMPARE(map->size, qint64(bytes.size()));
    // The fingerprint is the SHA-256 of exactly the bytes written, as lower-case hex.
    QCOMPARE(map->sha256,
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(map->totals.frames, 40);
    QVERIFY(map->problems.empty());
    // Changed afterwards, the file does not change what was read.
    QVERIFY(tqmtest::writeFile(path, "garbage"));
    // The map keeps the size taken at load time, even after the file has been overwritten.
    QCOMPARE(map->size, qint64(bytes.size()));
}

void TestDeskSession::unitEndings_data()
{
    QTest::addColumn<QStringList>("simulator"); // empty: no port at all
    QTest::addColumn<bool>("stopWhileSending");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("outcome"); // empty: no attempt, no record
    QTest::addColumn<int>("charsHeard");
    QTest::addColumn<QString>("word");   // the one word a tile shows
    QTest::addColumn<QString>("reason"); // how its reason starts

    QTest::newRow("receiver takes the map")
        << QStringList{} << false << int(Ending::Success) << "success" << 77 << "성공"
        << "수신기의 응답 77자";
    QTest::newRow("answer one character short")
        << QStringList{QStringLiteral("--total"), QStringLiteral("76")} << false << int(Ending::Failure)
        << "failed_verdict" << 76 << "실패"
        << "수신기의 응답 76자 (성공이면 77자 또는 78자)\n수신기: …";
    QTest::newRow("receiver says nothing") << QStringList{QStringLiteral("--silent")} << false
                                           << int(Ending::NotReady) << QString() << 0 << "응답 없음"
                                           << "수신기가 1초 동안 응답하지 않았습니다";
    QTest::newRow("no port") << QStringList{QStringLiteral("-")} << false << int(Ending::PortNotOpened)
                             << QString() << 0 << "포트 없음"
                             << "그런 포트가 없습니다.";
    QTest::newRow("line hung up mid-transfer")
        << QStringList{QStringLiteral("--unplug-after"), QStringLiteral("40")} << false
        << int(Ending::LineLost) << "line_lost" << 35 << "연결 끊김"
        << "전송 중에 케이블이나 어댑터가 빠졌습니다 (프레임 ";
    QTest::newRow("stopped mid-transfer")
        << QStringList{} << true << int(Ending::Interrupted) << "interrupted" << 35 << "중단"
        << "중지하여 멈췄습니다 (프레임 ";
}

void TestDeskSession::unitEndings()
{
    QFETCH(QStringList, simulator);
    QFETCH(bool, stopWhileSending);
    QFETCH(int, ending);
    QFETCH(QString, outcome);
    QFETCH(int, charsHeard);
    QFETCH(QString, word);
    QFETCH(QString, reason);

    const QByteArray bytes = tqmtest::mapOfFrames(480);
    const QString mapPath = m_dir.filePath(QStringLiteral("unit.map"));
    QVERIFY(tqmtest::writeFile(mapPath, bytes));
    const tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(mapPath);
    const QString history = m_dir.filePath(QStringLiteral("history.jsonl"));
    QFile::remove(history);

    QString link = m_dir.filePath(QStringLiteral("com"));
    // A single "-" entry starts no simulator and points the session at a path that nothing
    // creates. Any other list, empty included, starts the simulator with those extra arguments.
    if (simulator == QStringList{QStringLiteral("-")}) {
        link = m_dir.filePath(QStringLiteral("nothing-here"));
    } else {
        m_sim = std::make_unique<QProcess>();
        // TQM_SIM_PATH names the simulator executable. It is told where to make its link and to
        // delay its boot text by 0.2 s, followed by the row's own arguments.
        m_sim->start(QStringLiteral(TQM_SIM_PATH),
                     QStringList{QStringLiteral("--link"), link, QStringLiteral("--boot-delay"),
                                 QStringLiteral("0.2")} +
                         simulator);
        QVERIFY(m_sim->waitForStarted());
        // Waits until the simulator has created its link, so the session does not race it.
        QTRY_VERIFY(QFileInfo::exists(link));
    }

    tqm::desk::SessionSettings settings;
    // Short waits and frequent progress keep each row well inside the 30 s wait below.
    settings.firstWaitMs = 1500;
    settings.startDelayMs = 200;
    settings.progressIntervalMs = 50;
    settings.program = QStringLiteral("tst_desk_session");
    settings.historyPath = history;
    tqm::desk::PortSession session(tqm::desk::PortJob{tqm::desk::portChoice(link), map, settings});
    QSignalSpy finished(&session, &tqm::desk::PortSession::finished);
    QSignalSpy units(&session, &tqm::desk::PortSession::unitFinished);
    QList<tqm::desk::Stage> stages;
    // Records each stage once while it repeats. In the stop row, it interrupts as soon as more
    // than 40 frames have gone out.
    connect(&session, &tqm::desk::PortSession::statusChanged, this, [&](const tqm::desk::PortStatus &s) {
        if (stages.isEmpty() || stages.last() != s.stage)
            stages.append(s.stage);
        if (stopWhileSending && s.stage == tqm::desk::Stage::Sending && s.frames > 40)
            session.interrupt();
    });
    session.start();
    QVERIFY(finished.wait(30000));

    QCOMPARE(units.size(), 1);
    const auto result = units.first().first().value<tqm::desk::UnitResult>();
    QCOMPARE(int(result.ending), ending);
    const tqm::desk::EndingRow &row = tqm::desk::endingRow(Ending(ending));
    QCOMPARE(result.exitCode, row.exitCode);
    QCOMPARE(session.exitCode(), row.exitCode);
    QCOMPARE(session.status().lastEnding, Ending(ending));
    QCOMPARE(stages.last(), tqm::desk::Stage::Done);
    // A value of 35 marks rows that end mid-transfer: the receiver's start-up text (20 characters)
    // plus its download-mode answer (15).
    if (charsHeard != 35)
        QCOMPARE(result.charsHeard, charsHeard);
    else // "y" answered, no end answer: the start-up text and the download-mode answer
        QCOMPARE(result.charsHeard, 20 + 15);

    // Only rows with an outcome count as an attempt.
    QCOMPARE(result.attempted, !outcome.isEmpty());
    // A single run numbers no unit; the desk's words for how it ended.
    QCOMPARE(result.unit, 0);
    QCOMPARE(tqm::desk::verdictWord(result), word);
    QVERIFY2(tqm::desk::verdictReason(result).startsWith(reason),
             qPrintable(tqm::desk::verdictReason(result)));
    // What the receiver said reads as words, never as escapes (a Korean font shows "\\" as a won sign).
    QVERIFY(!tqm::desk::verdictReason(result).contains(QLatin1Char('\\')));
    const QList<tqm::history::Record> records = tqm::history::readAll(history);
    // A unit that was never attempted writes no history record.
    if (outcome.isEmpty()) {
        QVERIFY(records.isEmpty());
        return;
    }
    QCOMPARE(records.size(), 1);
    const tqm::history::Record &r = records.first();
    QCOMPARE(r.outcome, outcome);
    QCOMPARE(r.outcome, row.outcome);
    QCOMPARE(r.exitCode, row.exitCode);
    QCOMPARE(r.framesSent, result.frames);
    // The fingerprint of the bytes that were read and sent.
    QCOMPARE(r.mapSha256,
             QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(r.mapSize, qint64(bytes.size()));
    // The history stores CR LF as the escaped text \r\n, while the verdict reason checked above
    // must contain no backslash.
    QVERIFY2(r.receiverSaid.startsWith(QStringLiteral("TQM5150 boot V2.10\\r\\ndownload mode\\r\\n")),
             qPrintable(r.receiverSaid));
    // The outcome stored in the history maps back to the same ending row's text.
    QCOMPARE(tqm::desk::outcomeText(r.outcome), row.text);
}

void TestDeskSession::numbersAndTalliesUnderRepeat_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<int>("stopUnit"); // stop while this unit sends; 0: never
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<QList<int>>("tally"); // succeeded, failed, interrupted
    QTest::addColumn<int>("nextUnit");

    // Numbers go on from the first unit given (a desk's port that was restarted); the operator's
    // stop in the middle of the second receiver is counted as a stop, not as a failure.
    QTest::newRow("a stop is no failure")
        << QStringList{QStringLiteral("--receivers"), QStringLiteral("2"), QStringLiteral("--between"),
                       QStringLiteral("1.5")}
        << 8 << QList<int>{7, 8} << QStringList{QStringLiteral("success"), QStringLiteral("interrupted")}
        << QList<int>{1, 0, 1} << 9;
    // A port that waits in vain takes no number: the next receiver still gets 7.
    QTest::newRow("a silent line takes no number")
        << QStringList{QStringLiteral("--silent")} << 0 << QList<int>{0} << QStringList()
        << QList<int>{0, 0, 0} << 7;
}

void TestDeskSession::numbersAndTalliesUnderRepeat()
{
    QFETCH(QStringList, simulator);
    QFETCH(int, stopUnit);
    QFETCH(QList<int>, units);
    QFETCH(QStringList, outcomes);
    QFETCH(QList<int>, tally);
    QFETCH(int, nextUnit);

    const QString mapPath = m_dir.filePath(QStringLiteral("repeat.map"));
    QVERIFY(tqmtest::writeFile(mapPath, tqmtest::mapOfFrames(480)));
    const QString history = m_dir.filePath(QStringLiteral("repeat.jsonl"));
    QFile::remove(history);
    const QString link = m_dir.filePath(QStringLiteral("com-repeat"));
    m_sim = std::make_unique<QProcess>();
    m_sim->start(
        QStringLiteral(TQM_SIM_PATH),
        QStringList{QStringLiteral("--link"), link, QStringLiteral("--boot-delay"), QStringLiteral("0.2")} +
            simulator);
    QVERIFY(m_sim->waitForStarted());
    QTRY_VERIFY(QFileInfo::exists(link));

    tqm::desk::SessionSettings settings;
    settings.firstWaitMs = 1000;
    settings.startDelayMs = 200;
    settings.quietMs = 1000;
    // A repeat of -1 keeps the session waiting for further receivers after each unit; quietMs sets
    // how long it listens between them.
    settings.repeat = -1;
    settings.firstUnit = 7;
    settings.progressIntervalMs = 50;
    settings.historyPath = history;
    tqm::desk::PortSession session(
        tqm::desk::PortJob{tqm::desk::portChoice(link), tqm::desk::LoadedMap::load(mapPath), settings});
    QSignalSpy finished(&session, &tqm::desk::PortSession::finished);
    connect(&session, &tqm::desk::PortSession::statusChanged, this, [&](const tqm::desk::PortStatus &s) {
        // Interrupts once the chosen unit has sent more than 40 frames.
        if (s.stage == tqm::desk::Stage::Sending && s.unit == stopUnit && s.frames > 40)
            session.interrupt();
    });
    session.start();
    QVERIFY(finished.wait(60000));

    QList<int> numbers;
    for (const tqm::desk::UnitResult &u : session.units())
        numbers.append(u.unit);
    QCOMPARE(numbers, units);
    const tqm::desk::PortStatus status = session.status();
    QCOMPARE((QList<int>{status.succeeded, status.failed, status.interrupted}), tally);
    // The sender's --json counts the same.
    const QJsonObject json = tqm::desk::RunSummary{session.job().map, false, false}.portJson(session);
    QCOMPARE((QList<int>{json.value(QStringLiteral("succeeded")).toInt(),
                         json.value(QStringLiteral("failed")).toInt(),
                         json.value(QStringLiteral("interrupted")).toInt()}),
             tally);
    QCOMPARE(session.nextUnit(), nextUnit);
    // The history holds the same numbers and outcomes: one record a receiver that answered.
    const QList<tqm::history::Record> records = tqm::history::readAll(history);
    // One history record for each outcome, in unit order.
    QCOMPARE(records.size(), outcomes.size());
    for (int i = 0; i < records.size(); ++i) {
        QCOMPARE(records[i].unit, units[i]);
        QCOMPARE(records[i].outcome, outcomes[i]);
    }
}

void TestDeskSession::stopWhileThePortOpens_data()
{
    QTest::addColumn<bool>("betweenUnits"); // else: as the session makes its port
    QTest::addColumn<QList<int>>("endings");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("stopped as the port is made") << false << QList<int>{int(Ending::Interrupted)}
                                                 << tqm::desk::endingRow(Ending::Interrupted).exitCode;
    // The stop comes from another thread (the station's, the sender's console handler) as the
    // session opens its port again for the next receiver: the day ends as stopped, not as a port
    // that failed to open, and nothing waits for a receiver.
    QTest::newRow("stopped as the port opens again between receivers")
        << true << QList<int>{int(Ending::Success)} << int(tqm::desk::Success);
}

void TestDeskSession::stopWhileThePortOpens()
{
    QFETCH(bool, betweenUnits);
    QFETCH(QList<int>, endings);
    QFETCH(int, exitCode);

    const QString mapPath = m_dir.filePath(QStringLiteral("stop.map"));
    QVERIFY(tqmtest::writeFile(mapPath, tqmtest::mapOfFrames(64)));
    const QString link = m_dir.filePath(QStringLiteral("com-stop"));
    m_sim = std::make_unique<QProcess>();
    m_sim->start(QStringLiteral(TQM_SIM_PATH),
                 QStringList{QStringLiteral("--link"), link, QStringLiteral("--boot-delay"),
                             QStringLiteral("0.2"), QStringLiteral("--receivers"), QStringLiteral("2"),
                             QStringLiteral("--between"), QStringLiteral("1.5")});
    QVERIFY(m_sim->waitForStarted());
    QTRY_VERIFY(QFileInfo::exists(link));

    tqm::desk::SessionSettings settings;
    settings.firstWaitMs = 5000;
    settings.startDelayMs = 200;
    settings.quietMs = 1000;
    settings.repeat = -1;
    tqm::desk::PortWorker worker(
        tqm::desk::PortJob{tqm::desk::portChoice(link), tqm::desk::LoadedMap::load(mapPath), settings});
    QSignalSpy finished(&worker, &tqm::desk::PortWorker::finished);
    // exchange() makes only the first unitFinished send a stop; the condition below also waits on
    // this flag.
    std::atomic<bool> stopped{false};
    if (betweenUnits) {
        // The moment the first receiver's unit has ended and before the port opens again, a stop
        // from another thread (as the window's comes): it lands in the reopening.
        connect(
            &worker.session(), &tqm::desk::PortSession::unitFinished, &worker.session(),
            [&](const tqm::desk::UnitResult &) {
                // interrupt() runs on a separate thread, joined before returning. Because of the
                // direct connection, the stop is already in place when the session goes on to
                // reopen the port.
                if (!stopped.exchange(true))
                    std::thread([&] { worker.interrupt(); }).join();
            },
            Qt::DirectConnection);
    }
    QElapsedTimer clock;
    worker.start();
    // Stops at once, while the worker is still making its port.
    if (!betweenUnits)
        worker.interrupt();
    // The between-units row waits up to 20 s for the first receiver to finish; the other row
    // passes at once.
    QTRY_VERIFY_WITH_TIMEOUT(!betweenUnits || stopped, 20000);
    // Timing starts after the stop. The finish must follow within 1000 ms, well under the 5000 ms
    // first wait, so no wait for a receiver took place.
    clock.start();
    // The finish may already have been emitted before the timing started.
    QVERIFY(finished.size() == 1 || finished.wait(5000));
    worker.wait();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QTest::qWait(200); // a second ending would have come by now
    QCOMPARE(finished.size(), 1);

    QList<int> ended;
    for (const tqm::desk::UnitResult &u : worker.session().units())
        ended.append(int(u.ending));
    QCOMPARE(ended, endings);
    // A stop is not recorded as trouble; the ending stays None.
    QCOMPARE(int(worker.session().trouble().ending), int(Ending::None));
    // The first row exits with Interrupted's code. In the second row one unit succeeded before the
    // stop, so the exit code is Success.
    QCOMPARE(worker.session().exitCode(), exitCode);
    QCOMPARE(worker.session().status().stage, tqm::desk::Stage::Done);
}

// A QCoreApplication without a GUI is created, because the signal spies, timers and simulator
// process need an event loop.
QTEST_GUILESS_MAIN(TestDeskSession)
#include "tst_desk_session.moc"
