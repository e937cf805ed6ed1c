// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows port against drivers that misbehave as real ones do and Wine's serial layer never
// does, played through the table of Win32 calls: every row ends in its designed outcome within a
// bounded time.
#include "core/maplines.h"
#include "upgrade/mapsender.h"
#include "upgrade/receiverprotocol.h"
#include "serial/serialcomm.h"
#include "tests/common/testmaps.h"
#include "serial/win32commapi.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{

constexpr ULONG_PTR kPending = 0x103; // STATUS_PENDING in an OVERLAPPED's Internal

// What the fake driver does; one per row. Internal of a completed request holds the Win32 error it
// failed with (ERROR_OPERATION_ABORTED stands for STATUS_CANCELLED), 0 for success.
struct Driver {
    int deniedOpens = 0;          // CreateFileW fails with ACCESS_DENIED this many times (-1: always)
    DWORD getStateFails = 0;      // GetCommState fails with this error
    bool refusesState = false;    // SetCommState fails with ERROR_GEN_FAILURE
    bool keepsBaud = false;       // SetCommState says yes but keeps the old baud rate
    bool refusesTimeouts = false; // SetCommTimeouts fails with ERROR_GEN_FAILURE...
    bool storesTimeouts = false;  // ...having stored them all the same
    bool refusesPurge = false;    // PurgeComm fails with ERROR_INVALID_FUNCTION
    DWORD clearErrorFails = 0;    // ClearCommError always fails with this error
    bool emptyReadsAtOnce = false;
    bool readsTimeOut = false;    // reads end in their timeout, reported as ERROR_TIMEOUT (as Wine does)
    bool writesHang = false;      // WriteFile never completes
    bool cancelHangs = false;     // CancelIoEx completes nothing
    qint64 vanishAfterBytes = -1; // ClearCommError fails (removal) once this many bytes were written
    int abortedReads = 0;         // ReadFile fails with OPERATION_ABORTED after a framing error
    qint64 cancelWriteAfter = -1; // the first longer write is cancelled after this many bytes
    qint64 readAbortAfter = -1;   // the next read that receives is aborted after this many characters
    bool queueStuck = false;      // writes complete, but the driver's queue never falls

    std::atomic<int> reads{0};
    std::atomic<qint64> written{0};
    std::atomic<DWORD> lineErrors{0};
    std::mutex lock;
    DCB state{};
    COMMTIMEOUTS timeouts{};
    QByteArray input; // characters in the driver's receive queue
    QByteArray wire;  // every byte the driver sent, in order
    LPOVERLAPPED pendingRead = nullptr;
    char *pendingBuffer = nullptr;
    DWORD pendingSize = 0;

    // Under the lock: hands waiting input to a read, or leaves the read pending.
    bool fill(LPOVERLAPPED ov, char *buffer, DWORD size)
    {
        if (input.isEmpty())
            return false;
        DWORD n = std::min<DWORD>(size, DWORD(input.size()));
        ULONG_PTR status = 0;
        if (readAbortAfter >= 0 && n > readAbortAfter) {
            n = DWORD(readAbortAfter);
            readAbortAfter = -1;
            lineErrors |= CE_FRAME;
            status = ERROR_OPERATION_ABORTED;
        }
        std::memcpy(buffer, input.constData(), n);
        input.remove(0, n);
        ov->Internal = status;
        ov->InternalHigh = n;
        ::SetEvent(ov->hEvent);
        return true;
    }
    // Characters arrive on the line.
    void arrive(const QByteArray &bytes)
    {
        std::lock_guard hold(lock);
        input += bytes;
        if (pendingRead && fill(pendingRead, pendingBuffer, pendingSize))
            pendingRead = nullptr;
    }
    QByteArray sent()
    {
        std::lock_guard hold(lock);
        return wire;
    }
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
    if (driver->getStateFails) {
        ::SetLastError(driver->getStateFails);
        return FALSE;
    }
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
    const DWORD baud = driver->state.BaudRate;
    driver->state = *dcb;
    if (driver->keepsBaud)
        driver->state.BaudRate = baud;
    return TRUE;
}
BOOL WINAPI fakeGetCommTimeouts(HANDLE, LPCOMMTIMEOUTS timeouts)
{
    std::lock_guard lock(driver->lock);
    *timeouts = driver->timeouts;
    return TRUE;
}
BOOL WINAPI fakeSetCommTimeouts(HANDLE, LPCOMMTIMEOUTS timeouts)
{
    std::lock_guard lock(driver->lock);
    if (!driver->refusesTimeouts || driver->storesTimeouts)
        driver->timeouts = *timeouts;
    if (driver->refusesTimeouts) {
        ::SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}
BOOL WINAPI fakePurgeComm(HANDLE, DWORD flags)
{
    if (driver->refusesPurge) {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    std::lock_guard lock(driver->lock);
    if (flags & PURGE_RXCLEAR)
        driver->input.clear();
    return TRUE;
}
BOOL WINAPI fakeClearCommError(HANDLE, LPDWORD errors, LPCOMSTAT stat)
{
    if (driver->clearErrorFails) {
        ::SetLastError(driver->clearErrorFails);
        return FALSE;
    }
    if (driver->vanishAfterBytes >= 0 && driver->written >= driver->vanishAfterBytes) {
        ::SetLastError(ERROR_BAD_COMMAND);
        return FALSE;
    }
    if (errors)
        *errors = driver->lineErrors.exchange(0);
    if (stat) {
        std::lock_guard lock(driver->lock);
        *stat = COMSTAT{};
        stat->cbInQue = DWORD(driver->input.size());
        if (driver->queueStuck)
            stat->cbOutQue = DWORD(driver->written);
    }
    return TRUE;
}
BOOL WINAPI fakeReadFile(HANDLE, LPVOID buffer, DWORD size, LPDWORD, LPOVERLAPPED ov)
{
    ++driver->reads;
    if (driver->abortedReads > 0) {
        --driver->abortedReads;
        driver->lineErrors |= CE_FRAME;
        ::SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    std::lock_guard lock(driver->lock);
    if (driver->fill(ov, static_cast<char *>(buffer), size)) {
        ::SetLastError(ERROR_IO_PENDING);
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
    ov->Internal = kPending; // nothing arrives yet
    driver->pendingRead = ov;
    driver->pendingBuffer = static_cast<char *>(buffer);
    driver->pendingSize = size;
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
}
BOOL WINAPI fakeWriteFile(HANDLE, LPCVOID data, DWORD size, LPDWORD, LPOVERLAPPED ov)
{
    if (driver->writesHang) {
        ov->Internal = kPending;
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    std::lock_guard lock(driver->lock);
    DWORD n = size;
    ULONG_PTR status = 0;
    if (driver->cancelWriteAfter >= 0 && size > driver->cancelWriteAfter) {
        // Part of it went out, then the request was cancelled.
        n = DWORD(driver->cancelWriteAfter);
        status = ERROR_OPERATION_ABORTED;
        driver->cancelWriteAfter = -1;
    }
    driver->wire.append(static_cast<const char *>(data), n);
    driver->written += n;
    complete(ov, status, n);
    ::SetLastError(ERROR_IO_PENDING);
    return FALSE;
}
// Internal: 0 done, kPending in flight, otherwise the Win32 error it failed with. The count is
// reported in both cases, as the system does.
BOOL WINAPI fakeGetOverlappedResult(HANDLE, LPOVERLAPPED ov, LPDWORD bytes, BOOL)
{
    if (ov->Internal == kPending) {
        ::SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    *bytes = DWORD(ov->InternalHigh);
    if (ov->Internal != 0) {
        ::SetLastError(DWORD(ov->Internal));
        return FALSE;
    }
    return TRUE;
}
BOOL WINAPI fakeCancelIoEx(HANDLE, LPOVERLAPPED ov)
{
    if (driver->cancelHangs)
        return TRUE;
    std::lock_guard lock(driver->lock);
    if (ov && ov->Internal == kPending) {
        if (ov == driver->pendingRead)
            driver->pendingRead = nullptr;
        complete(ov, ERROR_OPERATION_ABORTED, 0);
    }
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

// Sends a map of `frames` data bytes through the port; the result of MapSender::send.
bool sendMap(SerialComm &comm, int frames, qint64 *bytesSent = nullptr)
{
    const QByteArray map = tqmtest::mapOfFrames(frames);
    std::vector<std::string> lines;
    if (tqm::splitMapLines(std::string_view(map.constData(), std::size_t(map.size())), lines) !=
        tqm::MapReadStatus::Ok)
        return false;
    MapSender sender(comm);
    std::int16_t recLen = 0;
    const bool ok = sender.send(lines, std::int16_t(lines.size()), recLen);
    if (bytesSent)
        *bytesSent = sender.bytesSent();
    return ok;
}

// Waits up to `ms` for the fake driver to have sent `count` bytes, then a little for any more.
QByteArray sentAfter(Driver &d, qsizetype count, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (d.sent().size() < count && clock.elapsed() < ms)
        QTest::qWait(20);
    QTest::qWait(100);
    return d.sent();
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
    // open; idle (open, then 1 s); send (a map, which must fail); send ok (a map, which must go
    // through, every byte once); write 512; receive; close; reopen (close, then open again)
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("kind");     // the port's error kind at the end
    QTest::addColumn<bool>("lost");    // the port closed itself (portLost)
    QTest::addColumn<int>("withinMs"); // the action ends within this
    QTest::addColumn<QString>("says"); // part of the port's Korean message at the end
    const int none = int(SerialError::None);
    const int refused = int(SerialError::ConfigRefused);
    const auto row = [](const char *name, const char *fault, const char *action, bool opens, int kind,
                        bool lost, int withinMs, const QString &says = {}) {
        QTest::newRow(name) << QString::fromLatin1(fault) << QString::fromLatin1(action) << opens << kind
                            << lost << withinMs << says;
    };
    // Settings: a refusal is fine only when the port already runs the line in every respect that
    // matters; what a driver that said yes keeps is read back.
    row("settings refused, the port runs another baud rate: open fails", "refused/9600", "open", false,
        refused, false, 2500, QStringLiteral("19200,n,8,1"));
    row("settings refused, the port already runs them: opens", "refused/19200", "open", true, none, false,
        2500);
    row("settings refused, the port keeps CTS flow control: open fails", "refused/19200/cts", "open", false,
        refused, false, 2500, QStringLiteral("RTS/CTS 흐름 제어"));
    row("settings refused, the port keeps XON/XOFF: open fails", "refused/19200/xonxoff", "open", false,
        refused, false, 2500, QStringLiteral("XON/XOFF 흐름 제어"));
    row("settings refused, the port keeps abort-on-error: open fails", "refused/19200/abort", "open", false,
        refused, false, 2500, QStringLiteral("오류 시 중단"));
    row("settings accepted but the baud rate kept: open fails", "keeps baud", "open", false, refused, false,
        2500, QStringLiteral("9600,n,8,1"));
    row("the state stored is the line asked for, without flow control", "stored state", "open", true, none,
        false, 2500);
    row("the state unreadable, not a serial device: not serial", "getstate/1", "open", false,
        int(SerialError::NotSerial), false, 2500);
    row("the state unreadable otherwise: settings refused", "getstate/31", "open", false, refused, false,
        2500);
    row("timeouts refused and not stored: open fails", "timeouts refused", "open", false, refused, false,
        2500);
    row("timeouts refused but stored all the same: opens", "timeouts stored", "open", true, none, false,
        2500);
    row("purge refused: opens, what waited before the open is dropped", "purge refused", "receive", true,
        none, false, 4000);
    // Reads.
    row("reads that come back empty at once: bounded wake-ups", "empty reads", "idle", true, none, false,
        3000);
    row("reads that end in their timeout as an error: empty, not a lost port", "timed-out reads", "idle",
        true, none, false, 3000);
    row("an aborted read after a framing error is retried, the error counted", "aborted read", "idle", true,
        none, false, 3000);
    row("a read aborted after 3 characters keeps them, and the rest follow", "read aborted after 3",
        "receive", true, none, false, 4000);
    // Writes.
    row("a write cancelled after 100 of 512 bytes: the rest goes once", "write cancelled", "write 512", true,
        none, false, 4000);
    row("a write cancelled mid-map: the map's bytes go out exactly once", "write cancelled", "send ok", true,
        none, false, 8000);
    // A line that stops taking bytes: stalled within the stall deadline and a margin, as a lost
    // line for the transfer, with its own sentence; an abort (Ctrl+C) ends the wait at once.
    const QString stalledSays = QStringLiteral("데이터를 받지 않습니다");
    const int stallBound = SerialComm::StallTimeoutMs + 3000;
    row("a write that never completes: stalled, the transfer fails", "write hangs", "send", true,
        int(SerialError::Stalled), true, stallBound, stalledSays);
    row("writes complete but the driver's queue never falls: stalled, the transfer fails", "queue stuck",
        "send", true, int(SerialError::Stalled), true, stallBound, stalledSays);
    row("an abort during the stall ends the transfer within 1 s", "queue stuck", "abort", true,
        int(SerialError::Aborted), false, 4000);
    // The driver's state.
    row("the driver's state unreadable mid-transfer: lost, the transfer fails", "vanishes", "send", true,
        int(SerialError::Lost), true, 2000);
    row("error state unreadable (invalid parameter) while reads and writes work: the port stays",
        "clearcommerror/87", "send ok", true, none, false, 8000);
    // Closing and opening.
    row("a cancel that never completes: close still returns", "cancel hangs", "close", true, none, false,
        2000);
    row("refused after a close that gave up on a stuck request: says so, not busy", "cancel hangs", "reopen",
        false, int(SerialError::Stuck), false, 2500, QStringLiteral("풀리지 않았습니다"));
    row("refused right after a close, then free: opens", "denied 3", "open", true, none, false, 2500);
    row("refused throughout: busy", "denied", "open", false, int(SerialError::Busy), false, 2500,
        QStringLiteral("다른 프로그램이 쓰고 있습니다"));
}

void TestWinSerialFaults::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, action);
    QFETCH(bool, opens);
    QFETCH(int, kind);
    QFETCH(bool, lost);
    QFETCH(int, withinMs);
    QFETCH(QString, says);

    Driver &d = *m_driver;
    d.state.BaudRate = 9600; // what the previous program left
    if (fault.startsWith(QLatin1String("refused/"))) {
        d.refusesState = true;
        d.state.BaudRate = fault.section(QLatin1Char('/'), 1, 1).toUInt();
        const QString kept = fault.section(QLatin1Char('/'), 2);
        d.state.fOutxCtsFlow = kept == QLatin1String("cts");
        d.state.fOutX = d.state.fInX = kept == QLatin1String("xonxoff");
        d.state.fAbortOnError = kept == QLatin1String("abort");
    }
    if (fault.startsWith(QLatin1String("getstate/")))
        d.getStateFails = fault.section(QLatin1Char('/'), 1).toUInt();
    if (fault.startsWith(QLatin1String("clearcommerror/")))
        d.clearErrorFails = fault.section(QLatin1Char('/'), 1).toUInt();
    d.keepsBaud = fault == QLatin1String("keeps baud");
    d.refusesTimeouts = fault.startsWith(QLatin1String("timeouts"));
    d.storesTimeouts = fault == QLatin1String("timeouts stored");
    d.refusesPurge = fault == QLatin1String("purge refused");
    if (d.refusesPurge)
        d.input = "stale"; // left from before the open
    d.emptyReadsAtOnce = fault == QLatin1String("empty reads");
    d.readsTimeOut = fault == QLatin1String("timed-out reads");
    d.abortedReads = fault == QLatin1String("aborted read") ? 1 : 0;
    d.readAbortAfter = fault == QLatin1String("read aborted after 3") ? 3 : -1;
    d.cancelWriteAfter = fault == QLatin1String("write cancelled") ? 100 : -1;
    d.writesHang = fault == QLatin1String("write hangs");
    d.queueStuck = fault == QLatin1String("queue stuck");
    d.vanishAfterBytes = fault == QLatin1String("vanishes") ? 300 : -1;
    d.cancelHangs = fault == QLatin1String("cancel hangs");
    d.deniedOpens = fault == QLatin1String("denied 3") ? 3 : fault == QLatin1String("denied") ? -1 : 0;

    auto comm = makeSerialComm();
    QVERIFY(comm->setSettings(tqm::protocol::lineSettings()));
    QVERIFY(comm->setCommPort(1));
    QSignalSpy portLost(comm.get(), &SerialComm::portLost);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(comm->setPortOpen(true), action == QLatin1String("reopen") || opens);
    if (fault == QLatin1String("denied"))
        QVERIFY2(clock.elapsed() >= 400, "ACCESS_DENIED is retried for about half a second");
    if (action == QLatin1String("idle")) {
        QTest::qWait(1000);
        QVERIFY(comm->PortOpen());
    } else if (action == QLatin1String("close") || action == QLatin1String("reopen")) {
        QTest::qWait(100); // a read is in flight
        clock.restart();
        QVERIFY(comm->setPortOpen(false));
        if (action == QLatin1String("reopen")) {
            d.deniedOpens = -1; // the driver still holds the port for the request it never ended
            QVERIFY(!comm->setPortOpen(true));
        }
    } else if (action == QLatin1String("send")) {
        qint64 bytes = 0;
        QVERIFY2(!sendMap(*comm, 4000, &bytes), "the transfer must fail, not run on");
        QVERIFY(bytes < 24000);
    } else if (action == QLatin1String("abort")) {
        // Ctrl+C from another thread, 1.5 s into the stall (the sender's interrupt watch does that).
        QElapsedTimer sinceAbort;
        std::atomic<bool> aborted{false};
        std::thread interrupt([&] {
            QThread::msleep(1500);
            sinceAbort.start();
            aborted = true;
            comm->abort();
        });
        QVERIFY(!sendMap(*comm, 4000));
        const qint64 afterAbort = aborted ? sinceAbort.elapsed() : -1;
        interrupt.join();
        QVERIFY2(afterAbort >= 0 && afterAbort < 1000, qPrintable(QString::number(afterAbort)));
        QVERIFY(!comm->PortOpen());
    } else if (action == QLatin1String("send ok")) {
        qint64 bytes = 0;
        QVERIFY2(sendMap(*comm, 400, &bytes), qPrintable(comm->errorMessage()));
        const QByteArray sent = sentAfter(d, bytes);
        if (fault == QLatin1String("write cancelled"))
            QVERIFY2(d.cancelWriteAfter < 0, "no write was long enough to be cancelled part-way");
        // The same map through a driver without the fault: the bytes that must go out, each once.
        Driver clean;
        clean.state = d.state;
        driver = &clean;
        auto reference = makeSerialComm();
        QVERIFY(reference->setSettings(tqm::protocol::lineSettings()));
        QVERIFY(reference->setPortOpen(true));
        qint64 referenceBytes = 0;
        QVERIFY(sendMap(*reference, 400, &referenceBytes));
        const QByteArray expected = sentAfter(clean, referenceBytes);
        reference.reset();
        driver = &d;
        QCOMPARE(qint64(expected.size()), bytes);
        QCOMPARE(sent.size(), expected.size());
        QVERIFY2(sent == expected, "the bytes on the wire differ from the map's");
        QVERIFY(comm->PortOpen());
    } else if (action == QLatin1String("write 512")) {
        QByteArray bytes;
        for (int i = 0; i < SerialComm::OutBufferSize; ++i)
            bytes.append(char('A' + i % 26));
        QVERIFY(comm->Output(bytes));
        const QByteArray sent = sentAfter(d, bytes.size());
        QVERIFY(d.cancelWriteAfter < 0);
        QCOMPARE(sent.size(), bytes.size());
        QCOMPARE(sent, bytes);
    } else if (action == QLatin1String("receive")) {
        QTest::qWait(300);
        QCOMPARE(comm->InBufferCount(), 0); // nothing from before the open
        d.arrive("abcdef");
        QTRY_COMPARE_WITH_TIMEOUT(comm->InBufferCount(), 6, 1500);
        QByteArray got;
        while (const auto c = comm->Input())
            got.append(*c);
        QCOMPARE(got, QByteArray("abcdef"));
    }
    const qint64 took = clock.elapsed();
    QVERIFY2(took < withinMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QCOMPARE(int(comm->errorKind()), kind);
    QCOMPARE(portLost.size(), lost ? 1 : 0);
    if (lost)
        QVERIFY(!comm->PortOpen());
    if (!says.isEmpty())
        QVERIFY2(comm->errorMessage().contains(says), qPrintable(comm->errorMessage()));

    if (fault == QLatin1String("empty reads") || fault == QLatin1String("timed-out reads")) {
        // A second at 50 ms apart at least, not thousands.
        QVERIFY2(d.reads >= 5 && d.reads <= 30, qPrintable(QString::number(d.reads)));
    } else if (fault == QLatin1String("aborted read") || fault == QLatin1String("read aborted after 3")) {
        QCOMPARE(comm->lineErrorCount(), 1);
        QVERIFY2(d.reads >= 2, "the aborted read was issued again");
    } else if (fault == QLatin1String("stored state")) {
        std::lock_guard lock(d.lock);
        const DCB &s = d.state;
        QCOMPARE(s.BaudRate, DWORD(19200));
        QCOMPARE(int(s.ByteSize), 8);
        QCOMPARE(int(s.Parity), NOPARITY);
        QCOMPARE(int(s.StopBits), ONESTOPBIT);
        QVERIFY(s.fBinary);
        QVERIFY(!s.fOutxCtsFlow && !s.fOutxDsrFlow && !s.fDsrSensitivity);
        QVERIFY(!s.fOutX && !s.fInX);
        QVERIFY(!s.fAbortOnError);
        QCOMPARE(s.fDtrControl, DWORD(DTR_CONTROL_ENABLE));
        QCOMPARE(s.fRtsControl, DWORD(RTS_CONTROL_ENABLE));
        QVERIFY(s.XonChar != s.XoffChar);
        QVERIFY(d.timeouts.ReadTotalTimeoutConstant > 0 && d.timeouts.WriteTotalTimeoutConstant > 0);
    }
    if (fault == QLatin1String("cancel hangs")) {
        // A later opening that succeeds clears the mark, for the rows after this one.
        d.cancelHangs = false;
        d.deniedOpens = 0;
        QVERIFY(comm->setPortOpen(true));
    }
    if (comm->PortOpen()) {
        clock.restart();
        QVERIFY(comm->setPortOpen(false));
        QVERIFY(clock.elapsed() < 2000);
    }
}

QTEST_GUILESS_MAIN(TestWinSerialFaults)
#include "tst_winserialfaults.moc"
