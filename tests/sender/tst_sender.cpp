// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The sender's command line, progress figures and terminal, in-process.
#include "desk/endings.h"
#include "desk/progress.h"
#include "history/recordfilter.h"
#include "sender/senderoptions.h"
#include "sender/terminal.h"

#include "tests/common/ptypair.h"

#include <QtTest>

using sender::SenderCommandLine;
using Action = SenderCommandLine::Action;

// Each slot ending in _data fills a table, and QtTest runs the slot of the same name once per row
// of it. The main at the end creates no application object, so nothing tested here may need one.
class TestSender : public QObject
{
    Q_OBJECT

  private slots:
    void commandLine_data();
    void commandLine();
    void conflictingOptionsAreRefused_data();
    void conflictingOptionsAreRefused();
    void jsonGoesWithEveryMode_data();
    void jsonGoesWithEveryMode();
    void verdictsAreSnakeCase();
    void helpListsEveryOptionExamplesAndExitCodes();
    void progress_data();
    void progress();
    void displayWidthCountsHangulTwice();
    void terminalOutput_data();
    void terminalOutput();
    void historyFilters_data();
    void historyFilters();
};

void TestSender::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");
    // "mode ports wait json wire force repeat quiet map" for Run (ports as name/commPort), the error
    // otherwise.
    QTest::addColumn<QString>("expected");

    const auto run = int(Action::Run), error = int(Action::Error);
    // The expected string holds nine fields: mode, ports as name/commPort, first wait in seconds,
    // json, wire file or "-", force, repeat count, quiet seconds and map. So with only a map the
    // defaults are COM1 (port number 1), 120 s, no repeat and a 3 s quiet time.
    QTest::newRow("defaults") << QStringList{"a.map"} << run << "upgrade COM1/1 120 0 - 0 0 3 a.map";
    // A lower-case "com3" comes back upper-cased, with 3 as its port number.
    QTest::newRow("COMn in any case")
        << QStringList{"--port", "com3", "a.map"} << run << "upgrade COM3/3 120 0 - 0 0 3 a.map";
    // A device path keeps its spelling and gets port number 0.
    QTest::newRow("a device path") << QStringList{"-p", "/dev/ttyUSB0", "a.map"} << run
                                   << "upgrade /dev/ttyUSB0/0 120 0 - 0 0 3 a.map";
    // Unlike COM1 to COM3 in the rows above, COM5 gets port number 0, the same as a device path.
    QTest::newRow("COM5 is a device name")
        << QStringList{"--port", "COM5", "a.map"} << run << "upgrade COM5/0 120 0 - 0 0 3 a.map";
    QTest::newRow("dry run with everything it takes")
        << QStringList{"--json", "--force", "-n", "--wire", "w.bin", "a.map"} << run
        << "dry-run COM1/1 120 1 w.bin 1 0 3 a.map";
    QTest::newRow("check") << QStringList{"--check", "a.map"} << run << "check COM1/1 120 0 - 0 0 3 a.map";
    // No map leaves the ninth field empty, so the expected string ends in a space.
    QTest::newRow("list ports needs no map")
        << QStringList{"--list-ports"} << run << "list-ports COM1/1 120 0 - 0 0 3 ";
    // Both spellings of the option add to one list, comma lists are split, and the order on the
    // command line is kept.
    QTest::newRow("ports repeat and take comma lists, in order")
        << QStringList{"--port", "com2,/dev/ttyUSB3", "-p", "COM1", "a.map"} << run
        << "upgrade COM2/2,/dev/ttyUSB3/0,COM1/1 120 0 - 0 0 3 a.map";
    // The map after --repeat is not taken as its count, so repeat is -1 (until Ctrl+C). Options
    // may also follow the map, as --wait 5 does here.
    QTest::newRow("repeat without a count: until Ctrl+C")
        << QStringList{"--repeat", "a.map", "--wait", "5"} << run << "upgrade COM1/1 5 0 - 0 -1 3 a.map";
    QTest::newRow("repeat with a count and a quiet time")
        << QStringList{"--repeat", "16", "--quiet", "5", "a.map"} << run
        << "upgrade COM1/1 120 0 - 0 16 5 a.map";
    QTest::newRow("repeat=N") << QStringList{"--repeat=2", "a.map"} << run
                              << "upgrade COM1/1 120 0 - 0 2 3 a.map";
    // Arguments after --help are not checked ("--wait x" would otherwise be an error). Help rows
    // return before the error or the options are compared.
    QTest::newRow("help") << QStringList{"--help", "--wait", "x"} << int(Action::Help) << "";
    QTest::newRow("no map") << QStringList{} << error << "맵 파일을 지정하십시오.";
    QTest::newRow("two maps") << QStringList{"a.map", "b.map"} << error << "맵 파일은 하나만 지정합니다.";
    // The wait must be a whole number of seconds from 1 to 86400; the message quotes the argument
    // as given.
    QTest::newRow("wait not a number")
        << QStringList{"--wait", "soon", "a.map"} << error << "--wait는 1에서 86400 사이의 초입니다: soon";
    QTest::newRow("wait zero") << QStringList{"--wait", "0", "a.map"} << error
                               << "--wait는 1에서 86400 사이의 초입니다: 0";
    // An empty port is refused both in the --port= form and as an empty item after a comma.
    QTest::newRow("empty port") << QStringList{"--port=", "a.map"} << error << "--port에 포트가 없습니다.";
    QTest::newRow("empty port in a list")
        << QStringList{"--port", "COM1,", "a.map"} << error << "--port에 포트가 없습니다.";
    // Ports are compared regardless of case: com1 and COM1 are the same port, and the message
    // names it upper-cased.
    QTest::newRow("a port twice") << QStringList{"--port", "com1", "--port", "COM1", "a.map"} << error
                                  << "포트 COM1이(가) 두 번 있습니다.";
    QTest::newRow("repeat zero") << QStringList{"--repeat=0", "a.map"} << error
                                 << "--repeat의 대수는 1 이상입니다: 0";
    // The quiet time must be from 1 to 600 seconds.
    QTest::newRow("quiet zero") << QStringList{"--repeat", "--quiet", "0", "a.map"} << error
                                << "--quiet는 1에서 600 사이의 초입니다: 0";
    QTest::newRow("since not a date") << QStringList{"--history", "--since", "yesterday"} << error
                                      << "--since는 YYYY-MM-DD 형식의 날짜입니다: yesterday";
}

// Every row runs through parse(). The program name goes first, in the place of argv[0].
void TestSender::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QFETCH(QString, expected);
    SenderCommandLine cl;
    QCOMPARE(int(cl.parse(QStringList{"tqm5150-send"} + args)), action);
    // The error text is compared only for Error rows.
    if (action == int(Action::Error))
        QCOMPARE(cl.error(), expected);
    if (action != int(Action::Run))
        return;
    const sender::SenderOptions &o = cl.options();
    // The names are indexed by int(o.mode), so their order must follow the mode values. A new mode
    // needs a name added here.
    static const char *const modes[] = {"upgrade", "check", "dry-run", "list-ports", "history"};
    QStringList ports;
    for (const sender::PortChoice &p : o.ports)
        ports.append(QStringLiteral("%1/%2").arg(p.name).arg(p.commPort));
    // The first .arg fills %1 and %2 in one call. Each later .arg fills the lowest marker still
    // left. Times are shown in whole seconds: a firstWaitMs of 120000 prints as 120.
    const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                            .arg(QLatin1String(modes[int(o.mode)]), ports.join(QLatin1Char(',')))
                            .arg(o.session.firstWaitMs / 1000)
                            .arg(int(o.json))
                            .arg(o.wireFile.isEmpty() ? QStringLiteral("-") : o.wireFile)
                            .arg(int(o.force))
                            .arg(o.session.repeat)
                            .arg(o.session.quietMs / 1000)
                            .arg(o.mapFile);
    QCOMPARE(got, expected);
    // The start delay is 8000 ms in every Run row. No option sets it, and the help must not
    // mention it (see helpListsEveryOptionExamplesAndExitCodes).
    QCOMPARE(o.session.startDelayMs, 8000);
    // After the first unit the wait has a limit only when --wait gives one.
    QCOMPARE(o.session.nextWaitMs, args.contains(QStringLiteral("--wait")) ? o.session.firstWaitMs : 0);
}

void TestSender::conflictingOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");

    // Only one mode may be chosen; the message names both options.
    QTest::newRow("two modes: check and dry run") << QStringList{"--check", "--dry-run", "a.map"}
                                                  << "--check과(와) --dry-run은(는) 함께 쓸 수 없습니다.";
    QTest::newRow("two modes: list ports and history")
        << QStringList{"--list-ports", "--history"}
        << "--list-ports과(와) --history은(는) 함께 쓸 수 없습니다.";
    QTest::newRow("list ports with a map")
        << QStringList{"--list-ports", "a.map"} << "--list-ports에는 맵 파일이 필요 없습니다.";
    // Unlike the other modes, --history refuses a map given on its own and points to --map FILE.
    QTest::newRow("history with a map: --map filters")
        << QStringList{"--history", "a.map"}
        << "--history에는 맵 파일이 필요 없습니다. 맵으로 거르려면 --map FILE을 쓰십시오.";
    // The rows from here on refuse options that do nothing in the chosen mode, or that need a mode
    // that was not chosen.
    QTest::newRow("check sends nothing: no --force")
        << QStringList{"--check", "--force", "a.map"} << "--force은(는) --check과(와) 함께 쓸 수 없습니다.";
    QTest::newRow("check opens no port") << QStringList{"--check", "--port", "COM2", "a.map"}
                                         << "--port은(는) --check과(와) 함께 쓸 수 없습니다.";
    QTest::newRow("dry run waits for nothing") << QStringList{"--dry-run", "--wait", "5", "a.map"}
                                               << "--wait은(는) --dry-run과(와) 함께 쓸 수 없습니다.";
    QTest::newRow("dry run repeats nothing") << QStringList{"--dry-run", "--repeat", "a.map"}
                                             << "--repeat은(는) --dry-run과(와) 함께 쓸 수 없습니다.";
    QTest::newRow("list ports has no history filter")
        << QStringList{"--list-ports", "--since", "2026-01-01"}
        << "--since은(는) --list-ports과(와) 함께 쓸 수 없습니다.";
    QTest::newRow("wire needs the dry run")
        << QStringList{"--wire", "w.bin", "a.map"} << "--wire은(는) --dry-run과(와) 함께만 씁니다.";
    QTest::newRow("wire is no check") << QStringList{"--check", "--wire", "w.bin", "a.map"}
                                      << "--wire은(는) --check과(와) 함께 쓸 수 없습니다.";
    QTest::newRow("csv needs the history")
        << QStringList{"--csv", "a.map"} << "--csv은(는) --history과(와) 함께만 씁니다.";
    QTest::newRow("map filter needs the history")
        << QStringList{"--map", "b.map", "a.map"} << "--map은(는) --history과(와) 함께만 씁니다.";
    QTest::newRow("quiet needs the repeat")
        << QStringList{"--quiet", "5", "a.map"} << "--quiet은(는) --repeat과(와) 함께만 씁니다.";
}

// Each row must fail to parse, with exactly the message given.
void TestSender::conflictingOptionsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    SenderCommandLine cl;
    // The action must be Error; a Run would mean the conflict went unnoticed.
    QCOMPARE(int(cl.parse(QStringList{"tqm5150-send"} + args)), int(Action::Error));
    QCOMPARE(cl.error(), error);
}

// --json is accepted in all five modes, with or without a map as each mode needs.
void TestSender::jsonGoesWithEveryMode_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("upgrade") << QStringList{"--json", "a.map"};
    QTest::newRow("check") << QStringList{"--json", "--check", "a.map"};
    QTest::newRow("dry run") << QStringList{"--json", "--dry-run", "a.map"};
    QTest::newRow("list ports") << QStringList{"--json", "--list-ports"};
    QTest::newRow("history") << QStringList{"--json", "--history"};
}

void TestSender::jsonGoesWithEveryMode()
{
    QFETCH(QStringList, args);
    SenderCommandLine cl;
    // Parsing must succeed and leave json set.
    QCOMPARE(int(cl.parse(QStringList{"tqm5150-send"} + args)), int(Action::Run));
    QVERIFY(cl.options().json);
}

// The help text is searched for plain substrings, not for its layout, except for the exit-code
// table.
void TestSender::helpListsEveryOptionExamplesAndExitCodes()
{
    SenderCommandLine cl;
    const QString help = cl.helpText();
    for (const char *option :
         {"--port", "--wait", "--json", "--dry-run", "--wire", "--check", "--force", "--list-ports",
          "--repeat", "--quiet", "--history", "--csv", "--since", "--map", "--help", "--version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    // The start delay is fixed (8000 ms, checked in commandLine), so the help must not offer it.
    QVERIFY(!help.contains(QLatin1String("start-delay")));
    // An example for each kind of use.
    for (const char *example :
         {"tqm5150-send --port COM1 map.map", "--port /dev/ttyUSB0", "tqm5150-send --check",
          "tqm5150-send --dry-run --wire", "tqm5150-send --list-ports", "--port COM1,COM2 --port",
          "tqm5150-send --repeat", "tqm5150-send --history --since", "tqm5150-send --history --csv"})
        QVERIFY2(help.contains(QLatin1String(example)), example);
    // Every exit code, each on a line of the table.
    using namespace tqm::desk;
    // Each exit code must start a line of its own, indented two spaces and followed by spaces and
    // some text. For example, a code of 3 needs a line such as "  3   text". A code that appears
    // only inside a sentence does not count.
    for (int code :
         {Success, UpgradeFailed, UsageOrMap, MapRefused, PortNotOpened, NotReady, LineLost, Interrupted})
        QVERIFY2(help.contains(QRegularExpression(QStringLiteral("\\n  %1 +\\S").arg(code))),
                 qPrintable(QString::number(code)));
}

// Scripts match on these names, so the names must stay stable and distinct.
void TestSender::verdictsAreSnakeCase()
{
    // One spelling for scripts: lower case words joined by "_", each verdict its own.
    using Verdict = tqm::desk::Ending;
    // The name comes from the row that endingRow() returns for the verdict.
    const auto verdictName = [](Verdict v) { return tqm::desk::endingRow(v).name; };
    QSet<QString> seen;
    for (Verdict v : {Verdict::Success, Verdict::Failure, Verdict::UnreadableMap, Verdict::MapRefused,
                      Verdict::Checked, Verdict::DryRun, Verdict::PortNotOpened, Verdict::NotReady,
                      Verdict::LineLost, Verdict::Interrupted}) {
        const QString name = verdictName(v);
        // "port_not_opened" passes. "PortNotOpened", "port-not-opened" and "_port" fail.
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]+(_[a-z]+)*$")).match(name).hasMatch(),
                 qPrintable(name));
        // The set catches two verdicts that share a name.
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
    }
    QCOMPARE(verdictName(Verdict::PortNotOpened), QStringLiteral("port_not_opened"));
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
    // At 0.5 s the rate is still the line's 1920 B/s: a measured rate is used only from one second
    // on. 960 of 3144768 bytes is under 1 %, so the row expects 0.
    QTest::newRow("full map, half a second: still the line's rate")
        << 960.0 << qint64(3144768) << 0.5 << 0 << 1920.0 << "27:18";
    // 1900 bytes in 1 s gives 1900 B/s; the 17100 bytes left take 9 s, and 1900 of 19000 is 10 %.
    QTest::newRow("after a second: the measured rate")
        << 1900.0 << qint64(19000) << 1.0 << 10 << 1900.0 << "0:09";
    // A measured rate below the line's rate is used too: 9600 B in 10 s is 960 B/s, and 86400 B
    // left take 90 s, shown as 1:30.
    QTest::newRow("slow line") << 9600.0 << qint64(96000) << 10.0 << 10 << 960.0 << "1:30";
    // 9998080 bytes left at 1920 B/s is 5207.33 s. The row expects 1:26:48, so a part second
    // counts as a whole one, and an hour or more adds an hours field.
    QTest::newRow("over an hour") << 1920.0 << qint64(10000000) << 1.0 << 0 << 1920.0 << "1:26:48";
    QTest::newRow("done") << 19000.0 << qint64(19000) << 10.0 << 100 << 1900.0 << "0:00";
    // A total of zero counts as done: 100 %, at the line's rate, with nothing left and no division
    // by the total.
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
    tqm::desk::ProgressSnapshot s;
    s.bytesOnLine = bytesOnLine;
    s.bytesTotal = bytesTotal;
    s.seconds = seconds;
    // The frame counts only pass through to the text, as "프레임 7/9".
    s.frames = 7;
    s.framesTotal = 9;
    const tqm::desk::ProgressFigures f = tqm::desk::progressFigures(s);
    QCOMPARE(f.percent, percent);
    // QCOMPARE compares doubles with a fuzzy comparison, so exact binary equality is not needed.
    QCOMPARE(f.bytesPerSecond, rate);
    QCOMPARE(tqm::desk::durationText(f.secondsLeft), left);
    // The percent is padded to three characters ("  0%") and the rate is rounded to whole bytes.
    // Two spaces separate the fields.
    QCOMPARE(tqm::desk::progressText(s), QStringLiteral("전송 중 %1%  프레임 7/9  %2 B/s  남은 시간 %3")
                                             .arg(percent, 3)
                                             .arg(qRound64(rate))
                                             .arg(left));
}

void TestSender::displayWidthCountsHangulTwice()
{
    // Three Hangul syllables count two columns each (6), plus two spaces, the "5" and the "%": 10.
    QCOMPARE(sender::Terminal::displayWidth(QStringLiteral("전송 중 5%")), 10);
    QCOMPARE(sender::Terminal::displayWidth(QStringLiteral("abc")), 3);
}

// Each row is a space-separated script of Terminal calls, and the exact bytes a terminal would
// receive.
void TestSender::terminalOutput_data()
{
    // What a terminal shows, with the cursor movements written as they are sent.
    QTest::addColumn<QString>("script"); // s: say, p: progress, i: Ctrl+C, b: block, e: end the block
    QTest::addColumn<QByteArray>("shown");

    // The terminal echoed "^C" at the start of the line below the message.
    QTest::newRow("Ctrl+C while waiting: the message below the ^C") << "s i s" << QByteArray("m1\n\nm2\n");
    // The progress line has no newline of its own. Ctrl+C ends it with one "\n", and the next
    // message starts on a fresh line.
    QTest::newRow("Ctrl+C during progress: the line is ended once") << "p i s" << QByteArray("\rp1\nm1\n");
    // A block writes each line followed by ESC[K, which clears the rest of the line. A message
    // moves up over the block (ESC[2A), returns to column 0, clears down (ESC[J), then writes
    // itself and draws the block again below it. After endBlock the next message is simply
    // appended.
    QTest::newRow("a message goes above the live table") << "b s e s"
                                                         << QByteArray("t1\x1b[K\nt2\x1b[K\n"
                                                                       "\x1b[2A\r\x1b[J"
                                                                       "m1\n"
                                                                       "t1\x1b[K\nt2\x1b[K\n"
                                                                       "m2\n");
    // A second block moves up over the first and redraws it in place.
    QTest::newRow("the table redrawn in place")
        << "b b" << QByteArray("t1\x1b[K\nt2\x1b[K\n\x1b[2A\r\x1b[Jt1\x1b[K\nt2\x1b[K\n");
}

void TestSender::terminalOutput()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, shown);
    // Without the pty's own line handling, the bytes read back are exactly the bytes written.
    PtyPair pty; // raw: what is written is what arrives
    // Every byte the rows expect arrives through err, the stream opened on the pty's slave side;
    // the test reads only the pty.
    std::FILE *err = std::fopen(pty.slavePath().toLocal8Bit().constData(), "w");
    QVERIFY(err);
    {
        // The Terminal lives only in this inner scope, so it is destroyed before err is closed.
        sender::Terminal terminal(stdout, err);
        // The rows expect cursor movements, so the test stops here unless the pty is taken as
        // interactive.
        QVERIFY(terminal.interactive());
        int message = 0;
        for (const QString &step : script.split(QLatin1Char(' '))) {
            if (step == QLatin1String("s"))
                terminal.say(QStringLiteral("m%1").arg(++message));
            else if (step == QLatin1String("p"))
                terminal.progress(QStringLiteral("p1"));
            else if (step == QLatin1String("i"))
                terminal.afterInterrupt();
            else if (step == QLatin1String("b"))
                terminal.block({QStringLiteral("t1"), QStringLiteral("t2")});
            else if (step == QLatin1String("e"))
                terminal.endBlock();
        }
    }
    std::fclose(err);
    // Only as many bytes as the row expects are read, with a time limit.
    QCOMPARE(pty.read(2000, shown.size()), shown);
}

// The records are built in historyFilters: A and B with a.map, C with b.map, dated 1, 2 and 3
// March.
void TestSender::historyFilters_data()
{
    QTest::addColumn<QStringList>("args"); // "MAP" and "COPY" stand for the two files below
    QTest::addColumn<QString>("kept");     // the records' ports, in order

    QTest::newRow("no filter: every record, oldest first") << QStringList{"--history"} << "A B C";
    // --since keeps records started on the given day as well as later ones.
    QTest::newRow("since a day: that day and later")
        << QStringList{"--history", "--since", "2026-03-02"} << "B C";
    QTest::newRow("a map by its path") << QStringList{"--history", "--map", "MAP"} << "A B";
    // The same bytes under another name are the same map.
    QTest::newRow("a copy of the map by its contents") << QStringList{"--history", "--map", "COPY"} << "A B";
    // Both filters must hold: only B is from a.map and on or after 2 March.
    QTest::newRow("both filters") << QStringList{"--history", "--map", "MAP", "--since", "2026-03-02"} << "B";
    // A map that cannot be read still parses and keeps no records, rather than giving an error.
    QTest::newRow("a map never sent") << QStringList{"--history", "--map", "/nonexistent.map"} << "";
}

void TestSender::historyFilters()
{
    QFETCH(QStringList, args);
    QFETCH(QString, kept);
    QTemporaryDir dir;
    const QString map = dir.filePath(QStringLiteral("a.map")),
                  copy = dir.filePath(QStringLiteral("copy.map"));
    const QString other = dir.filePath(QStringLiteral("b.map"));
    // a.map and copy.map get identical bytes, and b.map different bytes, so only the fingerprint
    // tells copy.map from b.map.
    for (const auto &[path, bytes] :
         {std::pair{map, QByteArray(":00000001FF\r\n")}, std::pair{copy, QByteArray(":00000001FF\r\n")},
          std::pair{other, QByteArray(":0000000AF6\r\n")}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const auto record = [](const QString &port, const QString &mapPath, const QString &day) {
        tqm::history::Record r;
        r.port = port;
        r.mapPath = mapPath;
        // The stored SHA-256 is taken from the file as written above, which is why the files are
        // created first.
        r.mapSha256 = tqm::history::fingerprint(mapPath).sha256;
        // Records start at noon, so each one falls squarely on its day.
        r.started = QDateTime(QDate::fromString(day, Qt::ISODate), QTime(12, 0));
        return r;
    };
    const QList<tqm::history::Record> records{
        record(QStringLiteral("A"), map, QStringLiteral("2026-03-01")),
        record(QStringLiteral("B"), map, QStringLiteral("2026-03-02")),
        record(QStringLiteral("C"), other, QStringLiteral("2026-03-03"))};
    // The anchored pattern replaces only arguments that are exactly MAP, never part of a longer
    // one.
    args.replaceInStrings(QRegularExpression(QStringLiteral("^MAP$")), map);
    args.replaceInStrings(QRegularExpression(QStringLiteral("^COPY$")), copy);
    SenderCommandLine cl;
    QCOMPARE(int(cl.parse(QStringList{"tqm5150-send"} + args)), int(Action::Run));
    QStringList ports;
    // The filters come straight from the parsed options, so the test covers parsing and filtering
    // together.
    for (const tqm::history::Record &r :
         tqm::history::filterRecords(records, cl.options().since, cl.options().historyMap))
        ports.append(r.port);
    QCOMPARE(ports.join(QLatin1Char(' ')), kept);
}

// The main creates no QApplication, in line with the in-process tests above.
QTEST_APPLESS_MAIN(TestSender)
#include "tst_sender.moc"
