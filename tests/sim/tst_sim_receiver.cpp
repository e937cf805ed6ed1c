// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The simulated receiver's behaviour, driven with a made-up clock; its options; the sample map.
#include "sim/receiver.h"
#include "sim/simoptions.h"
#include "tests/sim/frames.h"

#include <QtTest>

using namespace std::chrono_literals;
using tqm::sim::Receiver;
using tqm::sim::ReceiverConfig;
using tqm::sim::TimePoint;

namespace
{

// Six bytes 0xFFFD..0x10002: three in segment 0, three in segment 1.
QByteArray smallMap()
{
    // One frame per address, split into segment, high and low bytes. For example 0x10001 (i = 4)
    // gives segment 1, high 0x00, low 0x01 and data 0xA4, so the map crosses from segment 0 to
    // segment 1 between its third and fourth bytes.
    QByteArray frames;
    for (int i = 0; i < 6; ++i) {
        const int address = 0xFFFD + i;
        frames += frame(address >> 16, (address >> 8) & 0xFF, address & 0xFF, 0xA0 + i);
    }
    return frames;
}

// The console's side of the line: everything the receiver says is taken at once.
struct Bench {
    // The receiver's clock starts at the zero time point, so every later time handed to it is an
    // offset built by at().
    explicit Bench(ReceiverConfig config = {}) : receiver(config, TimePoint{}) {}

    TimePoint at(std::chrono::milliseconds ms) const { return TimePoint{} + ms; }

    // Moves the clock on, firing timers and collecting output.
    void advance(std::chrono::milliseconds ms)
    {
        // The time is stored before the receiver runs, so tests can pass the moment of the last
        // event to fillReport.
        now = at(ms);
        receiver.advance(now);
        drain();
    }
    // Converts the bytes for the receiver and drains at once, so heard holds everything said up to
    // that moment.
    void send(const QByteArray &bytes, std::chrono::milliseconds ms)
    {
        now = at(ms);
        receiver.receive(bytes.toStdString(), now);
        drain();
    }
    void drain()
    {
        // Each chunk is appended and then acknowledged with outputWritten before the receiver is
        // asked again. The loop stops only on an empty view, so output queued in several pieces is
        // all collected.
        for (std::string_view out = receiver.pendingOutput(); !out.empty(); out = receiver.pendingOutput()) {
            heard.append(out.data(), qsizetype(out.size()));
            receiver.outputWritten(out.size());
        }
    }
    // Port opened at 0 ms, powered on at the default boot delay of 1 s.
    void powerOn()
    {
        // Power follows from the port opening plus the boot delay. Without portOpened the receiver
        // stays off however far the clock moves (see powerOnWaitsForTheBootDelay).
        receiver.portOpened(at(0ms));
        advance(1000ms);
    }

    Receiver receiver;
    // Last time handed to the receiver; tests pass it to fillReport.
    TimePoint now;
    // Every character the receiver has said, in order, across all downloads of one test.
    QByteArray heard;
};

} // namespace

// Qt Test case for the simulated receiver: each private slot is one test, and a slot ending in
// _data supplies the rows for the slot of the same name.
class TestSimReceiver : public QObject
{
    Q_OBJECT

  private slots:
    void cleanUpgradeTotals_data();
    void cleanUpgradeTotals();
    void endAnswerNeverLandsOnSuccessByAccident_data();
    void endAnswerNeverLandsOnSuccessByAccident();
    void quietLineAfterEndMarker();
    void faults_data();
    void faults();
    void powerOnWaitsForTheBootDelay();
    void unplugThenRepeatedUpgrade();
    void floodComesBeforeLaterAnswers();
    void silentReceiverSaysNothing();
    void utilisationOverTheDownload();
    void sampleMapRebuildsTheImage();
    void sampleMapIsReproducible();
    void options_data();
    void options();
};

void TestSimReceiver::cleanUpgradeTotals_data()
{
    // Target total, count expected to be heard, and the tail the output must end with (empty: tail
    // not checked).
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("heard");
    QTest::addColumn<QString>("endAnswer");

    // 20 characters of start-up text and 15 of download mode leave 42 for the end answer.
    QTest::newRow("default: exactly 77")
        << 77 << 77 << "download complete" + QString(15, ' ') + "6 frames\r\n";
    // 90 - 35 leaves 55 characters for the end answer, whose exact wording this row does not
    // check.
    QTest::newRow("a larger total is padded") << 90 << 90 << "";
    // 55 - 35 leaves 20: "done" (4), six spaces and "6 frames\r\n" (10).
    QTest::newRow("little room: shorter wording") << 55 << 55 << "done" + QString(6, ' ') + "6 frames\r\n";
    // 36 - 35 leaves room for a single line feed.
    QTest::newRow("one character left") << 36 << 36 << "\n";
    // The start-up and download-mode text already fill the total, so the fixed six-character
    // answer follows and 35 + 6 = 41 are heard.
    QTest::newRow("total already reached: short fixed answer") << 35 << 41 << "done\r\n";
}

void TestSimReceiver::cleanUpgradeTotals()
{
    QFETCH(int, total);
    QFETCH(int, heard);
    QFETCH(QString, endAnswer);

    ReceiverConfig config;
    config.total = total;
    Bench bench(config);
    bench.powerOn();
    // powerOn yields exactly the start-up text before anything is sent.
    QCOMPARE(bench.heard, QByteArray(tqm::sim::kStartUpText.data()));
    bench.send("y", 2000ms);
    bench.send(smallMap() + ";", 10000ms);
    // 300 ms after the ';' the quiet time ends and the end answer is due (see
    // quietLineAfterEndMarker).
    bench.advance(10300ms);

    QCOMPARE(bench.heard.size(), heard);
    // The receiver's own count must agree with what the bench drained, so no output was left
    // unread.
    QCOMPARE(qsizetype(bench.receiver.charactersSent()), bench.heard.size());
    if (!endAnswer.isEmpty())
        QVERIFY2(bench.heard.endsWith(endAnswer.toLatin1()), bench.heard.constData());
    QCOMPARE(bench.receiver.endAnswers(), 1u);
    QCOMPARE(bench.receiver.image().size(), std::size_t(6));
    QCOMPARE(bench.receiver.mode(), Receiver::Mode::Idle);
}

void TestSimReceiver::endAnswerNeverLandsOnSuccessByAccident_data()
{
    QTest::addColumn<int>("sentSoFar");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<int>("length");

    // 60 plus the 17 characters a failure answer takes elsewhere (third row) would make 77, so 19
    // are expected and the total reaches 79. At 61 the same 17 would make 78.
    QTest::newRow("failure that would end on 77") << 60 << 77 << false << 19;
    QTest::newRow("failure that would end on 78") << 61 << 77 << false << 19;
    QTest::newRow("failure elsewhere keeps its text") << 40 << 77 << false << 17;
    // The six-character clean answer would take 71 to 77 and pass for success, so 8 characters are
    // expected, reaching 79.
    QTest::newRow("past a low target, would end on 77") << 71 << 10 << true << 8;
}

void TestSimReceiver::endAnswerNeverLandsOnSuccessByAccident()
{
    QFETCH(int, sentSoFar);
    QFETCH(int, total);
    QFETCH(bool, clean);
    QFETCH(int, length);

    // Arguments are the characters sent so far, the target total, the frame count and whether the
    // download was clean.
    const std::string answer = tqm::sim::endAnswer(sentSoFar, total, 6, clean);
    QCOMPARE(int(answer.size()), length);
    // Whatever the row, the total after the answer must stay off both success counts.
    QVERIFY(sentSoFar + length != 77 && sentSoFar + length != 78);
}

void TestSimReceiver::quietLineAfterEndMarker()
{
    Bench bench;
    bench.powerOn();
    bench.send("y", 2000ms);
    bench.send(frame(0, 0, 0, 1) + ";", 3000ms);
    // A ';' sets a deadline 300 ms ahead instead of being answered at once.
    QCOMPARE(bench.receiver.nextDeadline(), std::optional<TimePoint>(bench.at(3300ms)));
    // More frames within the quiet time: the first ";" was not the last.
    bench.send(frame(0, 0, 1, 2), 3200ms);
    // Frames after the ';' cancel the pending deadline.
    QCOMPARE(bench.receiver.nextDeadline(), std::optional<TimePoint>());
    bench.advance(3400ms);
    QCOMPARE(bench.receiver.endAnswers(), 0u);
    // The second ';' at 3.5 s starts a new wait: 3799 ms is 1 ms short, and 3800 ms is exactly 300
    // ms later.
    bench.send(";", 3500ms);
    bench.advance(3799ms);
    QCOMPARE(bench.receiver.endAnswers(), 0u);
    bench.advance(3800ms);
    QCOMPARE(bench.receiver.endAnswers(), 1u);
    QCOMPARE(bench.heard.size(), 77);
    // Both ';' bytes are counted on the download, though only the last one ended it.
    QCOMPARE(bench.receiver.downloads().back().endMarkers, 2u);
}

void TestSimReceiver::faults_data()
{
    QTest::addColumn<QByteArray>("beforeY");
    QTest::addColumn<QByteArray>("download");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("badFrames");

    const QByteArray map = smallMap();
    // A frame is six bytes (6 + 6 + 1 = 13 in utilisationOverTheDownload), so left(12) is the
    // first two frames and the faulty frame lands between the second and third.
    QTest::newRow("bad checksum") << QByteArray() << map.left(12) + frame(1, 0, 3, 4, 1) + map.mid(12) + ";"
                                  << "error: bad frame\r\n"
                                  << 1;
    // Two faulty frames still bring one error line, while badFrames counts both.
    QTest::newRow("two bad frames: answered once")
        << QByteArray() << frame(0, 0, 0, 1, 1) + map + frame(0, 0, 1, 1, 1) + ";"
        << "error: bad frame\r\n"
        << 2;
    // Four bytes of a frame followed by ';' count as one bad frame.
    QTest::newRow("truncated last frame before ';'") << QByteArray() << map + frame(1, 0, 9, 9).left(4) + ";"
                                                     << "error: bad frame\r\n"
                                                     << 1;
    // Frame bytes before 'y' draw a different error and are not counted among the download's bad
    // frames.
    QTest::newRow("frame bytes before 'y'") << frame(0, 0, 0, 1) << map + ";"
                                            << "error: not in download mode\r\n"
                                            << 0;
}

void TestSimReceiver::faults()
{
    QFETCH(QByteArray, beforeY);
    QFETCH(QByteArray, download);
    QFETCH(QString, errorText);
    QFETCH(int, badFrames);

    Bench bench;
    bench.powerOn();
    bench.send(beforeY, 1500ms);
    bench.send("y", 2000ms);
    bench.send(download, 10000ms);
    bench.advance(10300ms);

    QCOMPARE(bench.receiver.endAnswers(), 1u);
    // One error line per download, however many faults it had.
    QCOMPARE(bench.heard.count(errorText.toLatin1()), 1);
    // A failed download must not be heard as 77 or 78 characters, the totals read as success.
    QVERIFY2(bench.heard.size() != 77 && bench.heard.size() != 78, bench.heard.constData());
    QVERIFY(bench.heard.endsWith(tqm::sim::kDownloadFailedText.data()));
    tqm::sim::Report report;
    bench.receiver.fillReport(report, bench.now);
    QCOMPARE(int(report.badFrames), badFrames);
    // Each row's download carries six good frames, and this count matches them in every row.
    QCOMPARE(report.frames, 6u);

    // The fault is forgotten with its end answer: a clean second download is judged on its own.
    bench.send("y", 11000ms);
    // The heard total is already past 77, so the clean download gets the short fixed answer, as in
    // the last row of cleanUpgradeTotals.
    bench.send(smallMap() + ";", 12000ms);
    bench.advance(12300ms);
    QVERIFY(bench.heard.endsWith("done\r\n"));
}

void TestSimReceiver::powerOnWaitsForTheBootDelay()
{
    ReceiverConfig config;
    // Power comes 250 ms after the port opens, at 5250 ms here.
    config.bootDelaySeconds = 0.25;
    Bench bench(config);
    bench.advance(5000ms); // nobody opened the port: no power
    QCOMPARE(bench.receiver.mode(), Receiver::Mode::Off);
    bench.receiver.portOpened(bench.at(5000ms));
    bench.send("y", 5100ms); // before power-on: ignored, not answered
    // One millisecond before power-on, nothing has been said.
    bench.advance(5249ms);
    QVERIFY(bench.heard.isEmpty());
    bench.advance(5250ms);
    QCOMPARE(bench.heard, QByteArray(tqm::sim::kStartUpText.data()));
    tqm::sim::Report report;
    bench.receiver.fillReport(report, bench.now);
    // The early 'y' is counted, and no download starts from it.
    QCOMPARE(report.ignoredBeforePowerOn, 1u);
    QCOMPARE(report.downloads.size(), std::size_t(0));
}

void TestSimReceiver::unplugThenRepeatedUpgrade()
{
    ReceiverConfig config;
    // The hang-up is requested after the second frame, so only 0xFFFD and 0xFFFE reach the image.
    config.unplugAfter = 2;
    Bench bench(config);
    bench.powerOn();
    bench.send("y", 2000ms);
    bench.send(smallMap() + ";", 3000ms);
    QVERIFY(bench.receiver.hangUpRequested());
    QCOMPARE(bench.receiver.image().size(), std::size_t(2)); // the rest never reached the receiver

    // Telling the receiver that the line hung up clears the request.
    bench.receiver.lineHungUp(bench.at(3000ms));
    QVERIFY(!bench.receiver.hangUpRequested());
    bench.receiver.portOpened(bench.at(6000ms));
    bench.advance(8000ms); // no second power-on
    // Still the first start-up text and download-mode answer: reconnecting adds nothing.
    QCOMPARE(bench.heard.size(), 35);
    bench.send("y", 9000ms);
    bench.send(smallMap() + ";", 10000ms);
    QVERIFY(!bench.receiver.hangUpRequested()); // once only
    bench.advance(10300ms);

    // The second download's end answer brings the total to 77.
    QCOMPARE(bench.heard.size(), 77);
    tqm::sim::Report report;
    bench.receiver.fillReport(report, bench.now);
    QCOMPARE(report.hangUps, 1u);
    // Two frames before the hang-up plus six in the second download.
    QCOMPARE(report.frames, 8u);
    // The second download rewrites the two addresses the first had already stored.
    QCOMPARE(report.overwrittenBytes, 2u);
    // Once the hang-up was requested, the remaining four six-byte frames and the ';' of that burst
    // were thrown away: 24 + 1.
    QCOMPARE(report.discardedBytes, std::uint64_t(4 * 6 + 1));
    QCOMPARE(report.downloads.size(), std::size_t(2));
    QCOMPARE(report.downloads[0].outcome, tqm::sim::DownloadStats::Outcome::HungUp);
    // Six distinct addresses; the rewritten pair is counted once.
    QCOMPARE(report.imageBytes, 6u);
}

void TestSimReceiver::floodComesBeforeLaterAnswers()
{
    ReceiverConfig config;
    config.flood = 3000;
    Bench bench(config);
    // The receiver is driven directly, without draining, so the flood is still queued when 'y'
    // arrives.
    bench.receiver.portOpened(bench.at(0ms));
    bench.receiver.advance(bench.at(1000ms));
    bench.receiver.receive("y", bench.at(1001ms)); // answered while the flood is still queued
    bench.drain();

    const QByteArray startUp(tqm::sim::kStartUpText.data());
    const QByteArray answer(tqm::sim::kDownloadModeText.data());
    // Output stays in order: the 3000 flood characters sit between the start-up text and the
    // answer to 'y'.
    QCOMPARE(bench.heard.size(), startUp.size() + 3000 + answer.size());
    QVERIFY(bench.heard.startsWith(startUp));
    QVERIFY(bench.heard.endsWith(answer));
    const QByteArray flood = bench.heard.mid(startUp.size(), 3000);
    for (const char c : flood)
        QVERIFY(QChar::fromLatin1(c).isLetterOrNumber() || c == '\r' || c == '\n');
    tqm::sim::Report report;
    bench.receiver.fillReport(report, bench.now);
    QCOMPARE(report.sent.flood, 3000u);
}

void TestSimReceiver::silentReceiverSaysNothing()
{
    ReceiverConfig config;
    config.silent = true;
    // Silent with a flood and a stray 'x', to show that nothing reaches the line in any case.
    config.flood = 100;
    Bench bench(config);
    bench.powerOn();
    bench.send("x", 1500ms);
    bench.send("y", 2000ms);
    bench.send(smallMap() + ";", 3000ms);
    bench.advance(4000ms);
    QVERIFY(bench.heard.isEmpty());
    // Silence touches only output: the download is still judged and its bytes stored.
    QCOMPARE(bench.receiver.endAnswers(), 1u);
    QCOMPARE(bench.receiver.image().size(), std::size_t(6));
}

void TestSimReceiver::utilisationOverTheDownload()
{
    Bench bench;
    bench.powerOn();
    bench.send("y", 2000ms);
    bench.send(frame(0, 0, 0, 1), 10000ms);
    bench.send(frame(0, 0, 1, 2), 10500ms);
    bench.send(";", 11000ms);
    bench.advance(11300ms);

    const tqm::sim::DownloadStats &d = bench.receiver.downloads().back();
    // Two six-byte frames and the ';'.
    QCOMPARE(d.bytes, 13u);
    // From the first frame at 10 s to the ';' at 11 s.
    QCOMPARE(d.duration(), 1.0);
    // 'y' at 2 s starts the download; its first frame byte comes 8 s later.
    QCOMPARE(*d.firstFrameByteSeconds - d.startSeconds, 8.0);
    // Each pair of arrivals is half a second apart.
    QCOMPARE(d.maxGapSeconds, 0.5);
    QCOMPARE(*d.utilisation(), 13.0 / 1920.0);
}

namespace
{

// The map file's frames, sent as the console sends them: the segment byte is the first digit of a
// type 02 record's field, every data byte its own frame, ";" for a type 01 record.
QByteArray framesOfMap(const QByteArray &text)
{
    // Reads Intel HEX records by fixed offsets: byte count at 1, address at 3, record type at 7,
    // data from 9.
    QByteArray frames;
    int segment = 0;
    // Splitting on '\n' leaves the '\r' on each line, which the fixed offsets never reach. The
    // empty piece after the last line matches no type and is skipped.
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray type = line.mid(7, 2);
        if (type == "02") {
            // Only one hex digit is read: ":020000021000EC" gives segment 1, ":020000020000FC"
            // gives segment 0.
            segment = line.mid(9, 1).toInt(nullptr, 16);
        } else if (type == "01") {
            frames += ';';
        } else if (type == "00") {
            const int count = line.mid(1, 2).toInt(nullptr, 16);
            const int address = line.mid(3, 4).toInt(nullptr, 16);
            // Each data byte becomes its own frame at address + j, split into high and low bytes.
            for (int j = 0; j < count; ++j)
                frames += frame(segment, (address + j) >> 8, (address + j) & 0xFF,
                                line.mid(9 + 2 * j, 2).toInt(nullptr, 16));
        }
    }
    return frames;
}

QByteArray readSample(const QString &name)
{
    QFile file(QStringLiteral(TQM_SAMPLES_DIR "/") + name);
    // A missing or unreadable file gives an empty array, which the caller checks for.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestSimReceiver::sampleMapRebuildsTheImage()
{
    const QByteArray map = readSample("sample.map");
    const QByteArray binary = readSample("sample.bin");
    QVERIFY(!map.isEmpty() && !binary.isEmpty());
    // Both segment records, the end record and CRLF on every line are required, because intelHex
    // is compared with this text byte for byte below.
    QVERIFY(map.contains(":020000020000FC\r\n") && map.contains(":020000021000EC\r\n"));
    QVERIFY(map.endsWith(":00000001FF\r\n"));
    QCOMPARE(map.count('\n'), map.count("\r\n"));

    Bench bench;
    bench.powerOn();
    bench.send("y", 2000ms);
    const QByteArray frames = framesOfMap(map);
    // Pieces of 500 bytes, each stamped 3 ms per six-byte frame after 10 s. The piece at 500 goes
    // at 10000 + 83 * 3 = 10249 ms.
    for (qsizetype at = 0; at < frames.size(); at += 500) // in pieces, as a line delivers them
        bench.send(frames.mid(at, 500), 10000ms + std::chrono::milliseconds(at / 6 * 3));
    bench.advance(60000ms);

    const tqm::sim::MemoryImage &image = bench.receiver.image();
    QCOMPARE(image.lowest(), 0xF800u);
    QCOMPARE(image.segments(), (std::vector<std::uint32_t>{0, 1}));
    const std::vector<std::uint8_t> flat = image.flat();
    // The flattened image must equal the committed binary byte for byte.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(flat.data()), qsizetype(flat.size())), binary);
    // Writing the image back out must reproduce the map text exactly.
    QCOMPARE(QByteArray::fromStdString(image.intelHex()), map);
    QCOMPARE(bench.heard.size(), 77);
}

void TestSimReceiver::sampleMapIsReproducible()
{
    // Skipped rather than failed where the tool the script needs is not installed.
    if (QStandardPaths::findExecutable("srec_cat").isEmpty())
        QSKIP("srec_cat (package srecord) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess script;
    // The script writes sample.bin and sample.map into the temporary folder; it has 60 s to
    // finish.
    script.start("bash", {QStringLiteral(TQM_SAMPLES_DIR "/make-sample.sh"), dir.path()});
    QVERIFY(script.waitForFinished(60000));
    QCOMPARE(script.exitCode(), 0);
    for (const QString name : {"sample.bin", "sample.map"}) {
        QFile made(dir.filePath(name));
        QVERIFY(made.open(QIODevice::ReadOnly));
        QVERIFY2(made.readAll() == readSample(name), qPrintable(name + " differs from the committed one"));
    }
}

void TestSimReceiver::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: accepted

    QTest::newRow("defaults") << QStringList{} << "";
    // Mixes "--name value" and "--name=value" forms; every option in this row must be accepted.
    QTest::newRow("everything") << QStringList{"--link",
                                               "/tmp/x",
                                               "--boot-delay=0.1",
                                               "--total",
                                               "80",
                                               "--image",
                                               "i.bin",
                                               "--image-format",
                                               "bin",
                                               "--report",
                                               "r.json",
                                               "--exit-after-end",
                                               "--unplug-after",
                                               "5",
                                               "--flood",
                                               "0",
                                               "--silent"}
                                << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "unknown option '--bogus'";
    QTest::newRow("stray argument") << QStringList{"COM1"} << "unexpected argument 'COM1'";
    QTest::newRow("missing value") << QStringList{"--boot-delay"} << "option '--boot-delay' needs a value";
    // A value that parses as a number is still refused when negative.
    QTest::newRow("negative delay") << QStringList{"--boot-delay", "-1"} << "needs seconds";
    QTest::newRow("total not a number") << QStringList{"--total", "7x"} << "needs a whole number";
    QTest::newRow("unplug after 0 frames") << QStringList{"--unplug-after=0"} << "frames from 1";
    QTest::newRow("unknown image format") << QStringList{"--image-format", "srec"} << "needs hex or bin";
    QTest::newRow("value on a flag") << QStringList{"--silent=yes"} << "takes no value";
    QTest::newRow("receivers in a row")
        << QStringList{"--receivers", "3", "--between=2.5", "--chatty", "2", "--chatter", "4"} << "";
    QTest::newRow("no receivers") << QStringList{"--receivers", "0"} << "receivers from 1";
    QTest::newRow("chatty receiver 0") << QStringList{"--chatty=0"} << "a receiver from 1";
}

void TestSimReceiver::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    std::vector<std::string> args;
    for (const QString &a : arguments)
        args.push_back(a.toStdString());
    const tqm::sim::ParsedOptions parsed = tqm::sim::parseOptions(args);
    // The expected error is matched as a substring. An empty expected error is contained in any
    // message, so the next check also requires that the parser gave no error exactly when none is
    // expected.
    QVERIFY2(QString::fromStdString(parsed.error).contains(error), parsed.error.c_str());
    QCOMPARE(parsed.error.empty(), error.isEmpty());
    // Only these two rows check the parsed values; the others check the error alone.
    if (QTest::currentDataTag() == QByteArray("everything")) {
        const tqm::sim::Options &o = parsed.options;
        QCOMPARE(o.bootDelaySeconds, 0.1);
        QCOMPARE(o.total, 80);
        QCOMPARE(o.imageFormat, tqm::sim::ImageFormat::Binary);
        QCOMPARE(o.unplugAfter, 5u);
        QVERIFY(o.exitAfterEnd && o.silent);
        QCOMPARE(o.receivers, 1u); // one receiver unless asked
    }
    if (QTest::currentDataTag() == QByteArray("receivers in a row")) {
        const tqm::sim::Options &o = parsed.options;
        QCOMPARE(o.receivers, 3u);
        QCOMPARE(o.betweenSeconds, 2.5);
        QCOMPARE(o.chatty, 2u);
        QCOMPARE(o.chatterSeconds, 4.0);
    }
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSimReceiver)
#include "tst_sim_receiver.moc"
