// The sender's command line, progress figures and frame listing, in-process.
#include "exitcodes.h"
#include "progress.h"
#include "senderoptions.h"
#include "terminal.h"
#include "wirelisting.h"

#include <QtTest>

using sender::SenderCommandLine;
using Action = SenderCommandLine::Action;

class TestSender : public QObject
{
    Q_OBJECT

  private slots:
    void commandLine_data();
    void commandLine();
    void helpListsEveryOptionExamplesAndExitCodes();
    void progress_data();
    void progress();
    void frameListingNamesTheMapLines();
    void displayWidthCountsHangulTwice();
};

void TestSender::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    // "port commPort wait json dry-run wire check force list-ports map" for Run, the error otherwise.
    QTest::addColumn<QString>("expected");

    const auto run = int(Action::Run), error = int(Action::Error);
    QTest::newRow("defaults") << QStringList{"a.map"} << run << "COM1 1 120 0 0 - 0 0 0 a.map";
    QTest::newRow("COMn in any case")
        << QStringList{"--port", "com3", "a.map"} << run << "COM3 3 120 0 0 - 0 0 0 a.map";
    QTest::newRow("a device path") << QStringList{"-p", "/dev/ttyUSB0", "a.map"} << run
                                   << "/dev/ttyUSB0 0 120 0 0 - 0 0 0 a.map";
    QTest::newRow("COM5 is a device name")
        << QStringList{"--port", "COM5", "a.map"} << run << "COM5 0 120 0 0 - 0 0 0 a.map";
    QTest::newRow("everything") << QStringList{"--wait", "5",      "--json", "--force",
                                               "-n",     "--wire", "w.bin",  "a.map"}
                                << run << "COM1 1 5 1 1 w.bin 0 1 0 a.map";
    QTest::newRow("check") << QStringList{"--check", "a.map"} << run << "COM1 1 120 0 0 - 1 0 0 a.map";
    QTest::newRow("list ports needs no map")
        << QStringList{"--list-ports"} << run << "COM1 1 120 0 0 - 0 0 1 ";
    QTest::newRow("help") << QStringList{"--help", "--wait", "x"} << int(Action::Help) << "";
    QTest::newRow("no map") << QStringList{} << error << "맵 파일을 지정하십시오.";
    QTest::newRow("two maps") << QStringList{"a.map", "b.map"} << error << "맵 파일은 하나만 지정합니다.";
    QTest::newRow("wait not a number")
        << QStringList{"--wait", "soon", "a.map"} << error << "--wait는 1에서 86400 사이의 초입니다: soon";
    QTest::newRow("wait zero") << QStringList{"--wait", "0", "a.map"} << error
                               << "--wait는 1에서 86400 사이의 초입니다: 0";
    QTest::newRow("wire without dry run")
        << QStringList{"--wire", "w.bin", "a.map"} << error << "--wire는 --dry-run과 함께만 씁니다.";
    QTest::newRow("list ports with a map")
        << QStringList{"--list-ports", "a.map"} << error << "--list-ports에는 맵 파일이 필요 없습니다.";
    QTest::newRow("empty port") << QStringList{"--port=", "a.map"} << error << "--port에 포트가 없습니다.";
}

void TestSender::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, expected);
    SenderCommandLine cl;
    QCOMPARE(int(cl.parse(QStringList{"tqm5150-send"} + args)), action);
    if (action == int(Action::Error))
        QCOMPARE(cl.error(), expected);
    if (action != int(Action::Run))
        return;
    const sender::SenderOptions &o = cl.options();
    const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                            .arg(o.port)
                            .arg(o.commPort)
                            .arg(o.waitSeconds)
                            .arg(int(o.json))
                            .arg(int(o.dryRun))
                            .arg(o.wireFile.isEmpty() ? QStringLiteral("-") : o.wireFile)
                            .arg(int(o.check))
                            .arg(int(o.force))
                            .arg(int(o.listPorts))
                            .arg(o.mapFile);
    QCOMPARE(got, expected);
    QCOMPARE(o.startDelayMs, 8000);
}

void TestSender::helpListsEveryOptionExamplesAndExitCodes()
{
    SenderCommandLine cl;
    const QString help = cl.helpText();
    for (const char *option : {"--port", "--wait", "--json", "--dry-run", "--wire", "--check", "--force",
                               "--list-ports", "--help", "--version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    QVERIFY(!help.contains(QLatin1String("start-delay")));
    // An example for each kind of use.
    for (const char *example :
         {"tqm5150-send --port COM1 map.map", "--port /dev/ttyUSB0", "tqm5150-send --check",
          "tqm5150-send --dry-run --wire", "tqm5150-send --list-ports"})
        QVERIFY2(help.contains(QLatin1String(example)), example);
    // Every exit code, each on a line of the table.
    for (int code : {sender::Success, sender::UpgradeFailed, sender::UsageOrMap, sender::MapRefused,
                     sender::PortNotOpened, sender::NotReady, sender::LineLost, sender::Interrupted})
        QVERIFY2(help.contains(QRegularExpression(QStringLiteral("\\n  %1 +\\S").arg(code))),
                 qPrintable(QString::number(code)));
}

void TestSender::progress_data()
{
    QTest::addColumn<double>("bytesOnLine");
    QTest::addColumn<qint64>("bytesTotal");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("left");

    // A full map of 32767 lines, about 3.1 MB on the wire: 27 minutes at the line's rate.
    QTest::newRow("full map, first moment: the line's rate")
        << 0.0 << qint64(3144768) << 0.0 << 0 << 1920.0 << "27:18";
    QTest::newRow("full map, half a second: still the line's rate")
        << 960.0 << qint64(3144768) << 0.5 << 0 << 1920.0 << "27:18";
    QTest::newRow("after a second: the measured rate")
        << 1900.0 << qint64(19000) << 1.0 << 10 << 1900.0 << "0:09";
    QTest::newRow("slow line") << 9600.0 << qint64(96000) << 10.0 << 10 << 960.0 << "1:30";
    QTest::newRow("over an hour") << 1920.0 << qint64(10000000) << 1.0 << 0 << 1920.0 << "1:26:48";
    QTest::newRow("done") << 19000.0 << qint64(19000) << 10.0 << 100 << 1900.0 << "0:00";
    QTest::newRow("nothing to send") << 0.0 << qint64(0) << 0.0 << 100 << 1920.0 << "0:00";
    // Bytes handed over ahead of the line count only once they left it; never more than all.
    QTest::newRow("ahead of the line") << 25000.0 << qint64(19000) << 10.0 << 100 << 1900.0 << "0:00";
}

void TestSender::progress()
{
    QFETCH(double, bytesOnLine);
    QFETCH(qint64, bytesTotal);
    QFETCH(double, seconds);
    QFETCH(int, percent);
    QFETCH(double, rate);
    QFETCH(QString, left);
    sender::ProgressSnapshot s;
    s.bytesOnLine = bytesOnLine;
    s.bytesTotal = bytesTotal;
    s.seconds = seconds;
    s.frames = 7;
    s.framesTotal = 9;
    const sender::ProgressFigures f = sender::progressFigures(s);
    QCOMPARE(f.percent, percent);
    QCOMPARE(f.bytesPerSecond, rate);
    QCOMPARE(sender::durationText(f.secondsLeft), left);
    QCOMPARE(sender::progressText(s), QStringLiteral("전송 중 %1%  프레임 7/9  %2 B/s  남은 시간 %3")
                                          .arg(percent, 3)
                                          .arg(qRound64(rate))
                                          .arg(left));
}

void TestSender::frameListingNamesTheMapLines()
{
    const std::vector<std::string> lines{":020000021000EC", ":03001000A1B2C3D7", ":04000005000000CD2A", "",
                                         ":00000001FF"};
    QCOMPARE(QString::fromLatin1(sender::frameListing(lines, std::int16_t(lines.size()))),
             QStringLiteral("    2: 01 00 10 A1 4E 3A\n"
                            "    2: 01 00 11 B2 3C 3A\n"
                            "    2: 01 00 12 C3 2A 3A\n"
                            "    5: 3B\n"));
    const sender::WireTotals totals = sender::wireTotals(lines, std::int16_t(lines.size()));
    QCOMPARE(totals.frames, qint64(3));
    QCOMPARE(totals.endMarkers, qint64(1));
    QCOMPARE(totals.bytes, qint64(19));
    // Only the given count of lines.
    QCOMPARE(sender::frameListing(lines, 1), QByteArray());
}

void TestSender::displayWidthCountsHangulTwice()
{
    QCOMPARE(sender::Terminal::displayWidth(QStringLiteral("전송 중 5%")), 10);
    QCOMPARE(sender::Terminal::displayWidth(QStringLiteral("abc")), 3);
}

QTEST_APPLESS_MAIN(TestSender)
#include "tst_sender.moc"
