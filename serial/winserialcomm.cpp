// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/winserialcomm.h"

#include "serial/win32commapi.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// One read asks for at most this much. It returns after the first character and a short quiet
// gap, and waits as long as nothing comes: the thread sleeps while the line is quiet.
constexpr DWORD kReadChunk = 64;
constexpr DWORD kReadGapMs = 5;
// A read that comes back empty sooner than that is not issued again before this long after the
// last one: a driver that ignores the timeouts would otherwise keep the thread spinning.
constexpr qint64 kEmptyReadBackoffMs = 50;
// While idle the driver's error state is polled this often (a pulled adapter whose driver
// completes no request with an error is noticed so); a failing poll means the device is gone.
constexpr qint64 kPollMs = 1000;
// A write that makes no progress for its length in character times plus the port's stall deadline
// is taken for a line that stopped taking data (flow control held, an adapter that hung). The
// driver's own write timeout is its line time twice over plus the same deadline, so that a write
// the driver gives up on has stalled by that rule too (it then completes with what it sent).
constexpr qint64 kWriteStallMs = SerialComm::StallTimeoutMs;
// Some drivers refuse a port for a moment after it was closed.
constexpr qint64 kBusyRetryMs = 500;
// Bounded waits of a close, each: for cancelled requests, then again after closing the handle.
constexpr DWORD kCancelWaitMs = 150;
// Opening a port (a Bluetooth or CDC-ACM one may take seconds) is given this long (the Korean
// sentence for OpenTimeout names it).
constexpr int kOpenLimitMs = 10000;
// Other errors of a request are retried this many times in a row before the port counts as lost.
constexpr int kMaxRetries = 3;

QString systemError(DWORD code)
{
    return qt_error_string(int(code));
}

// "COM3" -> "\\.\COM3", which also reaches COM10 and above; full device paths are kept.
std::wstring devicePath(const QString &name)
{
    QString path = name;
    if (!path.startsWith(QLatin1String("\\\\")))
        path.prepend(QLatin1String("\\\\.\\"));
    return path.toStdWString();
}

// The errors that mean the device went away under an open handle.
bool meansRemoval(DWORD code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_INVALID_HANDLE:
    case ERROR_FILE_NOT_FOUND:
        return true;
    default:
        return false;
    }
}

// The devices whose last close in this program gave up on a request the driver never completed:
// such a driver may keep the port held, and the next opening's refusal is not another program's.
std::mutex g_stuckLock;
QSet<QString> g_stuckDevices;

void noteStuck(const std::wstring &path, bool stuck)
{
    std::lock_guard lock(g_stuckLock);
    const QString key = QString::fromStdWString(path).toUpper();
    if (stuck)
        g_stuckDevices.insert(key);
    else
        g_stuckDevices.remove(key);
}

bool wasStuck(const std::wstring &path)
{
    std::lock_guard lock(g_stuckLock);
    return g_stuckDevices.contains(QString::fromStdWString(path).toUpper());
}

bool sameLine(const DCB &a, const DCB &b)
{
    return a.BaudRate == b.BaudRate && a.ByteSize == b.ByteSize && a.Parity == b.Parity &&
           a.StopBits == b.StopBits;
}

// What in a port's state would break this line, in the user's words (empty: nothing). Besides the
// line itself: flow control of any kind (a CTS or DSR line the receiver never raises, or an XOFF
// in the frames, would stop the output for good), a DSR-sensitive input (drops what the receiver
// says), and an abort on error (the first framing error would stop all reads and writes).
QString unsuitable(const DCB &now, const DCB &wanted)
{
    QStringList found;
    if (!sameLine(now, wanted)) {
        const char parity = now.Parity < 5 ? "noems"[now.Parity] : '?';
        const char *stop = now.StopBits == TWOSTOPBITS ? "2" : now.StopBits == ONE5STOPBITS ? "1.5" : "1";
        found << QStringLiteral("통신 설정 %1,%2,%3,%4")
                     .arg(now.BaudRate)
                     .arg(QLatin1Char(parity))
                     .arg(now.ByteSize)
                     .arg(QLatin1String(stop));
    }
    if (now.fOutxCtsFlow || now.fRtsControl == RTS_CONTROL_HANDSHAKE)
        found << QStringLiteral("RTS/CTS 흐름 제어");
    if (now.fOutxDsrFlow || now.fDtrControl == DTR_CONTROL_HANDSHAKE || now.fDsrSensitivity)
        found << QStringLiteral("DTR/DSR 흐름 제어");
    if (now.fOutX || now.fInX)
        found << QStringLiteral("XON/XOFF 흐름 제어");
    if (now.fAbortOnError)
        found << QStringLiteral("오류 시 중단");
    return found.join(QStringLiteral(", "));
}

bool sameTimeouts(const COMMTIMEOUTS &a, const COMMTIMEOUTS &b)
{
    return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
           a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
           a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
           a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
           a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
}

} // namespace

const Win32CommApi &win32CommSystemApi()
{
    static const Win32CommApi api{
        &::CreateFileW,     &::CloseHandle,         &::SetupComm, &::GetCommState,   &::SetCommState,
        &::GetCommTimeouts, &::SetCommTimeouts,     &::PurgeComm, &::ClearCommError, &::ReadFile,
        &::WriteFile,       &::GetOverlappedResult, &::CancelIoEx};
    return api;
}

Win32CommApi &win32CommApi()
{
    static Win32CommApi api = win32CommSystemApi();
    return api;
}

// The state of one opening, shared by the port object and its thread. It outlives both while the
// driver holds a request on its buffers.
struct WinSerialComm::Io {
    Io()
    {
        wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        rov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        wov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~Io()
    {
        ::CloseHandle(wake);
        ::CloseHandle(rov.hEvent);
        ::CloseHandle(wov.hEvent);
    }
    Io(const Io &) = delete;
    Io &operator=(const Io &) = delete;

    void run(const std::shared_ptr<Io> &keep);
    SerialComm::DeviceResult openAndConfigure();
    enum class Poll { Ok, Unknown, Removed };
    Poll pollErrors();
    void post(bool fault);
    void shutDown(bool reading, bool writing, const std::shared_ptr<Io> &keep);

    // Set before the thread starts.
    WinSerialComm *owner = nullptr;
    std::wstring path;
    LineSettings line;
    HANDLE wake = nullptr; // new bytes to write, room to read, or stop
    const Win32CommApi *api = nullptr;
    std::weak_ptr<Io> self;

    std::mutex mutex;
    std::condition_variable changed;
    // Under the mutex.
    bool openDone = false;
    SerialComm::DeviceResult openResult;
    QByteArray rx;         // received, not yet taken
    QByteArray tx;         // handed over, not yet given to the driver
    qint64 inFlight = 0;   // in the write the driver has not completed
    DWORD outQueue = 0;    // the driver's queue at the last poll
    int lineErrors = 0;    // since the opening
    bool stop = false;     // the port object closes
    qint64 flushMs = 0;    // how long a close lets written bytes leave
    bool orphaned = false; // the port object no longer listens
    bool failed = false;
    DWORD failure = 0;
    bool stalled = false; // the failure: a write that made no progress
    bool finished = false;
    bool announced = false;           // a receive announcement waits in the event queue
    bool abandoned = false;           // the opening was given up (aborted, or too slow) before it ended
    std::atomic<bool> aborted{false}; // abort(): nothing more goes to the driver
    std::mutex issuing;               // held while a write is handed to the driver

    // The thread's own.
    HANDLE port = INVALID_HANDLE_VALUE;
    OVERLAPPED rov{}, wov{};
    char rbuf[kReadChunk] = {};
    QByteArray wbuf;
    DWORD staleInput = 0; // characters from before the opening still to drop (no purge)
};

WinSerialComm::WinSerialComm(QObject *parent) : SerialComm(parent) {}

WinSerialComm::~WinSerialComm()
{
    releasePort();
}

SerialComm::DeviceResult WinSerialComm::Io::openAndConfigure()
{
    QElapsedTimer since;
    since.start();
    DWORD code = 0;
    for (;;) {
        // No sharing: the port is this program's alone while it is open.
        port = api->CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
        if (port != INVALID_HANDLE_VALUE)
            break;
        code = ::GetLastError();
        // Right after a close some drivers still refuse the port for a moment.
        if (code != ERROR_ACCESS_DENIED || since.elapsed() >= kBusyRetryMs)
            break;
        std::unique_lock lock(mutex);
        if (changed.wait_for(lock, std::chrono::milliseconds(50), [this] { return abandoned; }))
            break; // nobody waits for this opening any more
    }
    if (port == INVALID_HANDLE_VALUE) {
        switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return {SerialError::Missing, systemError(code)};
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            // Refused after this program gave up on a request of its own: the driver still holds
            // the port for that request, not for another program.
            return {wasStuck(path) ? SerialError::Stuck : SerialError::Busy, systemError(code)};
        default:
            return {SerialError::Other, systemError(code)};
        }
    }

    // The queue sizes are a recommendation the driver may ignore.
    api->SetupComm(port, SerialComm::InBufferSize, SerialComm::OutBufferSize);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!api->GetCommState(port, &dcb)) {
        code = ::GetLastError();
        const bool notSerial = code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
                               code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_HANDLE;
        return {notSerial ? SerialError::NotSerial : SerialError::ConfigRefused, systemError(code)};
    }
    static const BYTE parities[] = {NOPARITY, EVENPARITY, ODDPARITY, MARKPARITY, SPACEPARITY};
    const int parityIndex = int(QByteArrayView("neoms").indexOf(line.parity));
    dcb.BaudRate = DWORD(line.baud);
    dcb.ByteSize = BYTE(line.dataBits);
    dcb.Parity = parities[std::max(0, parityIndex)];
    dcb.fParity = parityIndex > 0;
    dcb.StopBits = line.stopBits == 2 ? TWOSTOPBITS : line.stopBits == 1.5 ? ONE5STOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    // No flow control of any kind; DTR and RTS on, as a terminal leaves them. Whatever the previous
    // program left is overwritten: XON and XOFF must differ or the driver refuses the whole state,
    // and an abort on error would stop all I/O at the first framing error.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = SerialComm::InBufferSize / 4;
    dcb.XoffLim = SerialComm::InBufferSize / 4;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    const bool stateSet = api->SetCommState(port, &dcb);
    code = stateSet ? 0 : ::GetLastError();
    // What the driver keeps, read back: a refusal is fine only if the port already runs this line
    // in every respect that matters (some drivers refuse any change), and a driver that said yes
    // must have kept it.
    DCB now{};
    now.DCBlength = sizeof now;
    if (api->GetCommState(port, &now)) {
        const QString wrong = unsuitable(now, dcb);
        if (!wrong.isEmpty()) {
            const QString kept = QStringLiteral("포트에 남은 설정: %1").arg(wrong);
            return {SerialError::ConfigRefused,
                    stateSet ? kept : systemError(code) + QStringLiteral("; ") + kept};
        }
    } else if (!stateSet) {
        return {SerialError::ConfigRefused, systemError(code)};
    }
    // Reads return after the first character and a short quiet gap, with no total timeout;
    // a write may take twice its line time plus the stall deadline before the driver gives up on it.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kReadGapMs;
    timeouts.WriteTotalTimeoutMultiplier = DWORD(std::ceil(2 * line.bitsPerChar() * 1000.0 / line.baud));
    timeouts.WriteTotalTimeoutConstant = DWORD(kWriteStallMs);
    if (!api->SetCommTimeouts(port, &timeouts)) {
        code = ::GetLastError();
        COMMTIMEOUTS now{};
        if (!api->GetCommTimeouts(port, &now) || !sameTimeouts(now, timeouts))
            return {SerialError::ConfigRefused, systemError(code)};
    }
    // Only what the receiver sends from now on counts: drop what waited before the open. A driver
    // that cannot purge says how much waits, and the thread drops that much as it comes.
    DWORD errors = 0;
    COMSTAT stat{};
    if (!api->PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)) {
        if (api->ClearCommError(port, &errors, &stat))
            staleInput = stat.cbInQue;
        return {};
    }
    // Clears an error state the previous program may have left.
    api->ClearCommError(port, &errors, nullptr);
    return {};
}

// Asks the driver for its error state and queue. Only an error that means removal says the device
// is gone: some virtual ports fail the call (with ERROR_INVALID_PARAMETER) while reads and writes
// work, and their queue then counts as empty.
WinSerialComm::Io::Poll WinSerialComm::Io::pollErrors()
{
    DWORD errors = 0;
    COMSTAT stat{};
    if (!api->ClearCommError(port, &errors, &stat)) {
        const DWORD code = ::GetLastError();
        if (meansRemoval(code))
            return Poll::Removed;
        std::lock_guard lock(mutex);
        outQueue = 0;
        return Poll::Unknown;
    }
    int found = 0;
    for (const DWORD kind : {CE_FRAME, CE_OVERRUN, CE_RXOVER, CE_RXPARITY})
        found += (errors & kind) ? 1 : 0;
    std::lock_guard lock(mutex);
    outQueue = stat.cbOutQue;
    lineErrors += found;
    return Poll::Ok;
}

// Wakes the user-interface thread: received characters (OnComm) or a fault (the port closes). At
// most one receive announcement waits in the event queue at a time.
void WinSerialComm::Io::post(bool fault)
{
    std::unique_lock lock(mutex);
    if (orphaned || (!fault && announced))
        return;
    if (!fault)
        announced = true;
    WinSerialComm *target = owner;
    // Posted under the lock: the port object cannot go away before it is queued, and a queued call
    // to an object that went away is dropped.
    QMetaObject::invokeMethod(
        target,
        [target, weak = self, fault] {
            const std::shared_ptr<Io> io = weak.lock();
            if (!io || io != target->m_io)
                return;
            if (fault)
                target->onFailed(io);
            else
                target->onReceived(io);
        },
        Qt::QueuedConnection);
}

// The port's thread: opens and configures the port, then keeps one read waiting while the receive
// buffer has room and one write at a time for what was handed over, waking at least every
// kPollMs, until the port object closes or the device fails.
void WinSerialComm::Io::run(const std::shared_ptr<Io> &keep)
{
    const DeviceResult opened = openAndConfigure();
    bool givenUp = false;
    {
        std::lock_guard lock(mutex);
        openResult = opened;
        openDone = true;
        givenUp = abandoned;
    }
    changed.notify_all();
    if (opened.kind != SerialError::None || givenUp) {
        // Whatever held the port let it go: it opened here, or the opening nobody waited for any
        // more held it until now.
        if (port != INVALID_HANDLE_VALUE)
            api->CloseHandle(port);
        if (givenUp || port != INVALID_HANDLE_VALUE)
            noteStuck(path, false);
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
        return;
    }
    noteStuck(path, false); // opened: whatever held the port before has let it go

    const double charMs = line.bitsPerChar() * 1000.0 / line.baud;
    QElapsedTimer clock;
    clock.start();
    bool reading = false, writing = false;
    qint64 readIssuedAt = 0, readNotBefore = 0, writeNotBefore = 0, writeDeadline = 0, lastPoll = 0;
    qint64 flushUntil = -1;
    int retries = 0;
    DWORD failedWith = 0;
    const auto fail = [&failedWith](DWORD code) {
        if (!failedWith)
            failedWith = code ? code : ERROR_GEN_FAILURE;
    };
    // A failed request: removal ends the port; anything else (an abort after a line error, a
    // timeout) is cleared and the request issued again, unless the driver cannot say its state.
    const auto retryOrFail = [&](DWORD code, qint64 &notBefore, qint64 now) {
        if (meansRemoval(code) || pollErrors() == Poll::Removed || ++retries > kMaxRetries) {
            fail(code);
            return;
        }
        notBefore = now + 10;
    };

    // A request's outcome, with what it moved in `n` also when it failed: an aborted or cancelled
    // write may have sent part of its bytes (sending them again would double them on the wire), an
    // aborted read may have received some (dropping them would lose them). One that ran into its
    // timeout completed too (Windows reports that as success, Wine as ERROR_TIMEOUT).
    const auto completed = [&](OVERLAPPED &ov, DWORD &n) {
        n = 0;
        if (api->GetOverlappedResult(port, &ov, &n, FALSE))
            return true;
        const DWORD code = ::GetLastError();
        n = DWORD(std::min<ULONG_PTR>(ov.InternalHigh, MAXDWORD));
        ::SetLastError(code);
        return code == ERROR_TIMEOUT || code == ERROR_SEM_TIMEOUT || code == ERROR_COUNTER_TIMEOUT;
    };
    // Received characters, less those from before the opening that a purge could not drop.
    const auto received = [&](DWORD n) {
        const DWORD stale = std::min(n, staleInput);
        staleInput -= stale;
        if (n == stale)
            return;
        {
            std::lock_guard lock(mutex);
            rx.append(rbuf + stale, qsizetype(n - stale));
        }
        post(false);
    };

    for (;;) {
        bool stop = false;
        DWORD room = 0;
        {
            std::lock_guard lock(mutex);
            if (aborted && !writing) // (a write in flight keeps its buffer until it completes)
                wbuf.clear();
            if (wbuf.isEmpty() && !writing) {
                wbuf.swap(tx);
                tx.clear();
            }
            inFlight = wbuf.size();
            stop = this->stop;
            if (stop && flushUntil < 0)
                flushUntil = clock.elapsed() + flushMs;
            room = DWORD(std::max<qsizetype>(0, SerialComm::InBufferSize - rx.size()));
        }
        qint64 now = clock.elapsed();
        if (!writing && !wbuf.isEmpty() && !failedWith && now >= writeNotBefore) {
            // abortDevice() waits for a write being handed over; none starts after it.
            std::lock_guard handing(issuing);
            if (aborted) {
                wbuf.clear();
            } else {
                // (The system resets the request's event as the request begins.)
                if (api->WriteFile(port, wbuf.constData(), DWORD(wbuf.size()), nullptr, &wov) ||
                    ::GetLastError() == ERROR_IO_PENDING) {
                    writing = true; // completion is picked up through the event either way
                    if (writeDeadline == 0)
                        writeDeadline = now + qint64(double(wbuf.size()) * charMs) + kWriteStallMs;
                } else {
                    retryOrFail(::GetLastError(), writeNotBefore, now);
                }
            }
        }
        if (!reading && room > 0 && !stop && !failedWith && now >= readNotBefore) {
            if (api->ReadFile(port, rbuf, std::min(room, kReadChunk), nullptr, &rov) ||
                ::GetLastError() == ERROR_IO_PENDING) {
                reading = true;
                readIssuedAt = now;
            } else {
                retryOrFail(::GetLastError(), readNotBefore, now);
            }
        }

        bool txEmpty = false;
        {
            std::lock_guard lock(mutex);
            txEmpty = tx.isEmpty();
        }
        const bool flushed = !writing && wbuf.isEmpty() && txEmpty;
        if (failedWith || (stop && (flushed || now >= flushUntil)))
            break;

        qint64 timeout = kPollMs - (now - lastPoll);
        if (!reading && room > 0 && !stop)
            timeout = std::min(timeout, readNotBefore - now);
        if (!writing && !wbuf.isEmpty())
            timeout = std::min(timeout, writeNotBefore - now);
        if (writeDeadline > 0 && (writing || !wbuf.isEmpty()))
            timeout = std::min(timeout, writeDeadline - now);
        if (stop)
            timeout = std::min(timeout, flushUntil - now);
        // A request the driver completed at once (a write it took whole, usually) needs no wait.
        if (!(reading && HasOverlappedIoCompleted(&rov)) && !(writing && HasOverlappedIoCompleted(&wov))) {
            HANDLE handles[3] = {wake};
            DWORD count = 1;
            if (reading)
                handles[count++] = rov.hEvent;
            if (writing)
                handles[count++] = wov.hEvent;
            ::WaitForMultipleObjects(count, handles, FALSE, DWORD(std::clamp<qint64>(timeout, 0, kPollMs)));
        }

        now = clock.elapsed();
        DWORD n = 0;
        if (reading && HasOverlappedIoCompleted(&rov)) {
            reading = false;
            const bool ok = completed(rov, n);
            const DWORD code = ::GetLastError();
            if (n > 0)
                received(std::min<DWORD>(n, kReadChunk));
            if (ok) {
                retries = 0;
                if (n == 0)
                    readNotBefore = readIssuedAt + kEmptyReadBackoffMs;
            } else {
                retryOrFail(code, readNotBefore, now);
            }
        }
        if (writing && HasOverlappedIoCompleted(&wov)) {
            writing = false;
            const bool ok = completed(wov, n);
            const DWORD code = ::GetLastError();
            // What went out is gone from the buffer, whatever the outcome: only the rest goes next.
            if (n > 0)
                writeDeadline = 0; // progress: the next write gets a deadline of its own
            wbuf.remove(0, std::min<qsizetype>(qsizetype(n), wbuf.size()));
            if (ok && !wbuf.isEmpty() && n == 0) {
                // Ran into its timeout (the line's time twice over plus the stall deadline) having
                // sent nothing, by the driver's count. Some drivers say so of bytes that did go
                // out: issued again they would go twice. The line took nothing that long: stalled.
                fail(ERROR_SEM_TIMEOUT);
                std::lock_guard lock(mutex);
                stalled = true;
            } else if (ok) {
                retries = 0;
                if (!wbuf.isEmpty()) // timed out with a part written: the rest goes next, first
                    writeNotBefore = now + 10;
            } else {
                retryOrFail(code, writeNotBefore, now);
            }
            if (!failedWith && pollErrors() == Poll::Removed)
                fail(::GetLastError());
            lastPoll = now;
        }
        if (!failedWith && writeDeadline > 0 && now >= writeDeadline && (writing || !wbuf.isEmpty())) {
            fail(ERROR_SEM_TIMEOUT);
            std::lock_guard lock(mutex);
            stalled = true;
        }
        if (!failedWith && now - lastPoll >= kPollMs) {
            lastPoll = now;
            if (pollErrors() == Poll::Removed)
                fail(::GetLastError());
        }
    }

    if (failedWith) {
        {
            std::lock_guard lock(mutex);
            failed = true;
            failure = failedWith;
        }
        post(true);
    }
    shutDown(reading, writing, keep);
}

// Cancels what is in flight, waits a bounded time, closes the handle, waits again; a request that
// still has not completed keeps this state alive for good rather than be waited for.
void WinSerialComm::Io::shutDown(bool reading, bool writing, const std::shared_ptr<Io> &keep)
{
    const auto settle = [&] {
        HANDLE pending[2];
        DWORD count = 0;
        if (reading)
            pending[count++] = rov.hEvent;
        if (writing)
            pending[count++] = wov.hEvent;
        if (count == 0)
            return;
        ::WaitForMultipleObjects(count, pending, TRUE, kCancelWaitMs);
        DWORD n = 0;
        if (reading && ::WaitForSingleObject(rov.hEvent, 0) == WAIT_OBJECT_0) {
            api->GetOverlappedResult(port, &rov, &n, FALSE);
            reading = false;
        }
        if (writing && ::WaitForSingleObject(wov.hEvent, 0) == WAIT_OBJECT_0) {
            api->GetOverlappedResult(port, &wov, &n, FALSE);
            writing = false;
        }
    };
    if (reading)
        api->CancelIoEx(port, &rov);
    if (writing)
        api->CancelIoEx(port, &wov);
    settle();
    api->CloseHandle(port);
    settle();
    if (reading || writing) {
        new std::shared_ptr<Io>(keep); // the driver may still write into these buffers: never freed
        noteStuck(path, true);
    }
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
}

SerialComm::DeviceResult WinSerialComm::openDevice(const QString &device, const LineSettings &line)
{
    auto io = std::make_shared<Io>();
    io->owner = this;
    io->path = devicePath(device);
    io->line = line;
    io->api = &win32CommApi();
    io->self = io;
    m_lineErrorsAtClose = 0;
    m_io = io;
    {
        std::lock_guard guard(m_sharedLock);
        m_shared = io;
    }
    std::thread([io] { io->run(io); }).detach();

    // Opening usually takes a millisecond; a busy port is retried for half a second, a Bluetooth or
    // CDC-ACM one may take seconds. The caller waits without running its event loop: nothing of its
    // own may run while its port is half made (a stop that deletes the port's owner, say). abort()
    // from any thread ends the wait at once.
    std::unique_lock lock(io->mutex);
    io->changed.wait_for(lock, std::chrono::milliseconds(kOpenLimitMs),
                         [&] { return io->openDone || abortPending(); });
    if (io->openDone && io->openResult.kind == SerialError::None)
        return {}; // opened (an abort that came meanwhile closes it again, in open())
    DeviceResult result = io->openResult;
    if (!io->openDone) {
        // Given up while the thread is still inside the driver, which may hold the port for it: until
        // the thread comes out, a refusal of this port is that request's, not another program's.
        result = abortPending() ? DeviceResult{SerialError::Aborted, QStringLiteral("aborted")}
                                : DeviceResult{SerialError::OpenTimeout, QString()};
        io->abandoned = true;
        noteStuck(io->path, true);
        io->changed.notify_all();
    }
    io->orphaned = true;
    io->stop = true;
    lock.unlock();
    ::SetEvent(io->wake);
    m_io.reset();
    {
        std::lock_guard guard(m_sharedLock);
        m_shared.reset();
    }
    return result;
}

void WinSerialComm::closeDevice(int flushMs)
{
    const std::shared_ptr<Io> io = std::move(m_io);
    if (!io)
        return;
    {
        std::lock_guard guard(m_sharedLock);
        m_shared.reset();
    }
    std::unique_lock lock(io->mutex);
    io->stop = true;
    io->flushMs = flushMs;
    m_lineErrorsAtClose = io->lineErrors;
    lock.unlock();
    ::SetEvent(io->wake);
    // The thread flushes for at most flushMs, then cancels and closes in two bounded waits; a
    // driver that blocks even the close is left to the thread.
    lock.lock();
    if (!io->changed.wait_for(lock, std::chrono::milliseconds(flushMs + 2 * kCancelWaitMs + 50),
                              [&] { return io->finished; }))
        noteStuck(io->path, true); // the thread is still inside the driver
    io->orphaned = true;
}

// From any thread: an opening under way stops waiting (it sees abortPending()), and the port's
// thread starts no more writes; what it was handed goes.
void WinSerialComm::abortDevice()
{
    std::shared_ptr<Io> io;
    {
        std::lock_guard guard(m_sharedLock);
        io = m_shared;
    }
    if (!io)
        return;
    io->aborted = true;
    {
        const std::lock_guard handing(io->issuing); // a write being handed over ends first
    }
    {
        const std::lock_guard lock(io->mutex);
        io->tx.clear();
    }
    io->changed.notify_all();
    ::SetEvent(io->wake);
}

qint64 WinSerialComm::writeDevice(const char *data, qint64 size, int &errorCode)
{
    if (!m_io) {
        errorCode = ERROR_INVALID_HANDLE;
        return -1;
    }
    std::lock_guard lock(m_io->mutex);
    // The thread failed (removal, a stall) and has posted why: the port closes from the event loop
    // with that kind. Until then the driver takes nothing, as a full one.
    if (m_io->failed)
        return 0;
    const bool wasEmpty = m_io->tx.isEmpty();
    m_io->tx.append(data, qsizetype(size));
    if (wasEmpty)
        ::SetEvent(m_io->wake);
    return size;
}

// What the driver holds: by its last answer, or the write it has not completed, and what waits for
// the thread. The thread asks the driver after every write and while idle, so this call never does.
double WinSerialComm::deviceQueued() const
{
    if (!m_io)
        return 0;
    std::lock_guard lock(m_io->mutex);
    return double(std::max<qint64>(m_io->outQueue, m_io->inFlight) + m_io->tx.size());
}

int WinSerialComm::deviceAvailable() const
{
    if (!m_io)
        return 0;
    std::lock_guard lock(m_io->mutex);
    return int(m_io->rx.size());
}

std::optional<char> WinSerialComm::readDevice()
{
    if (!m_io)
        return std::nullopt;
    std::lock_guard lock(m_io->mutex);
    if (m_io->rx.isEmpty())
        return std::nullopt;
    const char c = m_io->rx.front();
    const bool wasFull = m_io->rx.size() >= InBufferSize;
    m_io->rx.remove(0, 1);
    if (wasFull)
        ::SetEvent(m_io->wake); // room again: the thread resumes reading
    return c;
}

int WinSerialComm::deviceLineErrors() const
{
    if (!m_io)
        return m_lineErrorsAtClose;
    std::lock_guard lock(m_io->mutex);
    return m_io->lineErrors;
}

QString WinSerialComm::deviceErrorText(int errorCode) const
{
    return systemError(DWORD(errorCode));
}

void WinSerialComm::onReceived(const std::shared_ptr<Io> &io)
{
    {
        std::lock_guard lock(io->mutex);
        io->announced = false;
    }
    if (InBufferCount() > 0)
        emit OnComm();
}

void WinSerialComm::onFailed(const std::shared_ptr<Io> &io)
{
    DWORD code = 0;
    bool stalled = false;
    {
        std::lock_guard lock(io->mutex);
        code = io->failure;
        stalled = io->stalled;
    }
    if (stalled)
        deviceFailed(SerialError::Stalled, QString());
    else
        deviceFailed(SerialError::Lost, systemError(code));
}

std::unique_ptr<SerialComm> makeSerialComm(QObject *parent)
{
    return std::make_unique<WinSerialComm>(parent);
}
