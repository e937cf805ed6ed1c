// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// tqm5150-send as a user runs it: a separate process against the receiver simulator on a
// pseudo-terminal, judged by its exit code, its messages, its JSON summary and what the
// simulator received.
#include "core/maplines.h"
#include "core/records.h"
#include "tests/common/ptypair.h"
#include "tests/common/testmaps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace
{

// Path of the sender binary under test, fixed at build time through the TQM_SEND_PATH macro; kSim
// and kSampleMap come from build macros the same way.
const QString kSender = QStringLiteral(TQM_SEND_PATH);
const QString kSim = QStringLiteral(TQM_SIM_PATH);
const QString kSampleMap = QStringLiteral(TQM_SAMPLES_DIR "/sample.map");
constexpr int kFrames = 480; // 1.5 s at the line's rate

// Returns an empty array when the file cannot be opened, so a missing report or wire file fails
// later comparisons rather than the read itself.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A clean map whose third line (the second data record) has a wrong record checksum.
QByteArray damagedMap(int frames)
{
    // Split on '\n' only, so each element keeps whatever precedes the newline; element 2 is the
    // third line of the map.
    QByteArrayList lines = tqmtest::mapOfFrames(frames).split('\n');
    QByteArray &line = lines[2];
    // The digit is always changed: '0' becomes '1' and any other digit becomes '0', so the record
    // checksum can never stay correct by chance.
    line[line.size() - 2] = line[line.size() - 2] == '0' ? '1' : '0'; // the checksum's last digit
    return lines.join('\n');
}

// Result of one sender run as waitSender collects it: exitCode stays -1 when the process did not
// end in time and is set to -2 when it crashed; json stays empty when standard output is not a
// JSON object.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
    QJsonObject json;
};

} // namespace

// QtTest runs each private slot as a test function, feeding it the rows of its _data slot and
// calling cleanup after each one; the simulator and the sender are separate processes driven
// through m_sim and m_sender.
class TestSenderEndToEnd : public QObject
{
    Q_OBJECT

  private slots:
    void cleanup();

    void upgradeOutcome_data();
    void upgradeOutcome();
    void interruptStopsAtOnce_data();
    void interruptStopsAtOnce();
    void dryRunWireIsWhatTheConsoleSends_data();
    void dryRunWireIsWhatTheConsoleSends();
    void commandsWithoutAPort_data();
    void commandsWithoutAPort();
    void lineThatStopsTakingBytes_data();
    void lineThatStopsTakingBytes();
    void farSideGoneWhileWaitingIsALostLine();
    void settingsFileProblemsAreToldOnce_data();
    void settingsFileProblemsAreToldOnce();

  private:
    // Path of the pseudo-terminal link the simulator creates on --link; startSimulator waits until
    // it exists before the sender is pointed at it.
    QString link() const { return m_dir.filePath(QStringLiteral("com1")); }
    QString mapFile(const QByteArray &bytes);
    void startSimulator(const QStringList &extra);
    QJsonObject stopSimulator();
    void startSender(const QStringList &args);
    Finished waitSender(int timeoutMs);
    QString lastHistoryOutcome() const;

    // One temporary directory shared by every test function: the map, report, image, wire and
    // state files all live here and are overwritten from one run to the next.
    QTemporaryDir m_dir;
    QProcess m_sim;
    QProcess m_sender;
};

// Runs after each test function so that a run that failed or timed out never leaves a process
// holding the link or the port for the next one; the sender is killed first, then the simulator.
void TestSenderEndToEnd::cleanup()
{
    for (QProcess *p : {&m_sender, &m_sim}) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
}

// Always writes to the same test.map, so each call replaces the previous map; a failed write only
// warns and the path is still returned.
QString TestSenderEndToEnd::mapFile(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("test.map"));
    if (!tqmtest::writeFile(path, bytes))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void TestSenderEndToEnd::startSimulator(const QStringList &extra)
{
    // Removing the previous report means stopSimulator reads only what this simulator run wrote,
    // or nothing at all.
    QFile::remove(m_dir.filePath(QStringLiteral("report.json")));
    m_sim.setProcessChannelMode(QProcess::MergedChannels);
    // A 0.2 s boot delay keeps the receiver's answer quick; the report and the received image go
    // to fixed paths in m_dir, and the row's own arguments are appended last.
    m_sim.start(kSim, QStringList{QStringLiteral("--link"), link(), QStringLiteral("--boot-delay"),
                                  QStringLiteral("0.2"), QStringLiteral("--report"),
                                  m_dir.filePath(QStringLiteral("report.json")), QStringLiteral("--image"),
                                  m_dir.filePath(QStringLiteral("image.hex"))} +
                          extra);
    QVERIFY(m_sim.waitForStarted());
    // Polls until the link file appears (QTRY_VERIFY gives up after its default five seconds),
    // because the simulator creates it some time after the process has started.
    QTRY_VERIFY(QFileInfo::exists(link()));
}

QJsonObject TestSenderEndToEnd::stopSimulator()
{
    // The report is read only after the simulator has been asked to stop and has had up to 10 s to
    // end.
    m_sim.terminate();
    m_sim.waitForFinished(10000);
    return QJsonDocument::fromJson(readAll(m_dir.filePath(QStringLiteral("report.json")))).object();
}

void TestSenderEndToEnd::startSender(const QStringList &args)
{
    m_sender.start(kSender, args);
    QVERIFY(m_sender.waitForStarted());
}

QString TestSenderEndToEnd::lastHistoryOutcome() const
{
    // trimmed() drops the trailing newline so last() is the final record; an absent or empty
    // history gives one empty line and so an empty outcome.
    const QList<QByteArray> lines =
        readAll(m_dir.filePath(QStringLiteral("state/tqm5150/history.jsonl"))).trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object().value(QStringLiteral("outcome")).toString();
}

Finished TestSenderEndToEnd::waitSender(int timeoutMs)
{
    Finished f;
    // On a timeout the defaults are returned and the process is left running, for cleanup to kill.
    if (!m_sender.waitForFinished(timeoutMs)) {
        qWarning("the sender did not end in %d ms", timeoutMs);
        return f;
    }
    // A crash or a kill by signal counts as -2, keeping it apart from both real exit codes and the
    // -1 of a timeout.
    f.exitCode = m_sender.exitStatus() == QProcess::NormalExit ? m_sender.exitCode() : -2;
    f.out = QString::fromUtf8(m_sender.readAllStandardOutput());
    f.err = QString::fromUtf8(m_sender.readAllStandardError());
    // The JSON summary is the whole of standard output when --json is given; anything else parses
    // to an empty object, so every field check then fails.
    f.json = QJsonDocument::fromJson(f.out.toUtf8()).object();
    return f;
}

void TestSenderEndToEnd::upgradeOutcome_data()
{
    // Rows with "none" start no simulator and skip every check on the simulator's report.
    QTest::addColumn<QStringList>("simArgs"); // no simulator when it holds "none"
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("senderArgs");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("charsHeard");

    const QByteArray small = tqmtest::mapOfFrames(kFrames);
    const QStringList quick{QStringLiteral("--start-delay-ms"), QStringLiteral("200")};
    const QStringList none{QStringLiteral("none")};
    // The one row with the real start delay: it is what the receiver gets.
    QTest::newRow("success") << QStringList() << small << QStringList() << 0 << "success"
                             << "업그레이드를 성공적으로 완료했습니다. (수신기의 응답 77자)" << 77;
    // The simulator is told to answer with 76 characters instead of the 77 of the success row; the
    // sender then ends with exit code 1 and gives the count it heard in its message.
    QTest::newRow("verdict failure says the count")
        << QStringList{"--total", "76"} << small << quick << 1 << "failure"
        << "수신기에서 76자를 받았습니다" << 76;
    // No simulator and a device path that does not exist: opening the port fails with exit code 4
    // and nothing is heard.
    QTest::newRow("port cannot be opened")
        << none << small << (quick + QStringList{"--port", "/nonexistent/tty"}) << 4 << "port_not_opened"
        << "포트 /nonexistent/tty을(를) 열 수 없습니다" << 0;
    // The simulator stays silent; the row's "--wait 1" comes after the "--wait 10" that
    // upgradeOutcome always passes, and the message naming one second shows the later option is
    // the one that counts.
    QTest::newRow("receiver never answers")
        << QStringList{"--silent"} << small << (quick + QStringList{"--wait", "1"}) << 5 << "not_ready"
        << "수신기가 1초 동안 응답하지 않았습니다" << 0;
    // A 400-frame map with the simulator hanging up partway through: exit code 6, and 35
    // characters were heard before the line dropped.
    QTest::newRow("line hung up mid-transfer")
        << QStringList{"--unplug-after", "100"} << tqmtest::mapOfFrames(400) << quick << 6 << "line_lost"
        << "전송 중에 연결이 끊겼습니다" << 35;
    // Refused before the port is opened: the missing port would give 4.
    QTest::newRow("damaged map refused")
        << none << damagedMap(kFrames) << (quick + QStringList{"--port", "/nonexistent/tty"}) << 3
        << "map_refused"
        << "파일 확인: 체크섬이 틀린 레코드 1곳 (처음 3번째 줄)" << 0;
    // With --force the damaged record is sent anyway and the upgrade still succeeds with 77
    // characters heard.
    QTest::newRow("damaged map sent with --force")
        << QStringList() << damagedMap(kFrames) << (quick + QStringList{"--force"}) << 0 << "success"
        << "--force: 문제가 있지만 그대로 보냅니다." << 77;
    // A receiver on the line, and --force: still nothing goes to it, not even "y".
    QTest::newRow("map with no frames refused even with --force")
        << QStringList() << QByteArray(":020000021000EC\r\n:00000001FF\r\n")
        << (quick + QStringList{"--force"}) << 3 << "map_refused"
        << "맵 파일에 보낼 프레임이 없습니다 (프레임 0개). 수신기에 보내지 않습니다." << 0;
    // An empty file has no frames at all and is refused with exit code 3 even with --force and a
    // live receiver.
    QTest::newRow("empty map refused even with --force")
        << QStringList() << QByteArray() << (quick + QStringList{"--force"}) << 3 << "map_refused"
        << "맵 파일에 보낼 프레임이 없습니다" << 0;
}

void TestSenderEndToEnd::upgradeOutcome()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QByteArray, map);
    QFETCH(QStringList, senderArgs);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    QFETCH(QString, message);
    QFETCH(int, charsHeard);

    // Any simArgs other than exactly {"none"}, the empty list included, start a simulator.
    const bool withSim = simArgs != QStringList{QStringLiteral("none")};
    if (withSim)
        startSimulator(simArgs);
    const QString path = mapFile(map);
    // Started before the sender so that the "receiver never answers" row can check the whole run
    // lasted at least the one-second --wait.
    QElapsedTimer clock;
    clock.start();
    // The simulator's port unless the row names one (a repeated --port would add a second port).
    const QStringList port = senderArgs.contains(QStringLiteral("--port"))
                                 ? QStringList()
                                 : QStringList{QStringLiteral("--port"), link()};
    // The map path is always the last argument, after the fixed options and the row's own; later
    // options such as a row's --wait follow the fixed ones.
    startSender(port + QStringList{QStringLiteral("--json"), QStringLiteral("--wait"), QStringLiteral("10")} +
                senderArgs + QStringList{path});
    // 60 s leaves room for the full start delay of the success row plus the transfer itself.
    const Finished f = waitSender(60000);
    if (exitCode == 5) // never less than the --wait given, whatever the timers' grain
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    // Messages go to standard error while standard output carries only the JSON summary, so the
    // two are checked apart.
    QVERIFY2(f.err.contains(message), qPrintable(f.err));
    QCOMPARE(f.exitCode, exitCode);
    QCOMPARE(f.json.value(QStringLiteral("verdict")).toString(), verdict);
    QCOMPARE(f.json.value(QStringLiteral("exit_code")).toInt(), exitCode);
    QCOMPARE(f.json.value(QStringLiteral("chars_heard")).toInt(), charsHeard);
    QCOMPARE(f.json.value(QStringLiteral("map")).toString(), path);
    if (!withSim)
        return;

    const QJsonObject report = stopSimulator();
    const QJsonArray downloads = report.value(QStringLiteral("downloads")).toArray();
    // Only runs that reached the end of the transfer (success, verdict failure, and the forced
    // damaged map) sent every frame and the end marker.
    if (exitCode == 0 || exitCode == 1) {
        const qint64 frames = f.json.value(QStringLiteral("frames_total")).toInteger();
        // The sender's count of frames sent, its count of frames in the map, and the simulator's
        // count of frames received must all be the same number.
        QCOMPARE(f.json.value(QStringLiteral("frames")).toInteger(), frames);
        QCOMPARE(report.value(QStringLiteral("frames")).toInteger(), frames);
        QCOMPARE(report.value(QStringLiteral("bad_frames")).toInt(), 0);
        QCOMPARE(report.value(QStringLiteral("end_markers")).toInt(), 1);
        // At the line's rate: all but the port's 512-character lead took their line time.
        const QJsonObject download = downloads.last().toObject();
        // 1920 characters a second is the line's rate; the first 512 characters are left out of
        // the line time, as the comment above says.
        const double lineTime = (download.value(QStringLiteral("bytes")).toDouble() - 512) / 1920;
        const double duration = download.value(QStringLiteral("duration_s")).toDouble();
        // The download may not be more than 10% faster than the line time, nor more than half a
        // second slower.
        QVERIFY2(duration > 0.9 * lineTime && duration < lineTime + 0.5,
                 qPrintable(QStringLiteral("%1 s for a line time of %2 s").arg(duration).arg(lineTime)));
        // The last progress line, once every frame is out, says so.
        const QStringList progress = f.err.split(QLatin1Char('\n')).filter(QStringLiteral("전송 중 "));
        QVERIFY2(!progress.isEmpty() && progress.last().startsWith(QStringLiteral("전송 중 100%")) &&
                     progress.last().endsWith(QStringLiteral("남은 시간 0:00")),
                 qPrintable(f.err));
        // The receiver's memory holds exactly the map's data (the damaged record's data included).
        QCOMPARE(readAll(m_dir.filePath(QStringLiteral("image.hex"))), tqmtest::mapOfFrames(kFrames));
    }
    // Only the success row passes no arguments of its own, so only it runs with the sender's
    // default start delay instead of --start-delay-ms 200.
    if (senderArgs.isEmpty()) {
        // The full start delay between "y" and the first frame.
        const double delay = downloads.first().toObject().value(QStringLiteral("start_delay_s")).toDouble();
        // The measured delay must fall between 7.5 s and 9 s.
        QVERIFY2(delay > 7.5 && delay < 9, qPrintable(QString::number(delay)));
    }
    // Reached only by the two rows refused with a simulator running (no frames, empty map); the
    // damaged-map row runs without one and returned earlier.
    if (exitCode == 3) {
        // Refused before the port was opened: the receiver heard nothing.
        QCOMPARE(report.value(QStringLiteral("port_opens")).toInt(), 0);
        QCOMPARE(report.value(QStringLiteral("bytes_received")).toInt(), 0);
    }
    // Exactly one hang-up was seen, and the sender counted at least the 100 after which the
    // simulator hung up but fewer than the map's 400 frames.
    if (exitCode == 6) {
        QCOMPARE(report.value(QStringLiteral("hang_ups")).toInt(), 1);
        const qint64 sent = f.json.value(QStringLiteral("frames")).toInteger();
        QVERIFY2(sent >= 100 && sent < 400, qPrintable(QString::number(sent)));
    }
}

void TestSenderEndToEnd::interruptStopsAtOnce_data()
{
    QTest::addColumn<QStringList>("simArgs");
    // A fragment of standard error that shows the sender has reached the stage where the signal is
    // sent.
    QTest::addColumn<QString>("stage");  // what the sender says when it is there
    QTest::addColumn<QString>("howFar"); // what it says after the interrupt
    QTest::addColumn<int>("signal");

    // Both transfer rows expect the interrupt message to give the frames sent, which begins with
    // this prefix; SIGTERM must be handled the same way as Ctrl+C.
    QTest::newRow("Ctrl+C mid-transfer") << QStringList() << "전송을 시작합니다"
                                         << "프레임 " << int(SIGINT);
    QTest::newRow("SIGTERM mid-transfer") << QStringList() << "전송을 시작합니다"
                                          << "프레임 " << int(SIGTERM);
    // With --silent the receiver never answers, so the signal arrives while the sender is still
    // waiting for it.
    QTest::newRow("Ctrl+C waiting for the receiver") << QStringList{"--silent"} << "전원을 켜십시오"
                                                     << "수신기를 기다리는 중이었습니다" << int(SIGINT);
    // The stage is the message about sending the start byte "y": a second after it the sender is
    // still inside the 1500 ms start delay, so no frame has gone out yet.
    QTest::newRow("Ctrl+C in the start delay") << QStringList() << "시작 바이트 \"y\"를 보냅니다"
                                               << "프레임은 보내지 않았습니다" << int(SIGINT);
}

void TestSenderEndToEnd::interruptStopsAtOnce()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, stage);
    QFETCH(QString, howFar);
    QFETCH(int, signal);

    // All four rows need a simulator; only the waiting row makes it silent.
    startSimulator(simArgs);
    // 2000 frames: about 6 s at the line's rate.
    startSender(QStringList{QStringLiteral("--port"), link(), QStringLiteral("--json"),
                            QStringLiteral("--start-delay-ms"), QStringLiteral("1500"),
                            mapFile(tqmtest::mapOfFrames(2000))});
    QString err;
    QElapsedTimer waited;
    waited.start();
    // Standard error is read in 50 ms steps until the stage's text appears or 20 s pass; the text
    // read so far is kept, since waitSender only sees what is left.
    while (!err.contains(stage) && waited.elapsed() < 20000) {
        QTest::qWait(50);
        err += QString::fromUtf8(m_sender.readAllStandardError());
    }
    QVERIFY2(err.contains(stage), qPrintable(err));
    // One more second puts a transfer row well into the roughly 6 s transfer and a start-delay row
    // still inside its 1.5 s delay.
    QTest::qWait(1000);
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(m_sender.processId()), signal);
    Finished f = waitSender(5000);
    // The sender must end within one second of the signal, whatever stage it was in.
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    // Standard error read while waiting is put back in front, so the checks below see the whole of
    // it.
    f.err.prepend(err);
    // The same exit code, 130, is expected for SIGINT and SIGTERM alike.
    QCOMPARE(f.exitCode, 130);
    QVERIFY2(f.err.contains(QStringLiteral("중단했습니다.")) && f.err.contains(howFar), qPrintable(f.err));
    QCOMPARE(f.json.value(QStringLiteral("verdict")).toString(), QStringLiteral("interrupted"));
    // For the transfer rows the JSON count of frames must lie strictly between 0 and 2000, and the
    // message must give that same count out of 2000.
    if (howFar == QLatin1String("프레임 ")) {
        const qint64 frames = f.json.value(QStringLiteral("frames")).toInteger();
        QVERIFY2(frames > 0 && frames < 2000, qPrintable(QString::number(frames)));
        QVERIFY(f.err.contains(QStringLiteral("프레임 %1/2000개").arg(frames)));
    }

    // The port was released: a second run opens it (and, with nothing said, waits in vain).
    startSender(QStringList{QStringLiteral("--port"), link(), QStringLiteral("--wait"), QStringLiteral("1"),
                            mapFile(tqmtest::mapOfFrames(16))});
    // Exit code 5 (the receiver did not answer within the one-second wait) shows the port opened
    // again; a port still held would fail in another way.
    QCOMPARE(waitSender(10000).exitCode, 5);
    const QJsonObject report = stopSimulator();
    // The simulator's first download records how it ended; for an interrupted transfer that must
    // be the port being closed.
    if (howFar == QLatin1String("프레임 ")) {
        const QJsonObject download = report.value(QStringLiteral("downloads")).toArray().first().toObject();
        QCOMPARE(download.value(QStringLiteral("outcome")).toString(), QStringLiteral("port closed"));
    }
}

void TestSenderEndToEnd::dryRunWireIsWhatTheConsoleSends_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("args");
    // One segment record, a three-byte data record and the end record, the same map that
    // commandsWithoutAPort's dry run lists frame by frame.
    QTest::newRow("worked example") << QByteArray(":020000021000EC\r\n:03001000A1B2C3D7\r\n:00000001FF\r\n")
                                    << QStringList();
    QTest::newRow("sample map") << readAll(kSampleMap) << QStringList();
    // Malformed lines go out as the console sends them.
    QTest::newRow("damaged map with --force")
        << QByteArray(
               ":0400000012\r\n:020000021800E4\r\n:03001000a1G2C3\r\nxx\r\n:00000001FF\r\n:01FFFF00AA57\r\n")
        << QStringList{QStringLiteral("--force")};
}

// The wire file written by --dry-run must hold exactly the bytes the library's own encoder
// produces from the same map lines.
void TestSenderEndToEnd::dryRunWireIsWhatTheConsoleSends()
{
    QFETCH(QByteArray, map);
    QFETCH(QStringList, args);
    const QString wire = m_dir.filePath(QStringLiteral("wire.bin"));
    // The earlier wire file is removed first, so a run that writes nothing shows up as an empty
    // file.
    QFile::remove(wire);
    // No port is opened: COM1 names a device that does not exist.
    qputenv("TQM5150_COM1", "/nonexistent/tty");
    startSender(QStringList{QStringLiteral("--dry-run"), QStringLiteral("--wire"), wire} + args +
                QStringList{mapFile(map)});
    const Finished f = waitSender(10000);
    QCOMPARE(f.exitCode, 0);
    std::vector<std::string> lines;
    tqm::splitMapLines(std::string_view(map.constData(), std::size_t(map.size())), lines);
    // The second argument is the number of map lines, narrowed to a 16-bit count.
    const std::string expected = tqm::encodeWire(lines, std::int16_t(lines.size()));
    // Both sides are compared as spaced hex so that a failure prints bytes that can be read.
    QCOMPARE(readAll(wire).toHex(' '), QByteArray(expected.data(), qsizetype(expected.size())).toHex(' '));
}

void TestSenderEndToEnd::commandsWithoutAPort_data()
{
    QTest::addColumn<QStringList>("args"); // "MAP" stands for the map file
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // what standard output holds (in full unless it ends in "...")

    // A 40-frame map with no problems, shared by the rows that need a clean file.
    const QByteArray clean = tqmtest::mapOfFrames(40);
    QTest::newRow("check, clean") << QStringList{"--check", "MAP"} << clean << 0 << "";
    // The first two lines differ only in their checksum's last digit; all four problems are
    // listed, the missing end record being reported against the last line, 3.
    QTest::newRow("check lists every problem")
        << QStringList{"--check", "MAP"}
        << QByteArray(":03001000A1B2C3D8\r\n:03001000A1B2C3D7\r\n:020000040001F9\r\n") << 3
        << "1번째 줄: 체크섬이 틀린 레코드\n2번째 줄: 앞의 데이터와 주소가 겹치는 데이터\n"
           "3번째 줄: 04 레코드(수신기가 무시하는 선형 주소)\n3번째 줄: 끝 레코드(01) 없음\n";
    QTest::newRow("dry run lists the frames")
        << QStringList{"--dry-run", "MAP"}
        << QByteArray(":020000021000EC\r\n:03001000A1B2C3D7\r\n:00000001FF\r\n") << 0
        << "    2: 01 00 10 A1 4E 3A\n    2: 01 00 11 B2 3C 3A\n"
           "    2: 01 00 12 C3 2A 3A\n    3: 3B\n";
    // A malformed record makes the dry run refuse with exit code 3 and write nothing to standard
    // output.
    QTest::newRow("dry run refuses a damaged map")
        << QStringList{"--dry-run", "MAP"} << QByteArray(":0000\r\n") << 3 << "";
    // An unreadable map is a usage error (exit code 2), not a map problem (exit code 3).
    QTest::newRow("unreadable map") << QStringList{"--check", "/nonexistent/x.map"} << QByteArray() << 2
                                    << "";
    QTest::newRow("bad option") << QStringList{"--speed", "9600", "MAP"} << clean << 2 << "";
    // Only the start of the output is checked, so ports found on the machine running the test may
    // follow the COM2 entry set in the environment.
    QTest::newRow("list ports") << QStringList{"--list-ports"} << QByteArray() << 0
                                << "COM2  /dev/tqm-test-adapter  (환경 변수)...";
    QTest::newRow("list ports as JSON")
        << QStringList{"--list-ports", "--json"} << QByteArray() << 0
        << "{\n        \"device\": \"/dev/tqm-test-adapter\",\n        "
           "\"name\": \"\",\n        \"port\": \"COM2\",\n        \"source\": "
           "\"environment\"\n    }...";
    QTest::newRow("check and dry run conflict")
        << QStringList{"--check", "--dry-run", "MAP"} << clean << 2 << "";
    QTest::newRow("empty map: check finds it")
        << QStringList{"--check", "MAP"} << QByteArray() << 3 << "빈 파일: 보낼 레코드가 없습니다\n";
    QTest::newRow("empty map: not sent without --force")
        << QStringList{"--port", "/nonexistent/tty", "MAP"} << QByteArray() << 3 << "";
    QTest::newRow("no frames: check refuses what an upgrade would")
        << QStringList{"--check", "MAP"} << QByteArray(":00000001FF\r\n") << 3 << "";
}

void TestSenderEndToEnd::commandsWithoutAPort()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, map);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    // Gives COM2 a fixed device for the list-ports rows; it is unset after the run so later test
    // functions do not see it.
    qputenv("TQM5150_COM2", "/dev/tqm-test-adapter");
    const QString path = mapFile(map);
    // The anchored pattern replaces only an argument that is exactly "MAP", so paths such as
    // /nonexistent/x.map are left untouched.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^MAP$")), path);
    startSender(args);
    const Finished f = waitSender(10000);
    qunsetenv("TQM5150_COM2");
    QCOMPARE(f.exitCode, exitCode);
    // An expectation ending in "..." is matched as a substring with those three dots dropped; any
    // other expectation must equal the whole of standard output.
    if (out.endsWith(QLatin1String("...")))
        QVERIFY2(f.out.contains(out.chopped(3)), qPrintable(f.out));
    else
        QCOMPARE(f.out, out);
    // Every failing exit code must come with some explanation on standard error.
    if (exitCode != 0)
        QVERIFY(!f.err.isEmpty()); // and it says why
}

// A line of the settings file that cannot be understood is told once on standard error, naming file
// and line, whether the ports are looked up on the main thread (--list-ports) or on the ports' own
// threads (several ports at once); the lines it understands count.
void TestSenderEndToEnd::settingsFileProblemsAreToldOnce_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // COM3 comes from the file's valid line, while its COM9 line is the problem that must be
    // reported.
    QTest::newRow("list ports") << QStringList{"--list-ports"} << "COM3  /dev/tqm-test-ini  (설정 파일)\n";
    // Two ports at once make the lookups run on the ports' own threads, the path the second half
    // of the comment above refers to.
    QTest::newRow("two ports on threads") << QStringList{"--port", "COM3,COM4", "MAP"} << "";
}

void TestSenderEndToEnd::settingsFileProblemsAreToldOnce()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    // A private configuration home holds a ports.ini with one valid entry (COM3) and one
    // out-of-range key (COM9) on its third line.
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("tqm5150")));
    const QString ini = config.filePath(QStringLiteral("tqm5150/ports.ini"));
    QVERIFY(tqmtest::writeFile(ini, "[ports]\nCOM3=/dev/tqm-test-ini\nCOM9=/dev/ttyUSB9\n"));
    args.replaceInStrings(QRegularExpression(QStringLiteral("^MAP$")), mapFile(tqmtest::mapOfFrames(4)));
    // The sender inherits XDG_CONFIG_HOME from this process; the scope guard restores the old
    // value, or unsets it when there was none.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    auto restore = qScopeGuard(
        [&] { saved.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", saved); });
    startSender(args);
    const Finished f = waitSender(20000);
    QVERIFY2(f.out.contains(out), qPrintable(f.out));
    const QString told = ini + QStringLiteral(":3: [ports]의 키는 COM1부터 COM4까지입니다 (무시합니다): "
                                              "COM9=/dev/ttyUSB9");
    // Exactly one occurrence, neither lost nor repeated across threads.
    QCOMPARE(f.err.count(told), 1);
}

void TestSenderEndToEnd::lineThatStopsTakingBytes_data()
{
    QTest::addColumn<bool>("holdOutput"); // flow control held, rather than the receiver's buffer full
    QTest::addColumn<int>("signal");      // 0: none, the stall deadline ends it
    QTest::newRow("receiver stops reading: the stall deadline") << false << 0;
    QTest::newRow("output held by flow control: the stall deadline") << true << 0;
    QTest::newRow("Ctrl+C while output is held") << true << int(SIGINT);
}

void TestSenderEndToEnd::lineThatStopsTakingBytes()
{
    // The receiver answers, takes "y" and about 2000 bytes of frames, and then takes nothing while
    // the line stays open. The test plays the receiver on a pseudo-terminal; when it just stops
    // reading, the sender fills the pseudo-terminal's buffer (about 16 KB, 8 s at the line's rate)
    // before nothing moves.
    QFETCH(bool, holdOutput);
    QFETCH(int, signal);
    // This process plays the receiver on the master side while the sender opens the slave.
    PtyPair pty;
    // Setting close-on-exec keeps the master out of the sender's process, so only this process
    // ever writes to or reads from it.
    QCOMPARE(::fcntl(pty.master(), F_SETFD, FD_CLOEXEC), 0); // the far side is this process's alone
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_STATE_HOME points the sender's history file into m_dir; the old file is removed so the
    // last record read afterwards is this run's.
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    QFile::remove(m_dir.filePath(QStringLiteral("state/tqm5150/history.jsonl")));
    m_sender.setProcessEnvironment(env);
    // (A default-constructed environment would be an empty one, not the inherited one.)
    auto restoreEnv = qScopeGuard([this] {
        m_sender.setProcessEnvironment(QProcessEnvironment(QProcessEnvironment::InheritFromParent));
    });
    // 5000 frames are about 30000 characters, more than the pseudo-terminal's buffer can hold, so
    // the sender is still writing when the line stops taking bytes.
    startSender(QStringList{QStringLiteral("--port"), pty.slavePath(), QStringLiteral("--json"),
                            QStringLiteral("--wait"), QStringLiteral("20"),
                            QStringLiteral("--start-delay-ms"), QStringLiteral("200"),
                            mapFile(tqmtest::mapOfFrames(5000))});
    QString err;
    QElapsedTimer waited;
    waited.start();
    // Polls standard error in 20 ms steps, for at most 10 s, until the prompt to power on the
    // receiver appears.
    while (!err.contains(QStringLiteral("전원을 켜십시오")) && waited.elapsed() < 10000) {
        QTest::qWait(20);
        err += QString::fromUtf8(m_sender.readAllStandardError());
    }
    QVERIFY2(err.contains(QStringLiteral("전원을 켜십시오")), qPrintable(err));
    // The test answers in the receiver's place, then expects the start byte "y" within 5 s.
    QVERIFY(pty.write("BBBBB"));
    QCOMPARE(pty.read(5000, 1), QByteArray("y"));
    // Reads at least 2000 bytes of frames and then stops reading for good.
    QVERIFY(pty.read(10000, 2000).size() >= 2000);
    int held = -1;
    // A second descriptor on the slave suspends the terminal's output with tcflow(TCOOFF), so
    // bytes stop moving even though the buffer is not full.
    if (holdOutput) {
        // As a port left with hardware flow control and CTS low: the terminal's output stops.
        held = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(held >= 0);
        QCOMPARE(::tcflow(held, TCOOFF), 0);
    }
    // Closes the extra descriptor when the test function ends, whichever path it leaves by; -1
    // means none was opened.
    auto closeHeld = qScopeGuard([held] {
        if (held >= 0)
            ::close(held);
    });
    QElapsedTimer stopped;
    stopped.start();
    Finished f;
    // The interrupt row signals 1.5 s into the stall and expects the same prompt ending and
    // history record as any other interrupt.
    if (signal != 0) {
        QTest::qWait(1500);
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(m_sender.processId()), signal);
        f = waitSender(5000);
        qInfo("ended %lld ms after the signal", stopping.elapsed());
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(f.exitCode, 130);
        QCOMPARE(f.json.value(QStringLiteral("verdict")).toString(), QStringLiteral("interrupted"));
        QVERIFY2(f.err.contains(QStringLiteral("중단했습니다.")), qPrintable(f.err));
        QCOMPARE(lastHistoryOutcome(), QStringLiteral("interrupted"));
        return;
    }
    // Generous: the pseudo-terminal's buffer, then the 5 s deadline.
    f = waitSender(60000);
    f.err.prepend(err);
    qInfo("ended %lld ms after the receiver stopped taking bytes", stopped.elapsed());
    // The sender must not give up before the 5 s stall deadline has passed.
    QVERIFY2(stopped.elapsed() >= 5000, qPrintable(QString::number(stopped.elapsed())));
    QCOMPARE(f.exitCode, 6);
    QCOMPARE(f.json.value(QStringLiteral("verdict")).toString(), QStringLiteral("line_lost"));
    QVERIFY2(f.err.contains(QStringLiteral("수신기나 어댑터가 데이터를 받지 않습니다")), qPrintable(f.err));
    // A stall must be reported as a receiver that takes no data, never as a hang-up.
    QVERIFY2(!f.err.contains(QStringLiteral("연결이 끊겼습니다")), qPrintable(f.err));
    const qint64 frames = f.json.value(QStringLiteral("frames")).toInteger();
    // At least the 2000 bytes read went out, that is more than 300 six-byte frames, but not the
    // whole map.
    QVERIFY2(frames > 300 && frames < 5000, qPrintable(QString::number(frames)));
    QCOMPARE(lastHistoryOutcome(), QStringLiteral("line_lost"));
}

void TestSenderEndToEnd::farSideGoneWhileWaitingIsALostLine()
{
    // The adapter pulled (the far side closed) while the sender waits for the receiver: a lost
    // line at once, not a receiver that never answered once --wait has run out.
    PtyPair pty;
    // Only this process holds the far side: the sender must not inherit it.
    QCOMPARE(::fcntl(pty.master(), F_SETFD, FD_CLOEXEC), 0);
    // The 8 s wait is far longer than the 4 s in which the sender must end, so running out of the
    // wait cannot explain the result.
    startSender(QStringList{QStringLiteral("--port"), pty.slavePath(), QStringLiteral("--json"),
                            QStringLiteral("--wait"), QStringLiteral("8"),
                            mapFile(tqmtest::mapOfFrames(16))});
    QString err;
    QElapsedTimer waited;
    waited.start();
    while (!err.contains(QStringLiteral("전원을 켜십시오")) && waited.elapsed() < 10000) {
        QTest::qWait(20);
        err += QString::fromUtf8(m_sender.readAllStandardError());
    }
    QVERIFY2(err.contains(QStringLiteral("전원을 켜십시오")), qPrintable(err));
    QElapsedTimer gone;
    gone.start();
    // Closing the master is the far side going away while the sender is still waiting for the
    // receiver's answer.
    pty.closeMaster();
    Finished f = waitSender(15000);
    f.err.prepend(err);
    // The sender must notice within 4 s, well before its 8 s --wait runs out.
    QVERIFY2(gone.elapsed() < 4000, qPrintable(QString::number(gone.elapsed())));
    QCOMPARE(f.exitCode, 6);
    QCOMPARE(f.json.value(QStringLiteral("verdict")).toString(), QStringLiteral("line_lost"));
    QVERIFY2(f.err.contains(QStringLiteral("연결이 끊겼습니다")), qPrintable(f.err));
}

QTEST_GUILESS_MAIN(TestSenderEndToEnd)
#include "tst_sender_e2e.moc"
