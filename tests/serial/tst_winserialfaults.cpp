// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows port against drivers that misbehave as real ones do and Wine's serial layer never
// does, played through the table of Win32 calls: every row ends in its designed outcome within a
// bounded time.
#include "core/maplines.h"
#include "desk/interruptwatch.h"
#include "desk/portworker.h"
#include "serial/portmap.h"
#include "serial/serialcomm.h"
#include "serial/win32commapi.h"
#include "station/deskport.h"
#include "tests/common/testmaps.h"
#include "upgrade/mapsender.h"
#include "upgrade/receiverprotocol.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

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
    int openBlocksMs = 0;         // the first CreateFileW stays inside the driver this long (the
                                  // port held for it: other openings are refused meanwhile)
    qint64 timeoutAfter = -1;     // the first longer write sends this many, then ends in its timeout
    ULONG_PTR timeoutStatus = 0;  // ... reported so (0: success, as Windows does; or ERROR_TIMEOUT)
    int slowWritesMs = 0;         // WriteFile takes this long to hand a write over
    std::atomic<bool> abortReturned{false};
    std::atomic<int> writesAfterAbort{0}; // WriteFile calls that began after abort() returned
    std::atomic<int> writeCalls{0};
    std::atomic<bool> opening{false}; // a CreateFileW is inside the driver
    int refusedReopens = 0;           // once opened, the next openings are refused this many times
    // A receiver on the line: it speaks 20 characters at each opening, answers "y" with 15, and once
    // `answerAfter` bytes of an opening went out (the map's, after "y"), the 42 that make 77.
    bool receiver = false;
    qint64 answerAfter = 0;
    std::atomic<int> createCalls{0};
    std::atomic<qint64> sinceOpen{0}; // bytes written since the last opening
    bool speakPending = false;
    bool answered = false;
    QStringList opened;        // the paths opened, in order (under the lock)
    QList<HANDLE> openHandles; // made by an opening and not closed yet (under the lock)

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

HANDLE WINAPI fakeCreateFileW(LPCWSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    Driver *d = driver; // an opening that outlives its row keeps its own driver
    ++d->createCalls;
    if (d->opening || d->deniedOpens != 0) {
        if (d->deniedOpens > 0 && !d->opening)
            --d->deniedOpens;
        ::SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (d->openBlocksMs > 0) {
        d->opening = true;
        ::Sleep(DWORD(std::exchange(d->openBlocksMs, 0)));
        d->opening = false;
    }
    // Any handle does: every call on it is played here.
    const HANDLE handle = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::lock_guard lock(d->lock);
    d->opened << QString::fromWCharArray(path);
    d->openHandles << handle;
    d->sinceOpen = 0;
    d->speakPending = d->receiver;
    d->answered = false;
    d->deniedOpens = std::exchange(d->refusedReopens, 0);
    return handle;
}
BOOL WINAPI fakeCloseHandle(HANDLE handle)
{
    {
        std::lock_guard lock(driver->lock);
        driver->openHandles.removeOne(handle);
    }
    return ::CloseHandle(handle);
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
    ::ResetEvent(ov->hEvent); // as the system does when a request begins
    ++driver->reads;
    if (driver->abortedReads > 0) {
        --driver->abortedReads;
        driver->lineErrors |= CE_FRAME;
        ::SetLastError(ERROR_OPERATION_ABORTED);
        return FALSE;
    }
    std::lock_guard lock(driver->lock);
    if (std::exchange(driver->speakPending, false))
        driver->input += "TQM5150 boot V2.10\r\n"; // switched on once the port is open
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
    ::ResetEvent(ov->hEvent); // as the system does when a request begins
    if (driver->abortReturned)
        ++driver->writesAfterAbort;
    ++driver->writeCalls;
    if (driver->slowWritesMs > 0)
        ::Sleep(DWORD(driver->slowWritesMs));
    if (driver->writesHang) {
        ov->Internal = kPending;
        ::SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    std::unique_lock lock(driver->lock);
    DWORD n = size;
    ULONG_PTR status = 0;
    DWORD reported = size;
    if (driver->cancelWriteAfter >= 0 && size > driver->cancelWriteAfter) {
        // Part of it went out, then the request was cancelled.
        n = reported = DWORD(driver->cancelWriteAfter);
        status = ERROR_OPERATION_ABORTED;
        driver->cancelWriteAfter = -1;
    } else if (driver->timeoutAfter >= 0 && size > driver->timeoutAfter) {
        // Part of it went out, then the write ran into its timeout, and the driver counts none.
        n = DWORD(driver->timeoutAfter);
        reported = 0;
        status = driver->timeoutStatus;
        driver->timeoutAfter = -1;
    }
    driver->wire.append(static_cast<const char *>(data), n);
    driver->written += n;
    const bool startByte =
        driver->receiver && driver->sinceOpen == 0 && n > 0 && static_cast<const char *>(data)[0] == 'y';
    driver->sinceOpen += n;
    const bool answer = driver->receiver && !driver->answered && driver->answerAfter > 0 &&
                        driver->sinceOpen >= driver->answerAfter;
    driver->answered = driver->answered || answer;
    complete(ov, status, reported);
    lock.unlock();
    if (startByte)
        driver->arrive("download mode\r\n");
    if (answer)
        driver->arrive(QByteArray(40, ' ') + "\r\n");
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
    api.CloseHandle = fakeCloseHandle;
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

// The bytes a map of `frames` puts on the wire through a driver without faults (the one the row
// uses is restored afterwards); empty if that failed.
QByteArray cleanWire(const DCB &state, int frames)
{
    Driver *const row = driver;
    Driver clean;
    clean.state = state;
    driver = &clean;
    QByteArray wire;
    {
        auto reference = makeSerialComm();
        qint64 bytes = 0;
        if (reference->setSettings(tqm::protocol::lineSettings()) && reference->setPortOpen(true) &&
            sendMap(*reference, frames, &bytes))
            wire = sentAfter(clean, bytes);
        if (wire.size() != bytes)
            wire.clear();
    }
    driver = row;
    return wire;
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
    // The desk's sessions over the Windows port.
    void stopWhileThePortOpens_data();
    void stopWhileThePortOpens();
    // The station's ports over the Windows port.
    void stationStopWhileThePortOpensAgain_data();
    void stationStopWhileThePortOpensAgain();
    void tickedPortIsOpenedAsItself_data();
    void tickedPortIsOpenedAsItself();
    void closingTheConsoleWindowRecordsTheInterruption();
    void secondCtrlCEndsTheProgram();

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
    // An opening waits for the port's thread without running the caller's events, and abort()
    // from another thread ends it at once; a port that opens after the abort was taken in works.
    row("abort 200 ms into an opening the driver refuses for a while: aborted at once", "denied 10",
        "abort opening", false, none, false, 2000);
    // An opening given up after 10 s leaves its request inside the driver, which may hold the port
    // for it: the next opening's refusal says so, not "another program".
    row("an opening that takes 11 s, then another: the first times out, the second is stuck", "opens in 11 s",
        "open twice", false, int(SerialError::Stuck), false, 12000, QStringLiteral("풀리지 않았습니다"));
    // A write that ran into its timeout with nothing sent by the driver's count, though 100 bytes
    // went out: not issued again (they would go twice), the transfer ends as stalled.
    row("a write timed out with 0 bytes counted, 100 sent (Windows' form): stalled, none twice",
        "timeout 0/success", "send", true, int(SerialError::Stalled), true, 3000, stalledSays);
    row("a write timed out with 0 bytes counted, 100 sent (Wine's form): stalled, none twice",
        "timeout 0/error", "send", true, int(SerialError::Stalled), true, 3000, stalledSays);
    // Ctrl+C mid-transfer while the driver takes its time with each write: nothing more goes to
    // the driver once abort() has returned, whatever the port had gathered or handed on.
    row("abort mid-transfer: no write begins after abort() returned", "slow writes", "abort mid-send", true,
        int(SerialError::Aborted), false, 8000);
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
    d.deniedOpens = fault == QLatin1String("denied 3")    ? 3
                    : fault == QLatin1String("denied 10") ? 10
                    : fault == QLatin1String("denied")    ? -1
                                                          : 0;
    d.openBlocksMs = fault == QLatin1String("opens in 11 s") ? 11000 : 0;
    if (fault.startsWith(QLatin1String("timeout 0/"))) {
        d.timeoutAfter = 100;
        d.timeoutStatus = fault.endsWith(QLatin1String("error")) ? ERROR_TIMEOUT : 0;
    }
    d.slowWritesMs = fault == QLatin1String("slow writes") ? 30 : 0;

    auto comm = makeSerialComm();
    QVERIFY(comm->setSettings(tqm::protocol::lineSettings()));
    QVERIFY(comm->setCommPort(1));
    QSignalSpy portLost(comm.get(), &SerialComm::portLost);

    QElapsedTimer clock;
    clock.start();
    qint64 excludedMs = 0;
    if (action == QLatin1String("abort opening")) {
        // An event of the caller's thread, due at once: it must not run inside the opening.
        bool ranDuringOpen = false, opening = true;
        QTimer::singleShot(0, comm.get(), [&] { ranDuringOpen = opening; });
        std::thread stop([&] {
            QThread::msleep(200);
            comm->abort();
        });
        const bool opened = comm->setPortOpen(true);
        opening = false;
        stop.join();
        QVERIFY(!opened);
        QVERIFY2(!ranDuringOpen, "the caller's events ran inside the opening");
        QVERIFY2(clock.elapsed() < 500, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QCOMPARE(comm->errorKind(), SerialError::Aborted);
        QVERIFY(!comm->PortOpen());
        // Until the port's thread has taken the abort in, an opening fails as aborted too; after
        // that one opens, the driver's refusal over.
        QVERIFY(!comm->setPortOpen(true));
        QTest::qWait(600);
        d.deniedOpens = 0;
        QVERIFY2(comm->setPortOpen(true), qPrintable(comm->errorMessage()));
    } else {
        QCOMPARE(comm->setPortOpen(true), action == QLatin1String("reopen") || opens);
    }
    if (fault == QLatin1String("denied"))
        QVERIFY2(clock.elapsed() >= 400, "ACCESS_DENIED is retried for about half a second");
    if (action == QLatin1String("open twice")) {
        QCOMPARE(comm->errorKind(), SerialError::OpenTimeout);
        QVERIFY2(clock.elapsed() >= 9500, qPrintable(QStringLiteral("%1 ms").arg(clock.elapsed())));
        QVERIFY(!comm->setPortOpen(true));
    } else if (action == QLatin1String("idle")) {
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
        if (fault.startsWith(QLatin1String("timeout 0/"))) {
            // What went out is the start of the map's bytes, each once (the clean run's line time
            // is not the row's).
            const QByteArray sent = d.sent();
            QElapsedTimer reference;
            reference.start();
            const QByteArray expected = cleanWire(d.state, 4000);
            excludedMs += reference.elapsed();
            QVERIFY(!expected.isEmpty());
            QVERIFY2(sent.size() >= 100, qPrintable(QString::number(sent.size())));
            QVERIFY2(expected.startsWith(sent), "bytes went out twice");
        }
    } else if (action == QLatin1String("abort mid-send")) {
        std::thread interrupt([&] {
            QElapsedTimer waited;
            waited.start();
            while (d.writeCalls < 3 && waited.elapsed() < 5000)
                QThread::msleep(5);
            comm->abort();
            d.abortReturned = true;
        });
        const bool sent = sendMap(*comm, 4000);
        interrupt.join();
        QVERIFY(!sent);
        QTest::qWait(300); // anything the port's thread still had would be handed over by now
        QCOMPARE(d.writesAfterAbort.load(), 0);
        QVERIFY(!comm->PortOpen());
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
        const QByteArray expected = cleanWire(d.state, 400);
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
    const qint64 took = clock.elapsed() - excludedMs;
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
        // Reads end a short gap after their first character and wait as long as none comes; writes
        // give up after the stall deadline.
        QVERIFY(d.timeouts.ReadIntervalTimeout > 0 && d.timeouts.ReadIntervalTimeout < 50);
        QCOMPARE(d.timeouts.ReadTotalTimeoutConstant, DWORD(0));
        QCOMPARE(d.timeouts.ReadTotalTimeoutMultiplier, DWORD(0));
        QVERIFY(d.timeouts.WriteTotalTimeoutConstant >= DWORD(SerialComm::StallTimeoutMs));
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

namespace
{

// A job for the port, with a map of `frames` frames in `dir`; the fake driver plays its receiver.
tqm::desk::PortJob deskJob(Driver &d, const QString &port, const QTemporaryDir &dir, int frames, int repeat)
{
    const QString path = dir.filePath(QStringLiteral("desk.map"));
    tqmtest::writeFile(path, tqmtest::mapOfFrames(frames));
    tqm::desk::PortJob job;
    // The device itself, as the station opens a ticked port (a number would be looked up in the
    // machine's port list from the session's thread).
    job.port = tqm::desk::listedPortChoice(port);
    job.map = tqm::desk::LoadedMap::load(path);
    job.settings.startDelayMs = 300;
    job.settings.repeat = repeat;
    job.settings.quietMs = 500;
    job.settings.program = QStringLiteral("tst_winserialfaults");
    job.settings.historyPath = dir.filePath(QStringLiteral("history.jsonl"));
    d.receiver = true;
    d.answerAfter = 1 + job.map->totals.bytes;
    return job;
}

} // namespace

void TestWinSerialFaults::stopWhileThePortOpens_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("the first opening, refused for half a second") << false;
    QTest::newRow("the opening between units, refused for half a second") << true;
}

void TestWinSerialFaults::stopWhileThePortOpens()
{
    // Stop 200 ms into an opening the driver refuses for half a second (a busy port the station
    // tries again, a reopen a driver refuses for a moment): the session ends once, at once, with
    // the port closed, and nothing of it runs inside the opening.
    QFETCH(bool, reopen);
    Driver &d = *m_driver;
    if (reopen)
        d.refusedReopens = 10;
    else
        d.deniedOpens = 10;
    QTemporaryDir dir;
    tqm::desk::PortWorker worker(deskJob(d, QStringLiteral("COM1"), dir, 64, reopen ? -1 : 0));
    QSignalSpy finished(&worker, &tqm::desk::PortWorker::finished);
    worker.start();
    // The opening under way: its first refusal.
    const int refusedFrom = reopen ? 2 : 1;
    QTRY_VERIFY_WITH_TIMEOUT(d.createCalls >= refusedFrom, 20000);
    QTest::qWait(200);
    QElapsedTimer sinceStop;
    sinceStop.start();
    worker.interrupt();
    QVERIFY(finished.size() == 1 || finished.wait(1000));
    worker.wait();
    QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(sinceStop.elapsed())));
    QTest::qWait(300); // a second finished() would have come by now
    QCOMPARE(finished.size(), 1);
    {
        std::lock_guard lock(d.lock);
        QVERIFY2(d.openHandles.isEmpty(), "the port was left open");
    }
    const QList<tqm::desk::UnitResult> &units = worker.session().units();
    QCOMPARE(units.size(), 1);
    QCOMPARE(units.last().ending, reopen ? tqm::desk::Ending::Success : tqm::desk::Ending::Interrupted);
    // Stopped, not a port that failed to open.
    QCOMPARE(int(worker.session().trouble().ending), int(tqm::desk::Ending::None));
    QCOMPARE(worker.session().status().stage, tqm::desk::Stage::Done);
}

void TestWinSerialFaults::stationStopWhileThePortOpensAgain_data()
{
    QTest::addColumn<bool>("wholeWindow");
    QTest::newRow("the port's own stop") << false;
    QTest::newRow("the window's stop, which waits for the port") << true;
}

void TestWinSerialFaults::stationStopWhileThePortOpensAgain()
{
    // A station's port between receivers opens its port again, and the driver refuses it for half
    // a second; the desk stops it 200 ms into that. The stop itself never waits for the port (the
    // window stays alive), and the port has stopped within a second, its port closed.
    QFETCH(bool, wholeWindow);
    Driver &d = *m_driver;
    d.refusedReopens = 10;
    QTemporaryDir dir;
    const tqm::desk::PortJob job = deskJob(d, QStringLiteral("COM1"), dir, 64, -1);
    station::DeskPort port(QStringLiteral("COM1"), QStringLiteral("COM1"));
    port.start(job.map, job.settings);
    QTRY_VERIFY_WITH_TIMEOUT(d.createCalls >= 2, 20000); // the first unit is done; the reopen is refused
    QTest::qWait(200);
    QVERIFY(port.running());
    QElapsedTimer sinceStop;
    sinceStop.start();
    if (wholeWindow) {
        port.stopAndWait();
        QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(sinceStop.elapsed())));
    } else {
        port.stop();
        QVERIFY2(sinceStop.elapsed() < 100, qPrintable(QStringLiteral("%1 ms").arg(sinceStop.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!port.running(), 1000);
    }
    QVERIFY(!port.running());
    QTest::qWait(300); // a retry or a second ending would have shown by now
    QVERIFY(!port.running());
    QCOMPARE(port.succeeded(), 1);
    QCOMPARE(port.interrupted(), 0); // no receiver was on the line
    std::lock_guard lock(d.lock);
    QVERIFY2(d.openHandles.isEmpty(), "the port was left open");
}

void TestWinSerialFaults::tickedPortIsOpenedAsItself_data()
{
    // The ports present, in the order they came, and the one the station has ticked.
    QTest::addColumn<QList<FoundPort>>("present");
    QTest::addColumn<QString>("ticked");
    // COM7 came first and kept number 1; COM1, plugged in after COM5, has number 3.
    QTest::newRow("COM1 plugged in after COM7 took number 1")
        << QList<FoundPort>{{QStringLiteral("COM7"), {}, PortKind::Usb},
                            {QStringLiteral("COM5"), {}, PortKind::Usb},
                            {QStringLiteral("COM1"), {}, PortKind::Usb}}
        << QStringLiteral("COM1");
    // A modem's port is listed but takes no number: number 3 leads elsewhere or nowhere.
    QTest::newRow("a modem at COM3") << QList<FoundPort>{{QStringLiteral("COM5"), {}, PortKind::Usb},
                                                         {QStringLiteral("COM3"), QStringLiteral("Modem"),
                                                          PortKind::Modem}}
                                     << QStringLiteral("COM3");
}

void TestWinSerialFaults::tickedPortIsOpenedAsItself()
{
    // The station upgrades the receiver on the device ticked, and records that device, whatever
    // the program's port numbers say.
    QFETCH(QList<FoundPort>, present);
    QFETCH(QString, ticked);
    Driver &d = *m_driver;
    QList<FoundPort> shown;
    const PortFinder saved = setPortFinder([&shown] { return shown; });
    auto restore = qScopeGuard([&] { setPortFinder(saved); });
    qunsetenv("TQM5150_COM1");
    for (const FoundPort &p : present) {
        shown.append(p);
        portAssignments(PortRules::Windows); // each look keeps the numbers given so far
    }
    QTemporaryDir dir;
    const tqm::desk::PortJob job = deskJob(d, QStringLiteral("COM1"), dir, 64, -1);
    station::DeskPort port(ticked, ticked);
    QSignalSpy ended(&port, &station::DeskPort::unitEnded);
    port.start(job.map, job.settings);
    QVERIFY(ended.wait(20000));
    port.stopAndWait();
    QCOMPARE(port.succeeded(), 1);
    {
        std::lock_guard lock(d.lock);
        QVERIFY(!d.opened.isEmpty());
        for (const QString &opened : std::as_const(d.opened))
            QCOMPARE(opened, QStringLiteral("\\\\.\\") + ticked);
    }
    const QList<tqm::history::Record> records = tqm::history::readAll(job.settings.historyPath);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.last().port, ticked);
    QCOMPARE(records.last().device, ticked);
}

void TestWinSerialFaults::closingTheConsoleWindowRecordsTheInterruption()
{
    // The console window is closed while the frames go out: Windows ends the program as the
    // console's handler returns, so by then the unit must be on record as interrupted.
    Driver &d = *m_driver;
    QTemporaryDir dir;
    const QString history = dir.filePath(QStringLiteral("history.jsonl"));
    tqm::desk::PortWorker worker(deskJob(d, QStringLiteral("COM1"), dir, 4000, 0));
    QSignalSpy finished(&worker, &tqm::desk::PortWorker::finished);
    std::atomic<bool> handled{false};
    QString outcomeAtReturn;
    std::thread system;
    auto join = qScopeGuard([&] {
        if (system.joinable())
            system.join();
    });
    {
        tqm::desk::InterruptWatch watch; // as the sender has it: interrupted stops every port
        connect(&watch, &tqm::desk::InterruptWatch::interrupted, &worker, [&] { worker.interrupt(); });
        worker.start();
        // The system's handler thread, once 300 bytes of the map are out.
        system = std::thread([&] {
            QElapsedTimer waited;
            waited.start();
            while (d.sinceOpen < 300 && waited.elapsed() < 20000)
                QThread::msleep(10);
            handled = tqm::desk::InterruptWatch::handleConsoleEvent(CTRL_CLOSE_EVENT);
            const QList<tqm::history::Record> records = tqm::history::readAll(history);
            if (!records.isEmpty())
                outcomeAtReturn = records.last().outcome;
        });
        QVERIFY(finished.wait(20000));
        worker.wait();
    } // the run has ended: the handler may return
    system.join();
    QVERIFY(handled);
    QCOMPARE(outcomeAtReturn, QStringLiteral("interrupted"));
    QCOMPARE(worker.session().units().last().ending, tqm::desk::Ending::Interrupted);
}

void TestWinSerialFaults::secondCtrlCEndsTheProgram()
{
    // Ctrl+C tells the run to stop; a second one, while it stops, is left to the system, which
    // ends the program at once (as on Unix). With no run, the system's handling from the first.
    QVERIFY(!tqm::desk::InterruptWatch::handleConsoleEvent(CTRL_C_EVENT));
    tqm::desk::InterruptWatch watch;
    QSignalSpy interrupted(&watch, &tqm::desk::InterruptWatch::interrupted);
    QVERIFY(tqm::desk::InterruptWatch::handleConsoleEvent(CTRL_C_EVENT));
    QVERIFY(!tqm::desk::InterruptWatch::handleConsoleEvent(CTRL_C_EVENT));
    QVERIFY(!tqm::desk::InterruptWatch::handleConsoleEvent(CTRL_BREAK_EVENT));
    QVERIFY(interrupted.wait(1000));
    QCOMPARE(interrupted.size(), 1);
}

// A station port has its tile: a widget, so an application with windows.
QTEST_MAIN(TestWinSerialFaults)
#include "tst_winserialfaults.moc"
