// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows port against drivers that misbehave as real ones do and Wine's serial layer never
// does, played through the table of Win32 calls: every row ends in its designed outcome within a
// bounded time.
#include "maplines.h"
#include "mapsender.h"
#include "receiverprotocol.h"
#include "serialcomm.h"
#include "testmaps.h"
#include "win32commapi.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>

namespace
{

constexpr ULONG_PTR kPending = 0x103; // STATUS_PENDING in an OVERLAPPED's Internal

// What the fake driver does; one per row.
struct Driver {
    int deniedOpens = 0;       // CreateFileW fails with ACCESS_DENIED this many times
    bool refusesState = false; // SetCommState fails with ERROR_GEN_FAILURE
    bool emptyReadsAtOnce = false;
    bool readsTimeOut = false;    // reads end in their timeout, reported as ERROR_TIMEOUT (as Wine does)
    bool writesHang = false;      // WriteFile never completes
    bool cancelHangs = false;     // CancelIoEx completes nothing
    qint64 vanishAfterBytes = -1; // ClearCommError fails once this many bytes were written
    int abortedReads = 0;         // ReadFile fails with OPERATION_ABORTED after a framing error

    std::atomic<int> reads{0};
    std::atomic<qint64> written{0};
    std::atomic<DWORD> lineErrors{0};
    std::mutex lock;
    DCB state{};
};
Driver *driver = nullptr;

void complete(LPOVERLAPPED ov, ULONG_PTR status, DWORD bytes)
{
    ov->Internal = status;
    ov->InternalHigh = bytes;
    ::SetEvent(ov->hEvent);
}

HANDLE WINAPI fakeCreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    if (driver->deniedOpens != 0) {
        if (driver->deniedOpens > 0)
            --driver->deniedOpens;
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // Any handle does: every call on it is played here.
    return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}
BOOL WINAPI fakeSetupComm(HANDLE, DWORD, DWORD)
{
    return TRUE;
}
BOOL WINAPI fakeGetCommState(HANDLE, LPDCB dcb)
{
    std::lock_guard lock(driver->lock);
    *dcb = driver->state;
    return TRUE;
}
BOOL WINAPI fakeSetCommState(HANDLE, LPDCB dcb)
{
    if (driver->refusesState) {
        ::SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    std::lock_guard lock(driver->lock);
    driver->state = *dcb;
    return TRUE;
}
BOOL WINAPI fakeGetCommTimeouts(HANDLE, LPCOMMTIMEOUTS)
{
    return TRUE;
}
BOOL WINAPI fakeSetCommTimeouts(HANDLE, LPCOMMTIMEOUTS)
{
    return TRUE;
}
BOOL WINAPI fakePurgeComm(HANDLE, DWORD)
{
    return TRUE;
}
BOOL WINAPI fakeClearCommError(HANDLE, LPDWORD errors, LPCOMSTAT stat)
{
    if (driver->vanishAfterBytes >= 0 && driver->written >= driver->vanishAfterBytes) {
        ::SetLastError(ERROR_BAD_COMMAND);
        return FALSE;
    }
    if (errors)
        *errors = driver->lineErrors.exchange(0);
    if (stat)
        *stat = COMSTAT{};
    return TRUE;
}
BOOL WINAPI fakeReadFile(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED ov)
{
    ++driver->reads;
    if (driver->abortedReads > 0) {
        --driver->abortedReads;
        driver->lineErrors |= CE_FRAME;
        ::SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    if (driver->emptyReadsAtOnce) {
        complete(ov, 0, 0);
        return TRUE;
    }
    if (driver->readsTimeOut) {
        complete(ov, ERROR_TIMEOUT, 0);
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    ov->Internal = kPending; // nothing arrives
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
}
BOOL WINAPI fakeWriteFile(HANDLE, LPCVOID, DWORD size, LPDWORD, LPOVERLAPPED ov)
{
    if (driver->writesHang) {
        ov->Internal = kPending;
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    driver->written += size;
    complete(ov, 0, size);
    return TRUE;
}
// Internal: 0 done, kPending in flight, otherwise the Win32 error it failed with.
BOOL WINAPI fakeGetOverlappedResult(HANDLE, LPOVERLAPPED ov, LPDWORD bytes, BOOL)
{
    if (ov->Internal == kPending) {
        ::SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    if (ov->Internal != 0) {
        ::SetLastError(DWORD(ov->Internal));
        return FALSE;
    }
    *bytes = DWORD(ov->InternalHigh);
    return TRUE;
}
BOOL WINAPI fakeCancelIoEx(HANDLE, LPOVERLAPPED ov)
{
    if (!driver->cancelHangs && ov && ov->Internal == kPending)
        complete(ov, ERROR_OPERATION_ABORTED, 0);
    return TRUE;
}

Win32CommApi fakeApi()
{
    Win32CommApi api = win32CommSystemApi();
    api.CreateFileW = fakeCreateFileW;
    api.SetupComm = fakeSetupComm;
    api.GetCommState = fakeGetCommState;
    api.SetCommState = fakeSetCommState;
    api.GetCommTimeouts = fakeGetCommTimeouts;
    api.SetCommTimeouts = fakeSetCommTimeouts;
    api.PurgeComm = fakePurgeComm;
    api.ClearCommError = fakeClearCommError;
    api.ReadFile = fakeReadFile;
    api.WriteFile = fakeWriteFile;
    api.GetOverlappedResult = fakeGetOverlappedResult;
    api.CancelIoEx = fakeCancelIoEx;
    return api;
}

} // namespace

class TestWinSerialFaults : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void faults_data();
    void faults();

  private:
    std::unique_ptr<Driver> m_driver;
};

void TestWinSerialFaults::init()
{
    m_driver = std::make_unique<Driver>();
    m_driver->state.DCBlength = sizeof(DCB);
    m_driver->state.ByteSize = 8;
    m_driver->state.StopBits = ONESTOPBIT;
    m_driver->state.Parity = NOPARITY;
    driver = m_driver.get();
    win32CommApi() = fakeApi();
    qputenv("TQM5150_COM1", "COM1");
}

void TestWinSerialFaults::cleanup()
{
    win32CommApi() = win32CommSystemApi();
    // Rows whose requests never complete leave their port's thread state behind on purpose; the
    // driver they call stays alive with it.
    (void)m_driver.release();
}

void TestWinSerialFaults::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("action"); // open, idle (open, then 1 s), send (a map), close
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("kind");     // the port's error kind at the end
    QTest::addColumn<bool>("lost");    // the port closed itself (portLost)
    QTest::addColumn<int>("withinMs"); // the action ends within this
    const int none = int(SerialError::None);
    QTest::newRow("settings refused, the port runs another baud rate: open fails")
        << "refused/9600"
        << "open" << false << int(SerialError::ConfigRefused) << false << 1000;
    QTest::newRow("settings refused, but read back it already runs them: open succeeds")
        << "refused/19200"
        << "open" << true << none << false << 1000;
    QTest::newRow("reads that come back empty at once: bounded wake-ups")
        << "empty reads"
        << "idle" << true << none << false << 1500;
    QTest::newRow("reads that end in their timeout as an error: empty, not a lost port")
        << "timed-out reads"
        << "idle" << true << none << false << 1500;
    QTest::newRow("an aborted read after a framing error is retried, the error counted")
        << "aborted read"
        << "idle" << true << none << false << 1500;
    QTest::newRow("a write that never completes: lost, the transfer fails")
        << "write hangs"
        << "send" << true << int(SerialError::Lost) << true << 4000;
    QTest::newRow("the driver's state unreadable mid-transfer: lost, the transfer fails")
        << "vanishes"
        << "send" << true << int(SerialError::Lost) << true << 2000;
    QTest::newRow("a cancel that never completes: close still returns")
        << "cancel hangs"
        << "close" << true << none << false << 2000;
    QTest::newRow("refused right after a close, then free: opens") << "denied 3"
                                                                   << "open" << true << none << false << 1000;
    QTest::newRow("refused throughout: busy") << "denied"
                                              << "open" << false << int(SerialError::Busy) << false << 1500;
}

void TestWinSerialFaults::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, action);
    QFETCH(bool, opens);
    QFETCH(int, kind);
    QFETCH(bool, lost);
    QFETCH(int, withinMs);

    Driver &d = *m_driver;
    if (fault.startsWith(QLatin1String("refused/"))) {
        d.refusesState = true;
        d.state.BaudRate = fault.section(QLatin1Char('/'), 1).toUInt();
    } else {
        d.state.BaudRate = 9600; // what the previous program left
    }
    d.emptyReadsAtOnce = fault == QLatin1String("empty reads");
    d.readsTimeOut = fault == QLatin1String("timed-out reads");
    d.abortedReads = fault == QLatin1String("aborted read") ? 1 : 0;
    d.writesHang = fault == QLatin1String("write hangs");
    d.vanishAfterBytes = fault == QLatin1String("vanishes") ? 300 : -1;
    d.cancelHangs = fault == QLatin1String("cancel hangs");
    d.deniedOpens = fault == QLatin1String("denied 3") ? 3 : fault == QLatin1String("denied") ? -1 : 0;

    auto comm = makeSerialComm();
    QVERIFY(comm->setSettings(tqm::protocol::lineSettings()));
    QVERIFY(comm->setCommPort(1));
    QSignalSpy portLost(comm.get(), &SerialComm::portLost);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(comm->setPortOpen(true), opens);
    if (fault == QLatin1String("denied"))
        QVERIFY2(clock.elapsed() >= 400, "ACCESS_DENIED is retried for about half a second");
    if (action == QLatin1String("idle")) {
        QTest::qWait(1000);
        QVERIFY(comm->PortOpen());
    } else if (action == QLatin1String("close")) {
        QTest::qWait(100); // a read is in flight
        clock.restart();
        QVERIFY(comm->setPortOpen(false));
    } else if (action == QLatin1String("send")) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("m.map"));
        QVERIFY(tqmtest::writeFile(path, tqmtest::mapOfFrames(4000)));
        std::vector<std::string> lines(tqm::kMapLinesCapacity);
        std::int16_t count = 0;
        QCOMPARE(tqm::readMapFile(tqm::protocol::mapFilePath(path), lines, count), tqm::MapReadStatus::Ok);
        MapSender sender(*comm);
        std::int16_t recLen = 0;
        QVERIFY2(!sender.send(lines, count, recLen), "the transfer must fail, not run on");
        QVERIFY(sender.bytesSent() < 24000);
    }
    const qint64 took = clock.elapsed();
    QVERIFY2(took < withinMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(int(comm->errorKind()), kind);
    QCOMPARE(portLost.size(), lost ? 1 : 0);
    if (lost)
        QVERIFY(!comm->PortOpen());

    if (fault == QLatin1String("empty reads") || fault == QLatin1String("timed-out reads")) {
        // A second at 50 ms apart at least, not thousands.
        QVERIFY2(d.reads >= 5 && d.reads <= 30, qPrintable(QString::number(d.reads)));
    } else if (fault == QLatin1String("aborted read")) {
        QCOMPARE(comm->lineErrorCount(), 1);
        QVERIFY2(d.reads >= 2, "the aborted read was issued again");
    } else if (fault == QLatin1String("refused/9600")) {
        QVERIFY2(comm->errorMessage().contains(QStringLiteral("19200,n,8,1")),
                 qPrintable(comm->errorMessage()));
    }
    if (comm->PortOpen()) {
        clock.restart();
        QVERIFY(comm->setPortOpen(false));
        QVERIFY(clock.elapsed() < 2000);
    }
}

QTEST_GUILESS_MAIN(TestWinSerialFaults)
#include "tst_winserialfaults.moc"
