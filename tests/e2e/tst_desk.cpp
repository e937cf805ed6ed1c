// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A service desk's day with tqm5150-send against simulated receivers: several ports at once, one
// receiver after another on a port, Ctrl+C over a parallel run, and the history each run leaves.
#include "tests/common/testmaps.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <vector>

namespace
{

// Paths of the built sender and simulator, given to the test as the compile definitions
// TQM_SEND_PATH and TQM_SIM_PATH.
const QString kSender = QStringLiteral(TQM_SEND_PATH);
const QString kSim = QStringLiteral(TQM_SIM_PATH);

// A file that cannot be opened reads as an empty array, so a missing report or image fails the
// comparison instead of aborting.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// exitCode stays -1 when the sender did not end in time, and waitSender sets -2 when it crashed.
// json is parsed from stdout, which the --json runs fill.
struct Finished {
    int exitCode = -1;
    QString err;
    QByteArray out;
    QJsonDocument json;
};

} // namespace

// End-to-end tests that run the real sender against simulator processes linked through paths in a
// temporary directory, then check the sender's exit code, stderr, JSON output, the simulators'
// reports and images, and the history file.
class TestServiceDesk : public QObject
{
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void twoPortsAtOnceOneFailing();
    void repeatThreeUnitsOneKeepsTalking();
    void ctrlCStopsEveryPort();

  private:
    // Simulator n creates this path and the sender opens it as a port; n is also the slot in
    // m_sims and the suffix of the report and image files.
    QString link(int n) const { return m_dir.filePath(QStringLiteral("com%1").arg(n)); }
    QString report(int n) const { return m_dir.filePath(QStringLiteral("report%1.json").arg(n)); }
    QString image(int n) const { return m_dir.filePath(QStringLiteral("image%1.hex").arg(n)); }
    // This path sits under XDG_STATE_HOME, which startSender points at the temporary directory, so
    // every sender run in the test writes and reads this one history file.
    QString history() const { return m_dir.filePath(QStringLiteral("state/tqm5150/history.jsonl")); }
    QString mapFile(const QByteArray &bytes);
    void startSimulator(int n, const QStringList &extra);
    QJsonObject stopSimulator(int n);
    void startSender(const QStringList &args);
    Finished waitSender(int timeoutMs, const QString &errSoFar = {});
    QList<QJsonObject> historyRecords() const;

    // A single directory serves all the test functions of this object, so files outlive each test;
    // init deletes the history so each test counts only its own records.
    QTemporaryDir m_dir;
    // Indexed by simulator number; the tests use 1 and 2, so slot 0 stays empty.
    std::vector<std::unique_ptr<QProcess>> m_sims;
    // One process object is reused for each sender run, so each run must have finished before the
    // next start.
    QProcess m_sender;
};

void TestServiceDesk::init()
{
    QFile::remove(history());
    m_sims.clear();
}

// A failed QVERIFY returns early and can leave processes running; they are killed here so the next
// test starts with free links.
void TestServiceDesk::cleanup()
{
    if (m_sender.state() != QProcess::NotRunning) {
        m_sender.kill();
        m_sender.waitForFinished(5000);
    }
    for (auto &sim : m_sims) {
        if (sim && sim->state() != QProcess::NotRunning) {
            sim->kill();
            sim->waitForFinished(5000);
        }
    }
}

// Every call writes the same desk.map, replacing the previous one. The path is returned even when
// the write fails, so the sender run shows the problem.
QString TestServiceDesk::mapFile(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("desk.map"));
    if (!tqmtest::writeFile(path, bytes))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// The old report is removed first, so stopSimulator cannot read one left by an earlier test.
void TestServiceDesk::startSimulator(int n, const QStringList &extra)
{
    QFile::remove(report(n));
    auto sim = std::make_unique<QProcess>();
    sim->setProcessChannelMode(QProcess::MergedChannels);
    sim->start(kSim, QStringList{QStringLiteral("--link"), link(n), QStringLiteral("--boot-delay"),
                                 QStringLiteral("0.2"), QStringLiteral("--report"), report(n),
                                 QStringLiteral("--image"), image(n)} +
                         extra);
    // A failed QVERIFY here returns only from this helper; the caller goes on, but the failure is
    // still recorded.
    QVERIFY(sim->waitForStarted());
    // Grows the list so index n exists; numbers may arrive out of order.
    if (int(m_sims.size()) <= n)
        m_sims.resize(std::size_t(n) + 1);
    m_sims[std::size_t(n)] = std::move(sim);
    // Waits until the simulator has made its link, so the sender never starts before the port is
    // there.
    QTRY_VERIFY(QFileInfo::exists(link(n)));
}

// Ends the simulator with terminate, waits up to 10 s and only then reads its report, so the
// report is read after the process has ended.
QJsonObject TestServiceDesk::stopSimulator(int n)
{
    QProcess &sim = *m_sims[std::size_t(n)];
    sim.terminate();
    sim.waitForFinished(10000);
    return QJsonDocument::fromJson(readAll(report(n))).object();
}

void TestServiceDesk::startSender(const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    m_sender.setProcessEnvironment(env);
    m_sender.start(kSender, args);
    QVERIFY(m_sender.waitForStarted());
}

// errSoFar is prepended because readAllStandardError consumes what it returns; a caller that has
// already drained stderr passes that text back in.
Finished TestServiceDesk::waitSender(int timeoutMs, const QString &errSoFar)
{
    Finished f;
    if (!m_sender.waitForFinished(timeoutMs)) {
        qWarning("the sender did not end in %d ms", timeoutMs);
        return f;
    }
    f.exitCode = m_sender.exitStatus() == QProcess::NormalExit ? m_sender.exitCode() : -2;
    f.err = errSoFar + QString::fromUtf8(m_sender.readAllStandardError());
    f.out = m_sender.readAllStandardOutput();
    f.json = QJsonDocument::fromJson(f.out);
    return f;
}

// The history holds one JSON object per line; empty pieces, such as the one after the final
// newline, are skipped.
QList<QJsonObject> TestServiceDesk::historyRecords() const
{
    QList<QJsonObject> out;
    for (const QByteArray &line : readAll(history()).split('\n')) {
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

void TestServiceDesk::twoPortsAtOnceOneFailing()
{
    // Two receivers upgraded side by side, the second answering one character short; a third port
    // that is not there. Each port ends on its own; the exit code is the first failure by port order.
    const QByteArray map = tqmtest::mapOfFrames(960); // about 3 s at the line's rate
    startSimulator(1, {});
    startSimulator(2, {QStringLiteral("--total"), QStringLiteral("76")});
    const QString path = mapFile(map);
    // Three ports in a fixed order, two given as one comma-separated value and one in a second
    // --port option; the JSON array and the exit code follow this order.
    startSender({QStringLiteral("--port"), link(1) + QLatin1Char(',') + link(2), QStringLiteral("--port"),
                 QStringLiteral("/nonexistent/tty"), QStringLiteral("--start-delay-ms"),
                 QStringLiteral("200"), QStringLiteral("--wait"), QStringLiteral("10"),
                 QStringLiteral("--json"), path});
    const Finished f = waitSender(60000);
    // Port 2 fails with 1 and the missing port with 4; the first failure by port order gives 1.
    QCOMPARE(f.exitCode, 1);

    const QJsonArray ports = f.json.array();
    QCOMPARE(ports.size(), 3);
    const QStringList verdicts{QStringLiteral("success"), QStringLiteral("failure"),
                               QStringLiteral("port_not_opened")};
    // A full answer is 77 characters; --total 76 makes the second receiver one short, and a port
    // that never opened hears nothing.
    const QList<int> codes{0, 1, 4}, heard{77, 76, 0};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject port = ports[i].toObject();
        QCOMPARE(port.value(QStringLiteral("verdict")).toString(), verdicts[i]);
        QCOMPARE(port.value(QStringLiteral("exit_code")).toInt(), codes[i]);
        QCOMPARE(port.value(QStringLiteral("chars_heard")).toInt(), heard[i]);
    }
    QCOMPARE(ports[0].toObject().value(QStringLiteral("port")).toString(), link(1));
    // Plain lines to a pipe, each naming its port; a summary row per port.
    QVERIFY2(
        f.err.contains(link(2) + QStringLiteral(": 업그레이드 실패입니다. 수신기에서 76자를 받았습니다")),
        qPrintable(f.err));
    QVERIFY2(f.err.contains(QStringLiteral("/nonexistent/tty: 포트 /nonexistent/tty을(를) 열 수 없습니다")),
             qPrintable(f.err));
    QVERIFY(f.err.contains(link(1) + QStringLiteral(": 성공 (종료 코드 0)")));
    QVERIFY(f.err.contains(link(2) + QStringLiteral(": 업그레이드 실패 (종료 코드 1)")));
    QVERIFY(f.err.contains(QStringLiteral("/nonexistent/tty: 포트를 열 수 없음 (종료 코드 4)")));

    // Every byte right at both receivers, each at the line's rate: side by side, not one after the other.
    for (int n : {1, 2}) {
        const QJsonObject r = stopSimulator(n);
        QCOMPARE(r.value(QStringLiteral("frames")).toInt(), 960);
        QCOMPARE(r.value(QStringLiteral("bad_frames")).toInt(), 0);
        QCOMPARE(readAll(image(n)), map);
        // Utilisation above 0.9 at each receiver shows both lines ran near full rate at the same
        // time.
        QVERIFY2(r.value(QStringLiteral("utilisation")).toDouble() > 0.9,
                 qPrintable(QString::number(r.value(QStringLiteral("utilisation")).toDouble())));
    }
    // Side by side, not one after the other: both transfers began before either ended.
    const auto at = [this, &f](int n, const QString &what) {
        // The index of a port's message in stderr, or -1 when it is absent, which the check above
        // rules out for both starts.
        return f.err.indexOf(link(n) + QStringLiteral(": ") + what);
    };
    const QString began = QStringLiteral("전송을 시작합니다"),
                  ended = QStringLiteral("모든 프레임을 보냈습니다");
    QVERIFY2(at(1, began) >= 0 && at(2, began) >= 0 &&
                 std::max(at(1, began), at(2, began)) < std::min(at(1, ended), at(2, ended)),
             qPrintable(f.err));

    // One record per attempt: the missing port never sent "y".
    const QList<QJsonObject> records = historyRecords();
    QCOMPARE(records.size(), 2);
    QStringList outcomes;
    for (const QJsonObject &r : records) {
        outcomes.append(r.value(QStringLiteral("port")).toString() + QLatin1Char(' ') +
                        r.value(QStringLiteral("outcome")).toString());
        QCOMPARE(r.value(QStringLiteral("frames_sent")).toInt(), 960);
        QCOMPARE(r.value(QStringLiteral("program")).toString(), QStringLiteral("tqm5150-send"));
        QCOMPARE(r.value(QStringLiteral("map")).toString(), QFileInfo(path).absoluteFilePath());
    }
    // Sorted because the two parallel ports may write their records in either order.
    outcomes.sort();
    QCOMPARE(outcomes, QStringList({link(1) + QStringLiteral(" success"),
                                    link(2) + QStringLiteral(" failed_verdict")}));

    // --history shows them, --map filters, --csv has every record.
    startSender({QStringLiteral("--history")});
    const Finished table = waitSender(10000);
    QCOMPARE(table.exitCode, 0);
    const QStringList rows = QString::fromUtf8(table.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The sender prints one heading line plus one row per record.
    QCOMPARE(rows.size(), 3); // a heading and the two records
    QVERIFY2(rows[1].contains(QStringLiteral("desk.map")) && rows[1].contains(QStringLiteral("960/960")),
             qPrintable(rows[1]));
    // Exactly one row carries the failure label, the one for port 2.
    QVERIFY(rows.filter(QStringLiteral("업그레이드 실패")).size() == 1);
    startSender({QStringLiteral("--history"), QStringLiteral("--map"), QStringLiteral("/nonexistent.map")});
    // A map filter that matches no record prints nothing at all, not even a heading.
    QVERIFY(waitSender(10000).out.isEmpty());
    startSender({QStringLiteral("--history"), QStringLiteral("--map"), path, QStringLiteral("--since"),
                 QDate::currentDate().toString(Qt::ISODate), QStringLiteral("--csv")});
    const QByteArray csv = waitSender(10000).out;
    // CSV rows end in CRLF: a heading plus two records gives three. The file starts with the UTF-8
    // byte order mark before the heading.
    QCOMPARE(csv.count("\r\n"), 3);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"
                           "started,"));
}

void TestServiceDesk::repeatThreeUnitsOneKeepsTalking()
{
    // Three receivers on one port; the second keeps talking after its upgrade and must not be
    // taken for the third. The third powers on 4 s after the chatter ends: the sender arms after 2 s
    // of quiet, with time to spare on a loaded machine before the third one's start-up text.
    const QByteArray map = tqmtest::mapOfFrames(160);
    startSimulator(1, {QStringLiteral("--receivers"), QStringLiteral("3"), QStringLiteral("--between"),
                       QStringLiteral("4"), QStringLiteral("--chatty"), QStringLiteral("2"),
                       QStringLiteral("--chatter"), QStringLiteral("4")});
    startSender({QStringLiteral("--port"), link(1), QStringLiteral("--repeat"), QStringLiteral("3"),
                 QStringLiteral("--quiet"), QStringLiteral("2"), QStringLiteral("--start-delay-ms"),
                 QStringLiteral("200"), QStringLiteral("--json"), mapFile(map)});
    // Three units with pauses between them need far more time than one transfer, hence 120 s.
    const Finished f = waitSender(120000);
    QCOMPARE(f.exitCode, 0);
    // The disconnect prompt must appear exactly once in the whole run.
    QCOMPARE(f.err.count(QStringLiteral("끝난 수신기의 연결을 끊으십시오")), 1);
    QVERIFY2(f.err.contains(QStringLiteral("3대째: 성공 (성공 3대, 실패 0대, 중단 0대)")), qPrintable(f.err));
    QVERIFY(
        f.err.contains(link(1) + QStringLiteral(": 수신기 3대, 성공 3대, 실패 0대, 중단 0대 (종료 코드 0)")));

    const QJsonObject port = f.json.object();
    QCOMPARE(port.value(QStringLiteral("succeeded")).toInt(), 3);
    QCOMPARE(port.value(QStringLiteral("failed")).toInt(), 0);
    QCOMPARE(port.value(QStringLiteral("interrupted")).toInt(), 0);
    const QJsonArray units = port.value(QStringLiteral("units")).toArray();
    QCOMPARE(units.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each judged on what its own receiver said since the port armed: never the chatter.
        QCOMPARE(units[i].toObject().value(QStringLiteral("unit")).toInt(), i + 1);
        // Each unit heard 77 characters, the same as a full answer, so no chatter was counted.
        QCOMPARE(units[i].toObject().value(QStringLiteral("chars_heard")).toInt(), 77);
    }

    const QJsonObject r = stopSimulator(1);
    const QJsonArray receivers = r.value(QStringLiteral("receivers")).toArray();
    QCOMPARE(receivers.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject receiver = receivers[i].toObject();
        QCOMPARE(receiver.value(QStringLiteral("downloads")).toInt(), 1); // upgraded once, never twice
        QCOMPARE(receiver.value(QStringLiteral("frames")).toInt(), 160);
        QCOMPARE(receiver.value(QStringLiteral("bad_frames")).toInt(), 0);
        // The simulator writes one image per receiver, at the image path with the suffix .1 to .3.
        QCOMPARE(readAll(image(1) + QStringLiteral(".%1").arg(i + 1)), map);
    }
    // The second receiver really did chatter, so the check above was exercised.
    QVERIFY(receivers[1].toObject().value(QStringLiteral("chatter")).toInt() > 0);

    const QList<QJsonObject> records = historyRecords();
    QCOMPARE(records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Records are written in unit order.
        QCOMPARE(records[i].value(QStringLiteral("unit")).toInt(), i + 1);
        QCOMPARE(records[i].value(QStringLiteral("outcome")).toString(), QStringLiteral("success"));
    }
}

void TestServiceDesk::ctrlCStopsEveryPort()
{
    startSimulator(1, {});
    startSimulator(2, {});
    // 2000 frames: about 6 s at the line's rate.
    startSender({QStringLiteral("--port"), link(1), QStringLiteral("--port"), link(2),
                 QStringLiteral("--json"), QStringLiteral("--start-delay-ms"), QStringLiteral("1000"),
                 mapFile(tqmtest::mapOfFrames(2000))});
    QString err;
    QElapsedTimer waited;
    waited.start();
    const auto bothSending = [&] {
        return err.contains(link(1) + QStringLiteral(": 전송을 시작합니다")) &&
               err.contains(link(2) + QStringLiteral(": 전송을 시작합니다"));
    };
    // Polls every 50 ms for up to 20 s, draining stderr into err as it goes, which is why
    // waitSender later takes err back.
    while (!bothSending() && waited.elapsed() < 20000) {
        QTest::qWait(50);
        err += QString::fromUtf8(m_sender.readAllStandardError());
    }
    QVERIFY2(bothSending(), qPrintable(err));
    // One more second puts both ports well into a transfer of about 6 s without letting either
    // finish.
    QTest::qWait(1000);
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(m_sender.processId()), SIGINT);
    const Finished f = waitSender(5000, err);
    // All ports must stop within 2 s of the signal.
    QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
    // 130 is the shell's code for a process ended by SIGINT (128 + 2).
    QCOMPARE(f.exitCode, 130);
    const QJsonArray ports = f.json.array();
    QCOMPARE(ports.size(), 2);
    for (int n : {1, 2}) {
        const QJsonObject port = ports[n - 1].toObject();
        QCOMPARE(port.value(QStringLiteral("verdict")).toString(), QStringLiteral("interrupted"));
        const int frames = port.value(QStringLiteral("frames")).toInt();
        // The count must be partial, above zero and below 2000, for the interruption to be shown.
        QVERIFY2(frames > 0 && frames < 2000, qPrintable(QString::number(frames)));
        QVERIFY(f.err.contains(link(n) + QStringLiteral(": 중단했습니다. 프레임 %1/2000개").arg(frames)));
        QVERIFY(f.err.contains(link(n) + QStringLiteral(": 중단됨 (종료 코드 130)")));
        const QJsonObject r = stopSimulator(n);
        // The receiver's only download ends when the sender closes the port.
        const QJsonObject download = r.value(QStringLiteral("downloads")).toArray().first().toObject();
        QCOMPARE(download.value(QStringLiteral("outcome")).toString(), QStringLiteral("port closed"));
        // The receiver got exactly the whole frames the sender counts.
        QCOMPARE(r.value(QStringLiteral("frames")).toInt(), frames);
    }
    const QList<QJsonObject> records = historyRecords();
    QCOMPARE(records.size(), 2);
    for (const QJsonObject &r : records)
        QCOMPARE(r.value(QStringLiteral("outcome")).toString(), QStringLiteral("interrupted"));
}

// The main has no GUI but still provides an event loop, which QProcess and qWait need.
QTEST_GUILESS_MAIN(TestServiceDesk)
#include "tst_desk.moc"
