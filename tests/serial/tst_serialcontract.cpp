// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What every backend of the serial port promises, run against the platform's port as the program
// gets it (makeSerialComm): on Linux over pseudo-terminals, on Windows (under Wine) over a pair of
// joined COM ports.
#include "serial/linesettings.h"
#include "serial/serialcomm.h"
#include "tests/serial/farend.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

std::unique_ptr<SerialComm> openOn(const FarEnd &peer, int port = 1)
{
    peer.bindAs(port);
    auto comm = makeSerialComm();
    comm->setSettings(QStringLiteral("19200,n,8,1"));
    comm->setCommPort(port);
    if (!comm->setPortOpen(true))
        qWarning() << comm->errorString();
    return comm;
}

bool underWine()
{
#ifdef _WIN32
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// A transmitter's one-byte writes: frames of six numbered bytes, so that order shows.
QByteArray numberedFrames(int frames)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i)
        for (int k = 0; k < 6; ++k)
            out.append(char((i * 6 + k) % 251));
    return out;
}

#define REQUIRE_FAR_END(peer)                                                                                \
    if (!(peer).valid())                                                                                     \
    QSKIP("no far end: set TQM_TEST_PORT and TQM_TEST_FAR_PORT to two joined COM ports")

} // namespace

class TestSerialContract : public QObject
{
    Q_OBJECT
  private slots:
    void settingsText_data();
    void settingsText();
    void portNumberOnlyWhileClosed();
    void bytesArriveExactAndInOrder();
    void receivedCharactersRaiseTheEventAndReadOneByOne();
    void inputWaitingBeforeTheOpenIsDiscarded();
    void missingDeviceIsReportedAsMissing();
    void settingsTheLineCannotCarryFailTheOpening();
    void busyDeviceIsReportedAsBusy();
    void closedPortRefusesReadsAndWrites();
    void writesRunAtTheLineRate();
    void closeHandsBufferedBytesToTheDriver();
    void gatheredBytesLeaveWhileTheWriterBlocks();
    void writesDuringAWaitKeepTheirOrder();
};

void TestSerialContract::settingsText_data()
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

void TestSerialContract::settingsText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto parsed = LineSettings::parse(text);
    QCOMPARE(parsed.has_value(), valid);
    auto comm = makeSerialComm();
    const QString before = comm->Settings();
    QCOMPARE(comm->setSettings(text), valid);
    if (!valid) {
        QCOMPARE(comm->Settings(), before);
        return;
    }
    QFETCH(int, baud);
    QFETCH(double, bitsPerChar);
    QCOMPARE(parsed->baud, baud);
    QCOMPARE(parsed->bitsPerChar(), bitsPerChar);
    QCOMPARE(comm->Settings(), text);
}

void TestSerialContract::portNumberOnlyWhileClosed()
{
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto comm = openOn(peer, 2);
    QVERIFY(comm->PortOpen());
    QVERIFY(!comm->setCommPort(3));
    QCOMPARE(comm->CommPort(), 2);
    QVERIFY(comm->setPortOpen(false));
    QVERIFY(!comm->PortOpen());
    QVERIFY(comm->setCommPort(3));
    QVERIFY(!comm->setCommPort(5));
    QVERIFY(!comm->setCommPort(0));
    QCOMPARE(comm->CommPort(), 3);
}

void TestSerialContract::bytesArriveExactAndInOrder()
{
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto comm = openOn(peer);
    QVERIFY(comm->PortOpen());
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    // One byte at a time, then as one text, as the transmitter does.
    for (char c : all)
        QVERIFY(comm->Output(QByteArray(1, c)));
    QVERIFY(comm->Output(all));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += peer.read(10), got.size() >= 512), 5000);
    QCOMPARE(got, all + all);
}

void TestSerialContract::receivedCharactersRaiseTheEventAndReadOneByOne()
{
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto comm = openOn(peer);
    QSignalSpy events(comm.get(), &SerialComm::OnComm);
    QCOMPARE(comm->InBufferCount(), 0);
    QVERIFY(peer.write(QByteArray("ab\0c", 4)));
    QTRY_VERIFY(!events.isEmpty());
    QTRY_COMPARE(comm->InBufferCount(), 4);
    QCOMPARE(comm->Input(), std::optional<char>('a'));
    QCOMPARE(comm->Input(), std::optional<char>('b'));
    QCOMPARE(comm->Input(), std::optional<char>('\0'));
    QCOMPARE(comm->Input(), std::optional<char>('c'));
    QCOMPARE(comm->InBufferCount(), 0);
    QCOMPARE(comm->Input(), std::nullopt);
}

void TestSerialContract::inputWaitingBeforeTheOpenIsDiscarded()
{
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    QVERIFY(peer.write("stale"));
    QTest::qWait(100); // on its way through the joined ports
    auto comm = openOn(peer);
    QVERIFY(comm->PortOpen());
    QVERIFY(peer.write("new"));
    QTRY_COMPARE(comm->InBufferCount(), 3);
    QTest::qWait(50);
    QByteArray got;
    while (auto c = comm->Input())
        got.append(*c);
    QCOMPARE(got, QByteArray("new"));
}

void TestSerialContract::settingsTheLineCannotCarryFailTheOpening()
{
    // One and a half stop bits with eight data bits: no termios has them, and Windows drivers keep
    // two. A port whose driver keeps another line than the one asked for does not open.
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    peer.bindAs(2);
    auto comm = makeSerialComm();
    QVERIFY(comm->setSettings(QStringLiteral("19200,n,8,1.5")));
    QVERIFY(comm->setCommPort(2));
    QVERIFY(!comm->setPortOpen(true));
    QVERIFY(!comm->PortOpen());
    QCOMPARE(comm->errorKind(), SerialError::ConfigRefused);
    const QString message = comm->errorMessage();
    QVERIFY2(message.contains(QStringLiteral("19200,n,8,1.5")), qPrintable(message));
    // The device is free: the line it can carry opens.
    QVERIFY(comm->setSettings(QStringLiteral("19200,n,8,1")));
    QVERIFY2(comm->setPortOpen(true), qPrintable(comm->errorMessage()));
}

void TestSerialContract::missingDeviceIsReportedAsMissing()
{
#ifdef _WIN32
    qputenv("TQM5150_COM4", "COM199");
#else
    qputenv("TQM5150_COM4", "/nonexistent/tty-for-test");
#endif
    auto comm = makeSerialComm();
    comm->setSettings(QStringLiteral("19200,n,8,1"));
    QVERIFY(comm->setCommPort(4));
    QVERIFY(!comm->setPortOpen(true));
    QVERIFY(!comm->PortOpen());
    QCOMPARE(comm->errorKind(), SerialError::Missing);
    QVERIFY(!comm->errorString().isEmpty());
    // The user's sentence names the port once and is Korean throughout.
    const QString message = comm->errorMessage();
    QVERIFY2(message.startsWith(QStringLiteral("포트 COM4 (")), qPrintable(message));
    QVERIFY2(!message.contains(comm->errorString()), qPrintable(message));
    QCOMPARE(comm->CommPort(), 4);
    qunsetenv("TQM5150_COM4");
}

void TestSerialContract::busyDeviceIsReportedAsBusy()
{
    if (underWine())
        QSKIP("Wine does not refuse a second open of a COM port");
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto first = openOn(peer, 1);
    QVERIFY(first->PortOpen());
    auto second = openOn(peer, 1);
    QVERIFY(!second->PortOpen());
    QCOMPARE(second->errorKind(), SerialError::Busy);
    QVERIFY(first->PortOpen());
    // Once released, it can be opened.
    QVERIFY(first->setPortOpen(false));
    QVERIFY2(second->setPortOpen(true), qPrintable(second->errorString()));
}

void TestSerialContract::closedPortRefusesReadsAndWrites()
{
    auto comm = makeSerialComm();
    QVERIFY(!comm->PortOpen());
    QVERIFY(!comm->Output("y"));
    QCOMPARE(comm->errorKind(), SerialError::NotOpen);
    QCOMPARE(comm->Input(), std::nullopt);
    QCOMPARE(comm->InBufferCount(), 0);
    QVERIFY(!comm->setPortOpen(false));
    QCOMPARE(comm->pendingChars(), 0.0);
}

void TestSerialContract::writesRunAtTheLineRate()
{
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto comm = openOn(peer);
    constexpr int frames = 400;
    constexpr int total = frames * 6;
    std::vector<std::chrono::steady_clock::time_point> arrival;
    arrival.reserve(total);
    std::thread reader([&] {
        while (int(arrival.size()) < total) {
            const QByteArray got = peer.read(3000, 1);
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

void TestSerialContract::closeHandsBufferedBytesToTheDriver()
{
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto comm = openOn(peer);
    QVERIFY(comm->Output(QByteArray(300, 'z')));
    QVERIFY(comm->setPortOpen(false));
    QCOMPARE(peer.read(2000, 300), QByteArray(300, 'z'));
}

void TestSerialContract::gatheredBytesLeaveWhileTheWriterBlocks()
{
    // The writer stops while the port holds bytes back and then blocks without running the event
    // loop: every byte still reaches the far end, in order, and nothing stays held.
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto comm = openOn(peer);
    const QByteArray frames = numberedFrames(600);
    QByteArray got;
    std::atomic<qsizetype> want{frames.size()};
    std::thread reader([&] {
        while (got.size() < want) {
            const QByteArray more = peer.read(3000, 1);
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

void TestSerialContract::writesDuringAWaitKeepTheirOrder()
{
    // A handler that runs while a write waits for the line may write too (and wait in turn): each
    // write's bytes stay together and in the order of the calls, and both complete.
    FarEnd peer;
    REQUIRE_FAR_END(peer);
    auto comm = openOn(peer);
    const QByteArray outer = numberedFrames(200);
    const QByteArray inner(600, '!');
    QByteArray got;
    std::thread reader([&] { got = peer.read(10000, outer.size() + inner.size()); });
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

QTEST_GUILESS_MAIN(TestSerialContract)
#include "tst_serialcontract.moc"
