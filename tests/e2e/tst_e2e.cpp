// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Whole upgrades of the sample map: the real main window against the receiver simulator running
// as a separate process on a pseudo-terminal.
#include "console/form1.h"
#include "console/form2.h"
#include "console/form3.h"
#include "serial/serialcomm.h"
#include "tests/common/msgscript.h"
#include "tests/common/testmaps.h"
#include "tests/common/windowtestmain.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace
{

const QString kSuccess = QStringLiteral("업그레이드를 성공적으로 완료했습니다.");
const QString kFailure = QStringLiteral("업그레이드 실패입니다.");
const QString kSampleMap = QStringLiteral(TQM_SAMPLES_DIR "/sample.map");
const QString kSampleBin = QStringLiteral(TQM_SAMPLES_DIR "/sample.bin");

using tqmtest::settle;

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void sampleMapUpgradeSucceeds();
    void receiverWithAnotherTotalFails();
    void lineHungUpMidTransferThenRepeatSucceeds();
    void floodLeavesTheCountAtTheLimit();

  private:
    void startSimulator(const QStringList &extra);
    QJsonObject stopSimulator();
    // Sets COM1 up from the port window, retrying while the simulator's line comes back.
    bool setUpPort();
    // Open, Yes, the start delay, the transfer; then the outcome timer runs for real.
    QString upgrade(const QString &map);

    QTemporaryDir m_dir;
    QProcess m_sim;
    std::unique_ptr<MsgScript> m_boxes;
    Form1 *m_form = nullptr;
    QString m_link;
};

void TestEndToEnd::init()
{
    m_boxes = std::make_unique<MsgScript>();
    m_link = m_dir.filePath(QStringLiteral("com1"));
    qputenv("TQM5150_COM1", m_link.toLocal8Bit());
    m_form = kit::Show<Form1>();
    m_form->Timer1->stop();
}

void TestEndToEnd::cleanup()
{
    kit::Unload<Form2>();
    kit::Unload<Form1>();
    settle();
    if (m_sim.state() != QProcess::NotRunning) {
        m_sim.terminate();
        m_sim.waitForFinished(5000);
    }
    m_boxes.reset();
}

void TestEndToEnd::startSimulator(const QStringList &extra)
{
    m_sim.setProcessChannelMode(QProcess::MergedChannels);
    m_sim.start(QStringLiteral(TQM_SIM_PATH),
                QStringList{QStringLiteral("--link"), m_link, QStringLiteral("--boot-delay"),
                            QStringLiteral("0.2"), QStringLiteral("--report"),
                            m_dir.filePath(QStringLiteral("report.json")), QStringLiteral("--image"),
                            m_dir.filePath(QStringLiteral("image.bin")), QStringLiteral("--image-format"),
                            QStringLiteral("bin")} +
                    extra);
    QVERIFY(m_sim.waitForStarted());
    QTRY_VERIFY(QFileInfo::exists(m_link));
}

QJsonObject TestEndToEnd::stopSimulator()
{
    m_sim.terminate();
    m_sim.waitForFinished(10000);
    const QByteArray output = m_sim.readAll();
    if (m_sim.exitCode() != 0)
        qWarning("simulator: %s", output.constData());
    return QJsonDocument::fromJson(readAll(m_dir.filePath(QStringLiteral("report.json")))).object();
}

bool TestEndToEnd::setUpPort()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        m_form->Setup_Click();
        kit::Unload<Form2>();
        settle();
        if (m_form->MSComm1().PortOpen())
            return true;
        QTest::qWait(100);
    }
    return false;
}

QString TestEndToEnd::upgrade(const QString &map)
{
    m_boxes->files = {map};
    m_boxes->answers = {kit::MsgResult::Yes};
    const int before = int(m_boxes->boxes.size());
    m_form->Open_Click();
    if (!m_form->Timer2->isActive())
        return m_boxes->texts().value(before + 1, QStringLiteral("no transfer"));
    // The receiver's answer to "y" comes during the start delay.
    QTest::qWait(300);
    m_form->Timer2->stop();
    m_form->Timer2_Timer();
    if (!m_form->Timer3->isActive())
        return m_boxes->texts().constLast();
    // The outcome timer runs for real: the receiver's last answer has to make it in time.
    QElapsedTimer waited;
    waited.start();
    while (int(m_boxes->boxes.size()) < before + 2 && waited.elapsed() < 3000)
        QTest::qWait(20);
    return int(m_boxes->boxes.size()) == before + 2 ? m_boxes->texts().constLast()
                                                    : QStringLiteral("no outcome");
}

void TestEndToEnd::sampleMapUpgradeSucceeds()
{
    startSimulator({});
    QVERIFY(setUpPort());
    QTRY_VERIFY(m_form->state().RxCount > 4); // the receiver powered on
    QCOMPARE(upgrade(kSampleMap), kSuccess);
    QCOMPARE(int(m_form->state().RxCount), 77);
    const QJsonObject report = stopSimulator();
    QCOMPARE(report.value(QStringLiteral("frames")).toInt(), 4096);
    QCOMPARE(report.value(QStringLiteral("bad_frames")).toInt(), 0);
    QCOMPARE(report.value(QStringLiteral("end_markers")).toInt(), 1);
    QCOMPARE(report.value(QStringLiteral("chars_sent")).toInt(), 77);
    // The transfer ran at the speed of the line.
    const double utilisation = report.value(QStringLiteral("utilisation")).toDouble();
    QVERIFY2(utilisation > 0.9 && utilisation < 1.1, qPrintable(QString::number(utilisation)));
    // The receiver's memory holds exactly the map's data.
    QCOMPARE(readAll(m_dir.filePath(QStringLiteral("image.bin"))), readAll(kSampleBin));
}

void TestEndToEnd::receiverWithAnotherTotalFails()
{
    startSimulator({QStringLiteral("--total"), QStringLiteral("60")});
    QVERIFY(setUpPort());
    QTRY_VERIFY(m_form->state().RxCount > 4);
    QCOMPARE(upgrade(kSampleMap), kFailure);
    QCOMPARE(int(m_form->state().RxCount), 60);
}

void TestEndToEnd::lineHungUpMidTransferThenRepeatSucceeds()
{
    startSimulator({QStringLiteral("--unplug-after"), QStringLiteral("500")});
    QVERIFY(setUpPort());
    QTRY_VERIFY(m_form->state().RxCount > 4);
    // The failure comes at once, without the outcome timer.
    QCOMPARE(upgrade(kSampleMap), kFailure);
    QVERIFY(!m_form->Timer3->isActive());
    QVERIFY(!kit::Loaded<Form3>());
    QVERIFY(!m_form->MSComm1().PortOpen());
    // Plugged in again: set the port up and repeat.
    QVERIFY(setUpPort());
    QCOMPARE(upgrade(kSampleMap), kSuccess);
    const QJsonObject report = stopSimulator();
    QCOMPARE(report.value(QStringLiteral("hang_ups")).toInt(), 1);
    QCOMPARE(readAll(m_dir.filePath(QStringLiteral("image.bin"))), readAll(kSampleBin));
}

void TestEndToEnd::floodLeavesTheCountAtTheLimit()
{
    startSimulator({QStringLiteral("--flood"), QStringLiteral("100000")});
    int ticks = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(10);
    QVERIFY(setUpPort());
    QTRY_COMPARE_WITH_TIMEOUT(int(m_form->state().RxCount), 32767, 30000);
    QVERIFY(ticks > 10); // the event loop kept going
    QTest::qWait(300);
    QCOMPARE(int(m_form->state().RxCount), 32767);
    // And the program answers its user: the outcome says failure.
    m_form->Timer3_Timer();
    QCOMPARE(m_boxes->texts().constLast(), kFailure);
}

TQM_WINDOW_TEST_MAIN(TestEndToEnd)

#include "tst_e2e.moc"
