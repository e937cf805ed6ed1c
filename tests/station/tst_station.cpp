// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// A desk's day in the station window: two ports, receivers one after another on each, one
// receiver that keeps talking after its upgrade, one line hung up in the middle of a transfer.
#include "station/historypage.h"
#include "serial/portmap.h"
#include "station/porttile.h"
#include "station/stationwindow.h"
#include "tests/common/testmaps.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <vector>

namespace
{
const QString kSim = QStringLiteral(TQM_SIM_PATH);
const QString kStation = QStringLiteral(TQM_STATION_PATH);
} // namespace

class TestStation : public QObject
{
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void twoPortsReceiversInARow();
    void terminationMidTransferEndsThePortAtOnce();
    void portListFollowsAdaptersWithTheirComNumbers();

  private:
    QString link(int n) const { return m_dir.filePath(QStringLiteral("com%1").arg(n)); }
    void startSimulator(int n, const QStringList &extra);

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_sims;
};

void TestStation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The remembered choice goes to a folder of the test's own, never the user's.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    // The test's own state folder (set by ctest): a day that starts with no records.
    QFile::remove(tqm::history::defaultPath());
}

void TestStation::cleanup()
{
    for (auto &sim : m_sims) {
        sim->terminate();
        sim->waitForFinished(5000);
    }
    m_sims.clear();
}

void TestStation::startSimulator(int n, const QStringList &extra)
{
    auto sim = std::make_unique<QProcess>();
    sim->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim->start(kSim, QStringList{QStringLiteral("--link"), link(n), QStringLiteral("--boot-delay"),
                                 QStringLiteral("0.2")} +
                         extra);
    QVERIFY(sim->waitForStarted());
    m_sims.push_back(std::move(sim));
    QTRY_VERIFY(QFileInfo::exists(link(n)));
}

void TestStation::twoPortsReceiversInARow()
{
    const QByteArray map = tqmtest::mapOfFrames(160);
    const QString mapPath = m_dir.filePath(QStringLiteral("desk.map"));
    QVERIFY(tqmtest::writeFile(mapPath, map));
    // Port 1: three receivers, the second keeps talking after its upgrade. Port 2: the line hangs
    // up after 40 frames of the first receiver.
    startSimulator(1, {QStringLiteral("--receivers"), QStringLiteral("3"), QStringLiteral("--between"),
                       QStringLiteral("3"), QStringLiteral("--chatty"), QStringLiteral("2"),
                       QStringLiteral("--chatter"), QStringLiteral("4")});
    startSimulator(2, {QStringLiteral("--unplug-after"), QStringLiteral("40")});

    station::StationWindow window;
    window.setSessionTimes(200, 2500); // quiet longer than the chatty receiver's first pause
    window.show();
    QVERIFY(window.loadMap(mapPath));
    QCOMPARE(window.map()->sha256,
             QString::fromLatin1(QCryptographicHash::hash(map, QCryptographicHash::Sha256).toHex()));
    window.tickPort(link(1));
    window.tickPort(link(2));
    QCOMPARE(window.tickedPorts(), QStringList({link(1), link(2)}));
    QVERIFY(window.start());
    QVERIFY(window.running());
    station::PortTile *one = window.tile(link(1));
    station::PortTile *two = window.tile(link(2));
    QVERIFY(one && two);

    // Watch what the tiles say while the day goes on.
    QSet<QString> seenOne, seenTwo, tonesOne;
    QString sendingName;
    QElapsedTimer clock;
    clock.start();
    while (one->succeeded() < 3 && clock.elapsed() < 120000) {
        QTest::qWait(20);
        seenOne.insert(one->stageText());
        seenTwo.insert(two->stageText());
        tonesOne.insert(one->tone());
        if (one->stageText() == QStringLiteral("전송 중") && one->percent() > 0 && sendingName.isEmpty())
            sendingName = one->accessibleName();
    }
    QCOMPARE(one->succeeded(), 3);
    QCOMPARE(one->failed(), 0);
    QVERIFY2(seenOne.contains(QStringLiteral("끝난 수신기의 연결을 끊으십시오")),
             qPrintable(seenOne.values().join(',')));
    QVERIFY(seenOne.contains(QStringLiteral("수신기를 기다리는 중")));
    QVERIFY(tonesOne.contains(QStringLiteral("ok")) && tonesOne.contains(QStringLiteral("busy")));
    // A screen reader hears the port, the stage and the percent.
    QVERIFY2(sendingName.startsWith(link(1) + QStringLiteral(", 전송 중 ")) &&
                 sendingName.endsWith(QStringLiteral(" %")),
             qPrintable(sendingName));
    // The hung-up port shows its trouble and goes on by itself; it never stopped the other.
    QCOMPARE(two->failed(), 1);
    QCOMPARE(two->succeeded(), 0);
    QVERIFY2(seenTwo.contains(QStringLiteral("연결 끊김")), qPrintable(seenTwo.values().join(',')));
    QVERIFY(window.running());

    QVERIFY(window.stop(false));
    QVERIFY(!window.running());
    QCOMPARE(one->stageText(), QStringLiteral("중단됨"));
    QCOMPARE(two->stageText(), QStringLiteral("중단됨"));

    // The history: three successes on port 1, the lost line on port 2, newest first on the page.
    station::HistoryPage *page = window.historyPage();
    page->reload();
    const QList<tqm::history::Record> shown = page->shown();
    QCOMPARE(shown.size(), 4);
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY(shown[i - 1].started >= shown[i].started);
    QList<int> units;
    for (const tqm::history::Record &r : shown) {
        QCOMPARE(r.program, QStringLiteral("tqm5150-station"));
        QCOMPARE(r.mapSha256, window.map()->sha256);
        QCOMPARE(r.mapSize, qint64(map.size()));
        if (r.port == link(1)) {
            QCOMPARE(r.outcome, QStringLiteral("success"));
            QCOMPARE(r.charsHeard, 77);
            QCOMPARE(r.framesSent, 160);
            units.prepend(r.unit);
        } else {
            QCOMPARE(r.port, link(2));
            QCOMPARE(r.outcome, QStringLiteral("line_lost"));
            QCOMPARE(r.exitCode, 6);
            QVERIFY(r.framesSent >= 40 && r.framesSent < 160);
            // What the receiver said, escaped, for the desk to see why.
            QVERIFY2(r.receiverSaid.startsWith(QStringLiteral("TQM5150 boot")) &&
                         r.receiverSaid.contains(QStringLiteral("\\r\\n")),
                     qPrintable(r.receiverSaid));
        }
    }
    QCOMPARE(units, QList<int>({1, 2, 3}));
    QCOMPARE(page->table()->rowCount(), 4);

    // CSV through the history's writer: a header and the four records.
    const QString csv = m_dir.filePath(QStringLiteral("day.csv"));
    QVERIFY(page->exportCsv(csv));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("\r\n"), 5);
}

void TestStation::terminationMidTransferEndsThePortAtOnce()
{
    // The program started from a desk's shortcut, sending a long map, gets SIGTERM (a logout, or
    // Ctrl+C in its terminal): it ends within a second and the unit is recorded as interrupted.
    QFile::remove(tqm::history::defaultPath());
    const QString mapPath = m_dir.filePath(QStringLiteral("long.map"));
    QVERIFY(tqmtest::writeFile(mapPath, tqmtest::mapOfFrames(8000))); // about 25 s at 19200 baud
    startSimulator(3, {});
    QProcess station;
    station.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(env);
    station.start(kStation, {QStringLiteral("--port"), link(3), QStringLiteral("--start"), mapPath});
    QVERIFY(station.waitForStarted());
    // The simulator's receiver answers at once, the 8 s start delay counts down, then the frames go
    // for about 25 s: twelve seconds in, the transfer is well under way.
    QTest::qWait(12000);
    QCOMPARE(station.state(), QProcess::Running);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(station.processId()), SIGTERM);
    QVERIFY(station.waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 130);
    const QList<tqm::history::Record> records = tqm::history::readAll(tqm::history::defaultPath());
    QVERIFY(!records.isEmpty());
    QCOMPARE(records.last().outcome, QStringLiteral("interrupted"));
    QVERIFY(records.last().framesSent > 0 && records.last().framesSent < 8000);
}

void TestStation::portListFollowsAdaptersWithTheirComNumbers()
{
    // The ports the system reports, as a desk plugs and pulls USB adapters; each listed with the
    // COMn the console and the sender give it and the adapter's own name.
    for (int n = 1; n <= 4; ++n)
        qunsetenv(qPrintable(QStringLiteral("TQM5150_COM%1").arg(n)));
    QSettings(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station")).clear(); // no remembered ports
    QList<FoundPort> present{
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), PortKind::Usb},
        {QStringLiteral("/dev/ttyS0"), QString(), PortKind::Other}};
    const PortFinder before = setPortFinder([&present] { return present; });
    station::StationWindow window;
    auto *list = window.findChild<QListWidget *>();
    QVERIFY(list);
    const auto texts = [list] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };
    QCOMPARE(texts(), QStringList({QStringLiteral("COM1 (/dev/ttyS0)"),
                                   QStringLiteral("COM2 (/dev/ttyUSB0) — FT232R USB UART")}));

    // Another adapter comes: the first keeps its number, and its tick.
    list->item(1)->setCheckState(Qt::Checked);
    present.prepend({QStringLiteral("/dev/ttyACM0"), QStringLiteral("Receiver cable"), PortKind::Usb});
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 2500);
    QVERIFY2(texts().contains(QStringLiteral("COM2 (/dev/ttyUSB0) — FT232R USB UART")),
             qPrintable(texts().join('|')));
    QVERIFY2(texts().contains(QStringLiteral("COM3 (/dev/ttyACM0) — Receiver cable")),
             qPrintable(texts().join('|')));
    QCOMPARE(window.tickedPorts(), QStringList{QStringLiteral("/dev/ttyUSB0")});

    // Two pulled: gone from the list within the refresh; the one left keeps its number.
    present.removeLast(); // ttyS0
    present.removeAt(1);  // ttyUSB0
    QTRY_COMPARE_WITH_TIMEOUT(texts(), QStringList{QStringLiteral("COM3 (/dev/ttyACM0) — Receiver cable")},
                              2500);
    QVERIFY(window.tickedPorts().isEmpty());
    setPortFinder(before);
}

QTEST_MAIN(TestStation)
#include "tst_station.moc"
