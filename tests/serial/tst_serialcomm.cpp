#include "linesettings.h"
#include "ptypair.h"
#include "qtserialcomm.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<QtSerialComm> openOn(PtyPair &pty, int port = 1)
{
    pty.bindAs(port);
    auto comm = std::make_unique<QtSerialComm>();
    comm->setSettings(QStringLiteral("19200,n,8,1"));
    comm->setCommPort(port);
    if (!comm->setPortOpen(true))
        qWarning() << comm->errorString();
    return comm;
}

} // namespace

class TestSerialComm : public QObject
{
    Q_OBJECT
  private slots:
    void settingsText_data();
    void settingsText();
    void portNumberOnlyWhileClosed();
    void bytesArriveExactAndInOrder();
    void receivedCharactersRaiseTheEventAndReadOneByOne();
    void inputWaitingBeforeTheOpenIsDiscarded();
    void missingDeviceLeavesThePortClosed();
    void busyDeviceLeavesThePortClosed();
    void closedPortRefusesReadsAndWrites();
    void vanishedPeerClosesThePortWithoutSpinning();
    void writesRunAtTheLineRate();
    void closeHandsBufferedBytesToTheDriver();
    void gatheredBytesLeaveWhileTheWriterBlocks();
    void writesDuringAWaitKeepTheirOrder();
    void peerLostWhileBytesAreGatheredFailsTheWrites();
};

void TestSerialComm::settingsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("baud");
    QTest::addColumn<double>("bitsPerChar");
    QTest::newRow("the receiver's line") << "19200,n,8,1" << true << 19200 << 10.0;
    QTest::newRow("upper-case parity, even") << "9600,E,7,2" << true << 9600 << 11.0;
    QTest::newRow("one and a half stop bits") << "4800,o,8,1.5" << true << 4800 << 11.5;
    QTest::newRow("too few fields") << "19200,n,8" << false << 0 << 0.0;
    QTest::newRow("unknown parity") << "19200,x,8,1" << false << 0 << 0.0;
    QTest::newRow("nine data bits") << "19200,n,9,1" << false << 0 << 0.0;
    QTest::newRow("no baud") << ",n,8,1" << false << 0 << 0.0;
}

void TestSerialComm::settingsText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto parsed = LineSettings::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    QtSerialComm comm;
    QCOMPARE(comm.setSettings(text), valid);
    if (!valid)
        return;
    QFETCH(int, baud);
    QFETCH(double, bitsPerChar);
    QCOMPARE(parsed->baud, baud);
    QCOMPARE(parsed->bitsPerChar(), bitsPerChar);
    QCOMPARE(comm.Settings(), text);
}

void TestSerialComm::portNumberOnlyWhileClosed()
{
    PtyPair pty;
    auto comm = openOn(pty, 2);
    QVERIFY(comm->PortOpen());
    QVERIFY(!comm->setCommPort(3));
    QCOMPARE(comm->CommPort(), 2);
    QVERIFY(comm->setPortOpen(false));
    QVERIFY(!comm->PortOpen());
    QVERIFY(comm->setCommPort(3));
    QVERIFY(!comm->setCommPort(5));
    QCOMPARE(comm->CommPort(), 3);
}

void TestSerialComm::bytesArriveExactAndInOrder()
{
    PtyPair pty;
    auto comm = openOn(pty);
    QVERIFY(comm->PortOpen());
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // One byte at a time, then as one text, as the transmitter does.
    for (char c : all)
        QVERIFY(comm->Output(QByteArray(1, c)));
    QVERIFY(comm->Output(all));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += pty.read(10), got.size() >= 512), 5000);
    QCOMPARE(got, all + all);
}

void TestSerialComm::receivedCharactersRaiseTheEventAndReadOneByOne()
{
    PtyPair pty;
    auto comm = openOn(pty);
    QSignalSpy events(comm.get(), &SerialComm::OnComm);
    QCOMPARE(comm->InBufferCount(), 0);
    QVERIFY(pty.write("ab\0c"_qba.left(4)));
    QTRY_VERIFY(!events.isEmpty());
    QTRY_COMPARE(comm->InBufferCount(), 4);
    QCOMPARE(comm->Input(), std::optional<char>('a'));
    QCOMPARE(comm->Input(), std::optional<char>('b'));
    QCOMPARE(comm->Input(), std::optional<char>('\0'));
    QCOMPARE(comm->Input(), std::optional<char>('c'));
    QCOMPARE(comm->InBufferCount(), 0);
    QCOMPARE(comm->Input(), std::nullopt);
}

void TestSerialComm::inputWaitingBeforeTheOpenIsDiscarded()
{
    PtyPair pty;
    QVERIFY(pty.write("stale"));
    auto comm = openOn(pty);
    QVERIFY(comm->PortOpen());
    QVERIFY(pty.write("new"));
    QTRY_COMPARE(comm->InBufferCount(), 3);
    QTest::qWait(50);
    QByteArray got;
    while (auto c = comm->Input())
        got.append(*c);
    QCOMPARE(got, QByteArray("new"));
}

void TestSerialComm::missingDeviceLeavesThePortClosed()
{
    qputenv("TQM5150_COM4", "/nonexistent/tty-for-test");
    QtSerialComm comm;
    comm.setSettings(QStringLiteral("19200,n,8,1"));
    QVERIFY(comm.setCommPort(4));
    QVERIFY(!comm.setPortOpen(true));
    QVERIFY(!comm.PortOpen());
    QVERIFY(!comm.errorString().isEmpty());
    QCOMPARE(comm.CommPort(), 4);
}

void TestSerialComm::busyDeviceLeavesThePortClosed()
{
    PtyPair pty;
    auto first = openOn(pty, 1);
    QVERIFY(first->PortOpen());
    auto second = openOn(pty, 1);
    QVERIFY(!second->PortOpen());
    QVERIFY(first->PortOpen());
    // Once released, it can be opened.
    QVERIFY(first->setPortOpen(false));
    QVERIFY(second->setPortOpen(true));
}

void TestSerialComm::closedPortRefusesReadsAndWrites()
{
    QtSerialComm comm;
    QVERIFY(!comm.PortOpen());
    QVERIFY(!comm.Output("y"));
    QCOMPARE(comm.Input(), std::nullopt);
    QCOMPARE(comm.InBufferCount(), 0);
    QVERIFY(!comm.setPortOpen(false));
}

void TestSerialComm::vanishedPeerClosesThePortWithoutSpinning()
{
    PtyPair pty;
    auto comm = openOn(pty);
    QVERIFY(comm->PortOpen());
    QSignalSpy lost(comm.get(), &QtSerialComm::portLost);
    pty.closeMaster();
    QTRY_VERIFY(!comm->PortOpen());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(comm->faultCount(), 1);
    // With the port closed the process must be idle: a storm of read errors would burn a core.
    const double before = cpuSeconds();
    QTest::qWait(500);
    QVERIFY2(cpuSeconds() - before < 0.2, "the event loop keeps spinning after the peer went away");
    QVERIFY(!comm->Output("x"));
}

void TestSerialComm::writesRunAtTheLineRate()
{
    PtyPair pty;
    auto comm = openOn(pty);
    constexpr int frames = 400;
    constexpr int total = frames * 6;
    std::vector<std::chrono::steady_clock::time_point> arrival;
    arrival.reserve(total);
    std::thread reader([&] {
        while (int(arrival.size()) < total) {
            const QByteArray got = pty.read(3000, 1);
            if (got.isEmpty())
                break;
            for (qsizetype i = 0; i < got.size(); ++i)
                arrival.push_back(std::chrono::steady_clock::now());
        }
    });
    const QByteArray frame("\x01\x00\x10\xA1\x4E\x3A", 6);
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i)
        ok = comm->Output(frame);
    // The writer ends with at most one transmit buffer still on its way.
    QVERIFY(comm->pendingChars() <= SerialComm::OutBufferSize);
    reader.join();
    QVERIFY(ok);
    QCOMPARE(int(arrival.size()), total);
    // Past the first buffer's worth, bytes arrive at 1920 per second, not in a burst.
    const double seconds = std::chrono::duration<double>(arrival.back() - arrival[600]).count();
    const double rate = (total - 1 - 600) / seconds;
    qInfo("measured %.0f bytes/s over %.3f s", rate, seconds);
    QVERIFY2(rate > 1920 * 0.8 && rate < 1920 * 1.25, qPrintable(QString::number(rate)));
}

void TestSerialComm::closeHandsBufferedBytesToTheDriver()
{
    PtyPair pty;
    auto comm = openOn(pty);
    QVERIFY(comm->Output(QByteArray(300, 'z')));
    QVERIFY(comm->setPortOpen(false));
    QCOMPARE(pty.read(2000, 300), QByteArray(300, 'z'));
}

// A transmitter's one-byte writes: frames of six numbered bytes, so that order shows.
static QByteArray numberedFrames(int frames)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < 6; ++k)
            out.append(char((i * 6 + k) % 251));
    return out;
}

// Writes one byte at a time, well past the first buffer's worth, until the port holds some back
// when the call returns (at once unless the machine stalls); returns what was written.
static QByteArray writeUntilGathered(QtSerialComm &comm, const QByteArray &bytes, int atLeast)
{
    for (int i = 0; i < bytes.size(); ++i) {
        if (!comm.Output(bytes.mid(i, 1)))
            return {};
        if (i + 1 >= atLeast && comm.gatheredChars() > 0)
            return bytes.left(i + 1);
    }
    return {};
}

void TestSerialComm::gatheredBytesLeaveWhileTheWriterBlocks()
{
    // The writer stops while the port holds bytes back and then blocks without running the event
    // loop: every byte still reaches the far end, in order, and nothing stays held.
    PtyPair pty;
    auto comm = openOn(pty);
    const QByteArray frames = numberedFrames(600);
    QByteArray got;
    std::atomic<qsizetype> want{frames.size()};
    std::thread reader([&] {
        while (got.size() < want) {
            const QByteArray more = pty.read(3000, 1);
            if (more.isEmpty())
                break;
            got += more;
        }
    });
    const QByteArray written = writeUntilGathered(*comm, frames, 900);
    QVERIFY2(!written.isEmpty(), "the port never held bytes back: the case is not exercised");
    want = written.size();
    reader.join();
    QCOMPARE(got, written);
    QCOMPARE(comm->gatheredChars(), 0);
}

void TestSerialComm::writesDuringAWaitKeepTheirOrder()
{
    // A handler that runs while a write waits for the line may write too (and wait in turn): each
    // write's bytes stay together and in the order of the calls, and both complete.
    PtyPair pty;
    auto comm = openOn(pty);
    const QByteArray outer = numberedFrames(200);
    const QByteArray inner(600, '!');
    QByteArray got;
    std::thread reader([&] { got = pty.read(10000, outer.size() + inner.size()); });
    bool innerWritten = false;
    qsizetype outerBeforeInner = -1;
    qsizetype outerDone = 0;
    QTimer::singleShot(100, comm.get(), [&] {
        outerBeforeInner = outerDone;
        innerWritten = comm->Output(inner);
    });
    for (; outerDone < outer.size(); ++outerDone)
        QVERIFY(comm->Output(outer.mid(outerDone, 1)));
    QVERIFY(innerWritten);
    QVERIFY(outerBeforeInner > 0 && outerBeforeInner < outer.size());
    QTRY_COMPARE(comm->gatheredChars(), 0);
    reader.join();
    QCOMPARE(got, outer.left(outerBeforeInner) + inner + outer.mid(outerBeforeInner));
}

void TestSerialComm::peerLostWhileBytesAreGatheredFailsTheWrites()
{
    // The far end goes away while the port holds bytes back: a write fails within one buffer's
    // worth, the port closes itself once, and every write after that fails at once.
    PtyPair pty;
    auto comm = openOn(pty);
    QSignalSpy lost(comm.get(), &QtSerialComm::portLost);
    // Unread, the bytes wait in the pseudo-terminal, which holds far more than these.
    QVERIFY(!writeUntilGathered(*comm, QByteArray(3000, 'a'), 900).isEmpty());
    pty.closeMaster();
    int more = 0;
    while (more < 5000 && comm->Output("b"))
        ++more;
    QVERIFY2(more <= SerialComm::OutBufferSize, qPrintable(QString::number(more)));
    QVERIFY(!comm->PortOpen());
    QCOMPARE(lost.size(), 1);
    QCOMPARE(comm->gatheredChars(), 0);
    QVERIFY(!comm->Output("c"));
    QCOMPARE(lost.size(), 1);
}

QTEST_GUILESS_MAIN(TestSerialComm)
#include "tst_serialcomm.moc"
