// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/form1.h"
#include "console/form2.h"
#include "console/form3.h"
#include "console/richlog.h"
#include "core/records.h"
#include "desk/interruptwatch.h"
#include "history/upgradehistory.h"
#include "serial/qtserialcomm.h"
#include "tests/common/msgscript.h"
#include "tests/common/ptypair.h"
#include "tests/common/testmaps.h"
#include "tests/common/windowtestmain.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{

// Each test compares these texts with what MsgScript recorded. The verdict tick (Timer3_Timer)
// shows kSuccess or kFailure. kNotReady is shown both when the open request comes before the
// receiver is ready and when the start byte cannot be written.
const QString kSuccess = QStringLiteral("업그레이드를 성공적으로 완료했습니다.");
const QString kFailure = QStringLiteral("업그레이드 실패입니다.");
const QString kNotReady = QStringLiteral("전송오류입니다. 포트설정을 하시고 열기하십시요.");
const QString kQuestion = QStringLiteral("파일 전송을 하시겠습니까?");
// Written to Rich once for each chosen file that could be read, before any findings about it. A
// file that cannot be opened leaves Rich empty, and two reads in a row leave this line twice.
const QString kLogLine = QStringLiteral("전송 준비를 하고있습니다....\r\n");

// Three lines, where the second is the only data record with three data bytes. kWorkedExampleWire
// is what the port must carry after the start byte: 19 bytes, which is frames * 6 + 1 for 3
// frames, the same count the big-map tests expect.
const QByteArray kWorkedExample = ":020000021000EC\r\n:03001000A1B2C3D7\r\n:00000001FF\r\n";
// Compared as spaced hex so that a failing comparison shows which byte differs.
const QByteArray kWorkedExampleWire =
    QByteArray::fromHex("01 00 10 A1 4E 3A 01 00 11 B2 3C 3A 01 00 12 C3 2A 3A 3B");

using tqmtest::settle;

// A map of `frames` data bytes in records of 16, ending with an end-of-file record.
QByteArray bigMap(int frames)
{
    // Used where the transfer must last long enough to be probed. The tests expect frames * 6 + 1
    // bytes on the wire for it, e.g. 2401 for 400 frames.
    return tqmtest::mapOfFrames(frames);
}

// Watches the progress window of the next transfer: its maximum and every position it shows.
class ProgressWatch : public QObject
{
  public:
    // Filtering at application level sees the Show and Close of every object. The destructor
    // removes the filter, so a watch covers exactly its own scope.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    // -2 means the progress window never got its Close event, since only that event reads the
    // bar's maximum. A comparison with 2.0f therefore fails if the window was never closed.
    float maximum = -2;
    // The first entry is the bar's value when the window is shown, then one entry per
    // valueChanged. The worked example yields {0, 1, 2}.
    QList<float> positions;
    bool shown = false;

  protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            // Only the progress window counts. Other shown windows pass through untouched.
            if (auto *f = dynamic_cast<Form3 *>(o)) {
                shown = true;
                positions << f->Bar1->Value();
                connect(f->Bar1, &QProgressBar::valueChanged, this,
                        [this, f] { positions << f->Bar1->Value(); });
                // Remembers the last progress window shown, so that its Close, and no other, fixes
                // the maximum.
                m_form = f;
            }
        }
        // Read at close time because the transfer sets the maximum while the window is up.
        if (e->type() == QEvent::Close && o == m_form)
            maximum = m_form->Bar1->Max();
        // Never consumes an event, so the watched windows behave as without the watch.
        return false;
    }

  private:
    Form3 *m_form = nullptr;
};

} // namespace

// Each test starts from a new pty bound as COM1 and a MsgScript that records every box and gives
// the scripted answers and file choices. It also gets a new temporary directory where the upgrade
// history is written.
class TestConsoleTransfer : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void wholeUpgradeSendsTheExactBytes();
    void verdictCountsExactly_data();
    void verdictCountsExactly();
    void receivedCharactersAreCountedUpToTheLimit();
    void readinessGatesTheOpenRequest();
    void answerNoKeepsTheFileAndSendsNothing();
    void mapWithNoFramesIsRefused_data();
    void mapWithNoFramesIsRefused();
    void unreadableMapIsReported_data();
    void unreadableMapIsReported();
    void tooManyLinesIsRefused();
    void startByteWithoutPortIsReported();
    void secondRequestRestartsTheDelayWithTheNewFile();
    void transferStaysAliveAndBlocksInput();
    void statusRefreshRestsDuringTheTransfer_data();
    void statusRefreshRestsDuringTheTransfer();
    void lineLostMidTransferFailsAtOnceAndCanBeRepeated();
    void lineThatStopsTakingBytesFailsAfterTheDeadline();
    void terminationDuringAStallEndsTheTransferAtOnce();
    void readThatKeepsFailingEndsTheDrain_data();
    void readThatKeepsFailingEndsTheDrain();
    void mapProblemsAreLoggedBeforeTheQuestion_data();
    void mapProblemsAreLoggedBeforeTheQuestion();

  private:
    // Shows the main window with COM1 open and the status refresh stopped.
    Form1 *startWithPort();
    QString mapFile(const QByteArray &bytes, const QString &name = QStringLiteral("test.map"));
    // The default of 5 is enough on its own. In readinessGatesTheOpenRequest, 4 characters are
    // refused and one more makes the receiver ready.
    void makeReady(int chars = 5);
    // The upgrade history this test's console wrote.
    QList<tqm::history::Record> history() const;

    // Replaced in lineLostMidTransferFailsAtOnceAndCanBeRepeated after the old master is closed,
    // so the console can open a fresh line.
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<MsgScript> m_boxes;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Points at the window startWithPort showed. It is cleared in cleanup and left null by tests
    // that show Form1 themselves.
    Form1 *m_form = nullptr;
};

void TestConsoleTransfer::init()
{
    // The pty is bound as COM1 before any window is shown, so the port the console opens during
    // Setup_Click is this pty.
    m_pty = std::make_unique<PtyPair>();
    m_pty->bindAs(1);
    m_boxes = std::make_unique<MsgScript>();
    m_dir = std::make_unique<QTemporaryDir>();
    // Makes the console write its history below this test's own directory. history() then sees
    // only records from the current test.
    qputenv("XDG_STATE_HOME", m_dir->filePath(QStringLiteral("state")).toLocal8Bit());
}

QList<tqm::history::Record> TestConsoleTransfer::history() const
{
    // The history is one JSON record per line under XDG_STATE_HOME, as set in init().
    return tqm::history::readAll(m_dir->filePath(QStringLiteral("state/tqm5150/history.jsonl")));
}

// Windows are unloaded and pending events settled before MsgScript and the pty go away. Boxes
// shown and port traffic while closing therefore still find them. m_dir stays until the next
// init() replaces it.
void TestConsoleTransfer::cleanup()
{
    kit::Unload<Form3>();
    kit::Unload<Form2>();
    kit::Unload<Form1>();
    settle();
    m_boxes.reset();
    m_pty.reset();
    m_form = nullptr;
}

Form1 *TestConsoleTransfer::startWithPort()
{
    m_form = kit::Show<Form1>();
    // Stopped so that status refresh ticks do not interleave with what the tests check.
    // statusRefreshRestsDuringTheTransfer starts it again on purpose.
    m_form->Timer1->stop();
    m_form->Setup_Click();
    kit::Unload<Form2>();
    settle();
    if (!m_form->MSComm1().PortOpen())
        qWarning("COM1 did not open");
    return m_form;
}

// A second call with the same name overwrites the file. The default name is what the history's
// mapPath is compared against.
QString TestConsoleTransfer::mapFile(const QByteArray &bytes, const QString &name)
{
    const QString path = m_dir->filePath(name);
    if (!tqmtest::writeFile(path, bytes))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void TestConsoleTransfer::makeReady(int chars)
{
    // RxCount is a qint16, so the comparison is done in int. The wait ends only when the count has
    // grown by exactly `chars`.
    const qint16 before = m_form->state().RxCount;
    m_pty->write(QByteArray(chars, 'B'));
    QTRY_COMPARE(int(m_form->state().RxCount), before + chars);
}

void TestConsoleTransfer::wholeUpgradeSendsTheExactBytes()
{
    Form1 *f = startWithPort();
    makeReady(40);
    m_boxes->files = {mapFile(kWorkedExample)};
    m_boxes->answers = {kit::MsgResult::Yes};
    // Goes through the menu action rather than Open_Click, so the action's connection is covered
    // too.
    f->Open->trigger();
    QCOMPARE(m_boxes->filters, QStringList{QStringLiteral("*.map")});
    QCOMPARE(f->state().DevReady, 1);
    QCOMPARE(f->state().LineCount, 3);
    QCOMPARE(f->state().MapLines[1], std::string(":03001000A1B2C3D7"));
    QCOMPARE(f->Rich->Text(), kLogLine);
    QCOMPARE(m_boxes->texts(), QStringList{kQuestion});
    QCOMPARE(m_boxes->boxes[0].title, QStringLiteral("파일전송"));
    QVERIFY(m_boxes->boxes[0].buttons == kit::MsgButtons::YesNo);
    // Timer2 is the delay between the start byte and the frames. The frames go out only when it
    // fires, which the test triggers by hand.
    QVERIFY(f->Timer2->isActive());
    QCOMPARE(m_pty->read(2000, 1), QByteArray("y"));

    ProgressWatch watch;
    // Runs the whole transfer before returning. Afterwards the progress window is gone and every
    // frame byte is waiting on the pty.
    f->Timer2_Timer();
    QVERIFY(!f->Timer2->isActive());
    QVERIFY(f->Timer3->isActive());
    QVERIFY(!kit::Loaded<Form3>());
    QVERIFY(watch.shown);
    QCOMPARE(watch.maximum, 2.0f);
    QCOMPARE(watch.positions, (QList<float>{0, 1, 2}));
    QCOMPARE(m_pty->read(2000, kWorkedExampleWire.size()).toHex(' '), kWorkedExampleWire.toHex(' '));
    QCOMPARE(f->state().RecLen, 3);
    QCOMPARE(f->state().OutByte[0], 0xC3);

    // The receiver answers; the outcome comes on the tick a second later.
    m_pty->write(QByteArray(37, 'A'));
    QTRY_COMPARE(int(f->state().RxCount), 77);
    f->Timer3_Timer();
    QVERIFY(!f->Timer3->isActive());
    QCOMPARE(m_boxes->boxes.last().text, kSuccess);
    QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("전송완료"));
    // Nothing is reset: the same file stays loaded.
    QCOMPARE(f->state().LineCount, 3);
    QCOMPARE(f->state().RxCount, 77);

    // One record of the attempt, from the start byte to the verdict.
    const QList<tqm::history::Record> records = history();
    QCOMPARE(records.size(), 1);
    const tqm::history::Record &r = records.first();
    QCOMPARE(r.program, QStringLiteral("tqm5150-upgrade"));
    QCOMPARE(r.outcome, QStringLiteral("success"));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.mapPath, m_dir->filePath(QStringLiteral("test.map")));
    QCOMPARE(r.mapSize, qint64(kWorkedExample.size()));
    QCOMPARE(r.mapSha256, QString::fromLatin1(
                              QCryptographicHash::hash(kWorkedExample, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(r.lines, 3);
    QCOMPARE(r.framesTotal, qint64(3));
    QCOMPARE(r.framesSent, qint64(3));
    QCOMPARE(r.port, QStringLiteral("COM1"));
    QCOMPARE(r.device, m_pty->slavePath());
    // charsHeard is RxCount as it stood at the verdict, readiness characters included.
    QCOMPARE(r.charsHeard, 77);
    QVERIFY(r.ended >= r.started);
    QCOMPARE(r.unit, 0);
}

// Only 77 and 78 succeed. 76, 79, 0 and the qint16 limit 32767 fail, so the verdict is a two-value
// window, not a threshold.
void TestConsoleTransfer::verdictCountsExactly_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("success");
    QTest::newRow("nothing heard") << 0 << false;
    QTest::newRow("one short") << 76 << false;
    QTest::newRow("77") << 77 << true;
    QTest::newRow("78") << 78 << true;
    QTest::newRow("one over") << 79 << false;
    QTest::newRow("at the limit") << 32767 << false;
}

void TestConsoleTransfer::verdictCountsExactly()
{
    QFETCH(int, count);
    QFETCH(bool, success);
    Form1 *f = startWithPort();
    // A two-line log with the first line and its break selected, positions 0 to 6. After the
    // outcome only "second\r\n" remains.
    f->Rich->setText(QStringLiteral("first\r\nsecond\r\n"));
    // Text the user selected disappears at the outcome.
    QTextCursor c = f->Rich->textCursor();
    c.setPosition(0);
    c.setPosition(6, QTextCursor::KeepAnchor);
    f->Rich->setTextCursor(c);
    // Set directly, without port traffic. The verdict reads only this count.
    f->state().RxCount = qint16(count);
    // Started so the test can see that the tick stops its own timer.
    f->Timer3->start();
    f->Timer3_Timer();
    QVERIFY(!f->Timer3->isActive());
    QCOMPARE(f->Rich->Text(), QStringLiteral("second\r\n"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].text, success ? kSuccess : kFailure);
    QCOMPARE(m_boxes->boxes[0].title, success ? QStringLiteral("전송완료") : QStringLiteral("전송오류"));
    QVERIFY(m_boxes->boxes[0].buttons == kit::MsgButtons::Ok);
    // The verdict reads the count but leaves it unchanged.
    QCOMPARE(int(f->state().RxCount), count);
}

void TestConsoleTransfer::receivedCharactersAreCountedUpToTheLimit()
{
    Form1 *f = startWithPort();
    m_pty->write("abc");
    QTRY_COMPARE(int(f->state().RxCount), 3);
    // Each read empties the port's buffer.
    QCOMPARE(f->MSComm1().InBufferCount(), 0);
    // An event with nothing waiting changes nothing.
    f->MSComm1_OnComm();
    QCOMPARE(int(f->state().RxCount), 3);
    // Two below the qint16 maximum. Of the 5000 characters only 2 are counted, and the count stops
    // at 32767 rather than wrapping negative.
    f->state().RxCount = 32765;
    m_pty->write(QByteArray(5000, 'x'));
    QTRY_COMPARE(int(f->state().RxCount), 32767);
    // Waits for late deliveries, to show the count stays at the limit.
    QTest::qWait(100);
    QCOMPARE(int(f->state().RxCount), 32767);
    // Characters past the limit are still read, just not counted, so the buffer still drains.
    QCOMPARE(f->MSComm1().InBufferCount(), 0);
}

void TestConsoleTransfer::readinessGatesTheOpenRequest()
{
    Form1 *f = startWithPort();
    makeReady(4);
    // A non-zero LineCount shows that a refused request also clears any loaded file.
    f->state().LineCount = 9;
    f->Open_Click();
    QCOMPARE(m_boxes->texts(), QStringList{kNotReady});
    QCOMPARE(m_boxes->boxes[0].title, QStringLiteral("오류"));
    // No filter was recorded, so no file dialog was opened.
    QVERIFY(m_boxes->filters.isEmpty()); // no dialog
    QCOMPARE(f->state().LineCount, 0);
    QCOMPARE(f->state().DevReady, 0);

    // Total now 5: ready. MsgScript has no file queued, so the dialog is cancelled and no box
    // follows.
    makeReady(1);
    f->Open_Click(); // cancelled dialog: nothing said
    QCOMPARE(m_boxes->filters.size(), 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(f->state().DevReady, 1);
    // Once ready, always ready, whatever the count does.
    f->state().RxCount = 0;
    f->Open_Click();
    QCOMPARE(m_boxes->filters.size(), 2);
    QCOMPARE(m_boxes->boxes.size(), 1);
}

void TestConsoleTransfer::answerNoKeepsTheFileAndSendsNothing()
{
    Form1 *f = startWithPort();
    makeReady();
    m_boxes->files = {mapFile(kWorkedExample)};
    m_boxes->answers = {kit::MsgResult::No};
    f->Open_Click();
    QCOMPARE(f->state().LineCount, 3);
    QVERIFY(!f->Timer2->isActive());
    // Nothing at all reaches the port, not even the start byte.
    QCOMPARE(m_pty->read(300), QByteArray());

    // Read again from the start when asked again; only then is the start byte sent.
    m_boxes->files = {mapFile(":0100000041BE\r\n", QStringLiteral("b.map"))};
    m_boxes->answers = {kit::MsgResult::Yes};
    f->Open_Click();
    QCOMPARE(f->state().LineCount, 1);
    // Only the first LineCount entries count. The slot past them still holds the line from the
    // previous file.
    QCOMPARE(f->state().MapLines[1], std::string(":03001000A1B2C3D7")); // an older line, never sent
    QCOMPARE(f->Rich->Text(),
             kLogLine + kLogLine + QStringLiteral("파일 확인: 끝 레코드(01)가 없습니다\r\n"));
    QCOMPARE(m_pty->read(2000, 1), QByteArray("y"));
}

void TestConsoleTransfer::mapWithNoFramesIsRefused_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("logged");
    QTest::newRow("empty file") << QByteArray()
                                << QStringList{
                                       QStringLiteral("파일 확인: 빈 파일입니다 (보낼 레코드가 없습니다)")};
    QTest::newRow("only the end record, nothing wrong with it")
        << QByteArray(":00000001FF\r\n") << QStringList();
    QTest::newRow("a segment and the end, no data")
        << QByteArray(":020000021000EC\r\n:00000001FF\r\n") << QStringList();
}

void TestConsoleTransfer::mapWithNoFramesIsRefused()
{
    // Only the start byte would go out, and the receiver would wait in download mode: refused with
    // the reason, before the question, and nothing reaches the port.
    QFETCH(QByteArray, map);
    QFETCH(QStringList, logged);
    Form1 *f = startWithPort();
    makeReady();
    m_boxes->files = {mapFile(map)};
    m_boxes->answers = {kit::MsgResult::Yes};
    f->Open_Click();
    // The refusal is the only box: the question is never asked.
    QCOMPARE(m_boxes->texts(),
             QStringList{
                 QStringLiteral("맵 파일에 보낼 프레임이 없습니다 (프레임 0개). 수신기에 보내지 않습니다.")});
    QCOMPARE(m_boxes->boxes[0].title, QStringLiteral("오류"));
    QString expected = kLogLine;
    for (const QString &line : logged)
        expected += line + QStringLiteral("\r\n");
    QCOMPARE(f->Rich->Text(), expected);
    QVERIFY(!f->Timer2->isActive());
    QCOMPARE(m_pty->read(500), QByteArray());
}

void TestConsoleTransfer::unreadableMapIsReported_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("a folder") << "folder";
}

void TestConsoleTransfer::unreadableMapIsReported()
{
    QFETCH(QString, what);
    Form1 *f = startWithPort();
    makeReady();
    const QString path =
        what == QLatin1String("folder") ? m_dir->path() : m_dir->filePath(QStringLiteral("gone.map"));
    m_boxes->files = {path};
    f->Open_Click();
    QCOMPARE(m_boxes->texts(), QStringList{QStringLiteral("파일을 열 수 없습니다.")});
    QCOMPARE(m_boxes->boxes[0].title, QStringLiteral("오류"));
    QCOMPARE(f->state().LineCount, 0);
    QCOMPARE(f->Rich->Text(), QString());
    QVERIFY(!f->Timer2->isActive());
    QCOMPARE(m_pty->read(200), QByteArray());
}

void TestConsoleTransfer::tooManyLinesIsRefused()
{
    Form1 *f = startWithPort();
    makeReady();
    QByteArray lines;
    // 32767 lines is the most accepted. The second file adds an unterminated "x", making it one
    // line over.
    for (int i = 0; i < 32767; ++i)
        lines += ":0100000041BE\r\n";
    m_boxes->files = {mapFile(lines, QStringLiteral("max.map")),
                      mapFile(lines + "x", QStringLiteral("over.map"))};
    // The single No answers the question for the first file. The second file never reaches a
    // question.
    m_boxes->answers = {kit::MsgResult::No};
    f->Open_Click();
    // All 32767 lines were taken in.
    QCOMPARE(f->state().LineCount, 32767);
    f->Open_Click();
    QCOMPARE(m_boxes->texts().last(), QStringLiteral("파일이 너무 큽니다. 32767줄까지 전송할 수 있습니다."));
    QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("오류"));
    QCOMPARE(f->state().LineCount, 0);
    // One question for the first file and one refusal for the second.
    QCOMPARE(m_boxes->boxes.size(), 2); // no question for the refused file
    QVERIFY(!f->Timer2->isActive());
    QCOMPARE(m_pty->read(200), QByteArray());
}

void TestConsoleTransfer::startByteWithoutPortIsReported()
{
    Form1 *f = startWithPort();
    makeReady();
    // Closed after readiness, so the request passes the readiness gate and fails only at the start
    // byte, after the question.
    QVERIFY(f->MSComm1().setPortOpen(false));
    m_boxes->files = {mapFile(kWorkedExample)};
    f->Open_Click();
    QCOMPARE(m_boxes->texts(), (QStringList{kQuestion, kNotReady}));
    QCOMPARE(m_boxes->boxes[1].title, QStringLiteral("오류"));
    QVERIFY(!f->Timer2->isActive());
}

void TestConsoleTransfer::secondRequestRestartsTheDelayWithTheNewFile()
{
    Form1 *f = startWithPort();
    makeReady();
    // No answers are scripted, and each Open_Click still writes a start byte, so two start bytes
    // arrive.
    m_boxes->files = {mapFile(kWorkedExample), mapFile(":0100000055AA\r\n", QStringLiteral("b.map"))};
    f->Open_Click();
    QVERIFY(f->Timer2->isActive());
    QTest::qWait(300);
    const int leftBefore = f->Timer2->remainingTime();
    f->Open_Click();
    QVERIFY(f->Timer2->isActive());
    // The second request restarts the delay, so more time is left than after the 300 ms wait.
    QVERIFY(f->Timer2->remainingTime() > leftBefore);
    f->Timer2_Timer();
    // Two start bytes, then only the second file's bytes. None of the first file's frames were
    // sent.
    QCOMPARE(m_pty->read(2000, 8).toHex(' '),
             QByteArray("yy" + QByteArray::fromHex("00 00 00 55 AB 3A")).toHex(' '));
    // The first attempt ended when the second began; the second waits for its verdict.
    const QList<tqm::history::Record> records = history();
    // The first attempt was closed as interrupted with 0 frames sent. The second has no record
    // until its verdict.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].outcome, QStringLiteral("interrupted"));
    QCOMPARE(records[0].framesSent, qint64(0));
    QCOMPARE(records[0].mapPath, m_dir->filePath(QStringLiteral("test.map")));
}

void TestConsoleTransfer::transferStaysAliveAndBlocksInput()
{
    Form1 *f = startWithPort();
    makeReady();
    constexpr int frames = 400;
    m_boxes->files = {mapFile(bigMap(frames))};
    f->Open_Click();
    QCOMPARE(m_pty->read(2000, 1), QByteArray("y"));

    // The receiving side, on its own clock, and answering in the middle of the transfer.
    std::vector<std::chrono::steady_clock::time_point> arrival;
    // Runs on its own thread so that bytes are timestamped as they arrive while Timer2_Timer
    // blocks the main thread.
    std::thread reader([&] {
        // Reads one byte at a time and gives up after 3 s of silence.
        while (int(arrival.size()) < frames * 6 + 1) {
            const QByteArray got = m_pty->read(3000, 1);
            if (got.isEmpty())
                break;
            for (qsizetype i = 0; i < got.size(); ++i)
                arrival.push_back(std::chrono::steady_clock::now());
            // True only on the read that crosses 1200 bytes, so the 10 replies are written once,
            // in mid-transfer.
            if (arrival.size() >= 1200 && arrival.size() - got.size() < 1200)
                m_pty->write(QByteArray(10, 'R'));
        }
    });

    // While the transfer runs, the event loop keeps going: probe it.
    QList<float> seen;
    int hintBoxes = 0;
    bool closeRefused = true;
    QTimer probe;
    probe.setInterval(50);
    // Runs only because the transfer keeps the event loop going. Each tick samples the bar, clicks
    // Command2 and tries to close the progress window.
    connect(&probe, &QTimer::timeout, [&] {
        Form3 *progress = kit::Loaded<Form3>();
        if (!progress)
            return;
        seen << progress->Bar1->Value();
        // Through the window system, as a user's click comes: the progress window blocks it.
        QTest::mouseClick(f->windowHandle(), Qt::LeftButton, {},
                          f->Command2->mapTo(f, f->Command2->rect().center()));
        closeRefused = closeRefused && !progress->close();
    });
    // Counts hint boxes, which a click on Command2 would bring up if it got through.
    m_boxes->onShow = [&](const ShownBox &b) { hintBoxes += b.title == QLatin1String("Varnhold"); };
    probe.start();
    f->Timer2_Timer();
    probe.stop();
    reader.join();
    // Delivers any click that was queued rather than dropped, so the hintBoxes check below would
    // see it.
    QCoreApplication::processEvents();

    QVERIFY2(seen.size() >= 5, "the progress window was not serviced during the transfer");
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QVERIFY(seen.first() < seen.last());
    QVERIFY(closeRefused);
    QCOMPARE(hintBoxes, 0); // the clicks were dropped, not queued
    QCOMPARE(int(arrival.size()), frames * 6 + 1);
    // 5 readiness characters from makeReady plus the 10 replies.
    QTRY_COMPARE(int(f->state().RxCount), 15);
    QVERIFY(f->Timer3->isActive());
    // Measured from the 601st byte to the last. The rate must lie between 1536 and 2400 bytes per
    // second.
    const double seconds = std::chrono::duration<double>(arrival.back() - arrival[600]).count();
    const double rate = (arrival.size() - 1 - 600) / seconds;
    QVERIFY2(rate > 1920 * 0.8 && rate < 1920 * 1.25, qPrintable(QString::number(rate)));
}

void TestConsoleTransfer::statusRefreshRestsDuringTheTransfer_data()
{
    QTest::addColumn<bool>("refreshing");
    QTest::newRow("refresh running") << true;
    QTest::newRow("refresh stopped beforehand") << false;
}

void TestConsoleTransfer::statusRefreshRestsDuringTheTransfer()
{
    // The status refresh never ticks while the frames go out, though the event loop runs in the
    // port's waits; afterwards it goes on as it was (and stays off when it was off).
    QFETCH(bool, refreshing);
    Form1 *f = startWithPort();
    makeReady();
    constexpr int frames = 200;
    m_boxes->files = {mapFile(bigMap(frames))};
    f->Open_Click();
    QCOMPARE(m_pty->read(2000, 1), QByteArray("y"));
    // Drains the wire so the transfer is never held up by a full pty.
    std::thread reader([&] { m_pty->read(5000, frames * 6 + 1); });
    int ticksDuringTransfer = 0;
    int waitsDuringTransfer = 0;
    // Counts only Timer1 ticks that land while the progress window is loaded, i.e. during the
    // transfer.
    connect(f->Timer1, &QTimer::timeout, f, [&] { ticksDuringTransfer += kit::Loaded<Form3>() != nullptr; });
    QTimer probe; // shows that the event loop did run during the transfer
    connect(&probe, &QTimer::timeout, f, [&] { waitsDuringTransfer += kit::Loaded<Form3>() != nullptr; });
    probe.start(20);
    if (refreshing)
        f->Timer1->start();
    f->Timer2_Timer();
    probe.stop();
    reader.join();
    QVERIFY(waitsDuringTransfer > 0);
    QCOMPARE(ticksDuringTransfer, 0);
    // The transfer restores Timer1 to its earlier state and does not start it when it was off.
    QCOMPARE(f->Timer1->isActive(), refreshing);
    if (refreshing) {
        QSignalSpy ticks(f->Timer1, &QTimer::timeout);
        QVERIFY(ticks.wait(2000));
    }
}

void TestConsoleTransfer::lineLostMidTransferFailsAtOnceAndCanBeRepeated()
{
    Form1 *f = startWithPort();
    makeReady();
    const QString map = mapFile(bigMap(600));
    m_boxes->files = {map};
    f->Open_Click();
    // Closes the master after 700 bytes, which fails the console's writes partway through the 600
    // frames.
    std::thread unplug([&] {
        m_pty->read(3000, 700);
        m_pty->closeMaster();
    });
    f->Timer2_Timer();
    unplug.join();
    QCOMPARE(m_boxes->texts().last(), kFailure);
    QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("전송오류"));
    QVERIFY(!f->Timer3->isActive());
    QVERIFY(!kit::Loaded<Form3>());
    // The failure closes the port, so Setup_Click must open it again before a retry.
    QVERIFY(!f->MSComm1().PortOpen());
    QList<tqm::history::Record> records = history();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].outcome, QStringLiteral("line_lost"));
    QCOMPARE(records[0].exitCode, 6);
    QCOMPARE(records[0].framesTotal, qint64(600));
    QVERIFY(records[0].framesSent > 0 && records[0].framesSent < 600);

    // Plug in again, set the port up, and repeat the upgrade.
    m_pty = std::make_unique<PtyPair>();
    m_pty->bindAs(1);
    f->Setup_Click();
    QVERIFY(f->MSComm1().PortOpen());
    m_boxes->files = {mapFile(kWorkedExample)};
    f->Open_Click();
    QCOMPARE(m_pty->read(2000, 1), QByteArray("y"));
    f->Timer2_Timer();
    QCOMPARE(m_pty->read(2000, kWorkedExampleWire.size()), kWorkedExampleWire);
    QVERIFY(f->Timer3->isActive());
    // Closing the program before the verdict ends the second attempt as interrupted.
    kit::Unload<Form1>();
    settle();
    records = history();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[1].outcome, QStringLiteral("interrupted"));
    QCOMPARE(records[1].framesSent, qint64(3));
}

void TestConsoleTransfer::lineThatStopsTakingBytesFailsAfterTheDeadline()
{
    // The receiver takes about 700 bytes and then nothing while the line stays open (here its
    // output held, as by flow control): the transfer ends after the port's stall deadline as a
    // pulled line does, with why in the log.
    Form1 *f = startWithPort();
    makeReady();
    m_boxes->files = {mapFile(bigMap(3000))};
    f->Open_Click();
    int held = -1;
    std::thread stop([&] {
        m_pty->read(5000, 700);
        // Opens the slave as a second terminal descriptor and suspends its output with tcflow. The
        // console's writes then stop being taken while the line stays open.
        held = ::open(QFile::encodeName(m_pty->slavePath()).constData(), O_RDWR | O_NOCTTY);
        ::tcflow(held, TCOOFF);
    });
    QElapsedTimer clock;
    clock.start();
    f->Timer2_Timer();
    stop.join();
    ::close(held);
    // The stall deadline must end the transfer well within 30 s.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(held >= 0);
    QCOMPARE(m_boxes->texts().last(), kFailure);
    QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("전송오류"));
    QVERIFY(!kit::Loaded<Form3>());
    QVERIFY(!f->Timer3->isActive());
    QVERIFY(!f->MSComm1().PortOpen());
    QVERIFY2(f->Rich->Text().contains(QStringLiteral("수신기나 어댑터가 데이터를 받지 않습니다")),
             qPrintable(f->Rich->Text()));
    const QList<tqm::history::Record> records = history();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].outcome, QStringLiteral("line_lost"));
    QCOMPARE(records[0].exitCode, 6);
    QVERIFY(records[0].framesSent > 0 && records[0].framesSent < 3000);
}

void TestConsoleTransfer::terminationDuringAStallEndsTheTransferAtOnce()
{
    // SIGTERM (or Ctrl+C) while the transfer waits on a line that takes nothing: the write returns
    // at once, no box is shown, and the attempt is recorded as interrupted; the program then ends.
    Form1 *f = startWithPort();
    makeReady();
    m_boxes->files = {mapFile(bigMap(3000))};
    f->Open_Click();
    const qsizetype boxesBefore = m_boxes->texts().size();
    // Connected to Form1::interrupt so that SIGTERM reaches the running transfer.
    tqm::desk::InterruptWatch watch;
    connect(&watch, &tqm::desk::InterruptWatch::interrupted, f, &Form1::interrupt);
    QElapsedTimer clock;
    clock.start();
    // Atomic because the signalling thread writes it while the main thread is still in the
    // transfer.
    std::atomic<qint64> signalledAt{-1};
    int held = -1;
    std::thread stop([&] {
        m_pty->read(5000, 700);
        held = ::open(QFile::encodeName(m_pty->slavePath()).constData(), O_RDWR | O_NOCTTY);
        ::tcflow(held, TCOOFF);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // well inside the stall deadline
        signalledAt = clock.elapsed();
        ::kill(::getpid(), SIGTERM);
    });
    f->Timer2_Timer();
    const qint64 ended = clock.elapsed();
    stop.join();
    ::close(held);
    QVERIFY(held >= 0);
    QVERIFY(watch.triggered());
    // The write must return within a second of the signal instead of waiting out the stall
    // deadline.
    QVERIFY2(ended - signalledAt < 1000,
             qPrintable(QStringLiteral("%1 ms after the signal").arg(ended - signalledAt)));
    // No box is added after the interrupt.
    QCOMPARE(m_boxes->texts().size(), boxesBefore);
    QVERIFY(!kit::Loaded<Form3>());
    QVERIFY(!f->Timer3->isActive());
    QVERIFY(!f->MSComm1().PortOpen());
    const QList<tqm::history::Record> records = history();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].outcome, QStringLiteral("interrupted"));
    // Exit code 130 for an interrupt. The lost-line tests expect 6.
    QCOMPARE(records[0].exitCode, 130);
}

// A port whose receive buffer claims characters that its reads then fail to deliver, following
// a script of read outcomes (true: a character, false: a failed read).
class ScriptedReadPort : public SerialComm
{
  public:
    // The port always reports open, accepts every Output and claims 5 waiting characters. Only the
    // read script decides when a drain ends.
    explicit ScriptedReadPort(QList<bool> reads) : m_reads(std::move(reads)) {}
    QString Settings() const override { return m_settings; }
    bool setSettings(const QString &s) override
    {
        m_settings = s;
        return true;
    }
    int CommPort() const override { return 1; }
    bool setCommPort(int) override { return true; }
    bool PortOpen() const override { return true; }
    bool setPortOpen(bool) override { return true; }
    int InBufferCount() const override { return 5; } // never drains
    std::optional<char> Input() override
    {
        ++reads;
        // Once the script is used up, every further read fails.
        const bool ok = m_reads.isEmpty() ? false : m_reads.takeFirst();
        return ok ? std::optional<char>('c') : std::nullopt;
    }
    bool Output(const QByteArray &) override { return true; }
    QString errorString() const override { return {}; }
    int reads = 0;

  private:
    QList<bool> m_reads;
    QString m_settings;
};

void TestConsoleTransfer::readThatKeepsFailingEndsTheDrain_data()
{
    QTest::addColumn<QList<bool>>("script");
    QTest::addColumn<int>("reads");
    // With an empty script, three failed reads end the drain. The second row reads its 6 entries,
    // then 3 failures from the empty script: 9.
    QTest::newRow("every read fails") << QList<bool>{} << 3;
    QTest::newRow("failures between good reads do not end it")
        << QList<bool>{true, false, false, true, false, true} << 9;
}

void TestConsoleTransfer::readThatKeepsFailingEndsTheDrain()
{
    QFETCH(QList<bool>, script);
    QFETCH(int, reads);
    // The real port and window set up in init() are not needed here.
    ScriptedReadPort *port = nullptr;
    // The factory is used as Form1 is shown. It hands over the instance and keeps a raw pointer so
    // the test can drive it and read its count.
    Form1::setPortFactory([&] {
        auto p = std::make_unique<ScriptedReadPort>(script);
        port = p.get();
        return p;
    });
    Form1 *f = kit::Show<Form1>();
    // Cleared at once so later windows get the real port again.
    Form1::setPortFactory({});
    QVERIFY(port);
    f->Timer1->stop();
    // Emitted directly. No real port event is involved.
    emit port->OnComm();
    // Failed reads count like any other; a run of three ends this drain.
    QCOMPARE(port->reads, reads);
    // Failed reads also raise RxCount, so the count equals the number of reads.
    QCOMPARE(int(f->state().RxCount), reads);
}

void TestConsoleTransfer::mapProblemsAreLoggedBeforeTheQuestion_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QStringList>("logged");
    // The findings are logged grouped by kind in a fixed order: checksum, 04 record, after end,
    // overlap. Each gives its count and the first line where it occurs.
    QTest::newRow("clean file adds nothing") << kWorkedExample << QStringList();
    QTest::newRow("one line per kind, with the first line and how many")
        << QByteArray(kWorkedExample + ":020000040001F9\r\n"    // 4: linear address, after the end
                                       ":03001000A1B2C3D8\r\n"  // 5: checksum, overlap, after the end
                                       ":03001300A1B2C3D4\r\n"  // 6: after the end
                                       ":03001300A1B2C3D5\r\n") // 7: checksum, overlap, after the end
        << QStringList{
               QStringLiteral("파일 확인: 체크섬이 틀린 레코드 2곳 (처음 5번째 줄)"),
               QStringLiteral("파일 확인: 04 레코드(수신기가 무시하는 선형 주소) 1곳 (처음 4번째 줄)"),
               QStringLiteral("파일 확인: 끝 레코드(01) 뒤의 줄 4곳 (처음 4번째 줄)"),
               QStringLiteral("파일 확인: 앞의 데이터와 주소가 겹치는 데이터 2곳 (처음 5번째 줄)")};
    // No trailing line break either, and the file is still sent after its finding.
    QTest::newRow("no end record") << QByteArray(":03001000A1B2C3D7")
                                   << QStringList{QStringLiteral("파일 확인: 끝 레코드(01)가 없습니다")};
}

void TestConsoleTransfer::mapProblemsAreLoggedBeforeTheQuestion()
{
    QFETCH(QByteArray, map);
    QFETCH(QStringList, logged);
    Form1 *f = startWithPort();
    makeReady();
    QString logAtQuestion;
    // Captures the log at the moment the question appears, so findings logged later would be
    // missed.
    m_boxes->onShow = [&](const ShownBox &) { logAtQuestion = f->Rich->Text(); };
    m_boxes->files = {mapFile(map)};
    m_boxes->answers = {kit::MsgResult::Yes};
    f->Open_Click();
    QCOMPARE(m_boxes->texts(), QStringList{kQuestion});
    QString expected = kLogLine;
    for (const QString &line : logged)
        expected += line + QStringLiteral("\r\n");
    QCOMPARE(logAtQuestion, expected);

    // Whatever was found, the file goes out exactly as it is.
    QCOMPARE(m_pty->read(2000, 1), QByteArray("y"));
    f->Timer2_Timer();
    // The expected bytes are computed from the loaded lines, proving the findings changed nothing
    // in what is sent.
    const std::string wire = tqm::encodeWire(f->state().MapLines, f->state().LineCount);
    QCOMPARE(m_pty->read(2000, qsizetype(wire.size())).toHex(' '),
             QByteArray(wire.data(), qsizetype(wire.size())).toHex(' '));
    QVERIFY(f->Timer3->isActive());
}

TQM_WINDOW_TEST_MAIN(TestConsoleTransfer)

#include "tst_console_transfer.moc"
