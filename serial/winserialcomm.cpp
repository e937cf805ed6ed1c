#include "winserialcomm.h"

#include "portmap.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include <windows.h>

namespace
{
// A waiting write sleeps until this many characters have left beyond what it needs, so that it
// wakes a few dozen times a second rather than once per character.
constexpr double kWakeSlackChars = 64;
constexpr int kCloseFlushMs = 2000;
// One read asks for at most this much; it returns after the first character and a short quiet
// gap, so received characters are announced a few milliseconds after they came.
constexpr DWORD kReadChunk = 64;
constexpr DWORD kReadGapMs = 5;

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

} // namespace

WinSerialComm::WinSerialComm(QObject *parent) : SerialComm(parent)
{
    m_line = *LineSettings::parse(m_settings);
}

WinSerialComm::~WinSerialComm()
{
    close();
}

bool WinSerialComm::setSettings(const QString &settings)
{
    const auto parsed = LineSettings::parse(settings);
    if (!parsed) {
        m_error = QStringLiteral("invalid settings: %1").arg(settings);
        return false;
    }
    m_settings = settings;
    m_line = *parsed;
    return true;
}

bool WinSerialComm::setCommPort(int port)
{
    if (PortOpen()) {
        m_error = QStringLiteral("the port number cannot change while the port is open");
        return false;
    }
    if (port < 1 || port > 4) {
        m_error = QStringLiteral("invalid port number %1").arg(port);
        return false;
    }
    m_commPort = port;
    return true;
}

bool WinSerialComm::setPortOpen(bool open)
{
    if (open)
        return this->open();
    if (!PortOpen()) {
        m_error = QStringLiteral("the port is not open");
        return false;
    }
    close();
    return true;
}

QString WinSerialComm::deviceName() const
{
    return m_device.isEmpty() ? portDevice(m_commPort) : m_device;
}

bool WinSerialComm::open()
{
    if (PortOpen()) {
        m_error = QStringLiteral("the port is already open");
        return false;
    }
    const QString name = deviceName();
    // No sharing: the port is this program's alone while it is open.
    HANDLE h = ::CreateFileW(devicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_error = QStringLiteral("%1: %2").arg(name, systemError(::GetLastError()));
        return false;
    }
    ::SetupComm(h, InBufferSize, OutBufferSize);
    // Line controls as far as the device takes them: a virtual port may refuse some, which must
    // not fail the open. The line clock follows the settings either way.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (::GetCommState(h, &dcb)) {
        static const BYTE parities[] = {NOPARITY, EVENPARITY, ODDPARITY, MARKPARITY, SPACEPARITY};
        const int parityIndex = int(QByteArrayView("neoms").indexOf(m_line.parity));
        dcb.BaudRate = DWORD(m_line.baud);
        dcb.ByteSize = BYTE(m_line.dataBits);
        dcb.Parity = parities[std::max(0, parityIndex)];
        dcb.fParity = parityIndex > 0;
        dcb.StopBits = m_line.stopBits == 2     ? TWOSTOPBITS
                       : m_line.stopBits == 1.5 ? ONE5STOPBITS
                                                : ONESTOPBIT;
        dcb.fBinary = TRUE;
        // No flow control of any kind; DTR and RTS on, as a terminal leaves them.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        ::SetCommState(h, &dcb);
    }
    // Reads wait for the first character, then return after a short quiet gap; writes never
    // time out (pacing keeps them short).
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kReadGapMs;
    ::SetCommTimeouts(h, &timeouts);
    // Only what the receiver sends from now on counts: drop what waited before the open.
    ::PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);

    HANDLE wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake) {
        m_error = QStringLiteral("%1: %2").arg(name, systemError(::GetLastError()));
        ::CloseHandle(h);
        return false;
    }
    m_handle = h;
    m_wake = wake;
    m_rx.clear();
    m_tx.clear();
    m_txInFlight = 0;
    m_stop = false;
    m_failed = false;
    m_failure = 0;
    m_announced = false;
    m_pacer.restart(m_line.bitsPerChar() * 1e9 / m_line.baud);
    m_error.clear();
    m_io = std::thread([this] { ioLoop(); });
    return true;
}

void WinSerialComm::close()
{
    if (!PortOpen())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    ::SetEvent(HANDLE(m_wake));
    // The I/O thread hands what is still buffered to the driver first (bounded), then stops.
    m_io.join();
    ::CloseHandle(HANDLE(m_handle));
    ::CloseHandle(HANDLE(m_wake));
    m_handle = nullptr;
    m_wake = nullptr;
    std::lock_guard lock(m_mutex);
    m_rx.clear();
    m_tx.clear();
    m_txInFlight = 0;
}

int WinSerialComm::InBufferCount() const
{
    if (!PortOpen())
        return 0;
    std::lock_guard lock(m_mutex);
    return int(m_rx.size());
}

std::optional<char> WinSerialComm::Input()
{
    if (!PortOpen()) {
        m_error = QStringLiteral("the port is not open");
        return std::nullopt;
    }
    std::lock_guard lock(m_mutex);
    if (m_rx.isEmpty()) {
        m_error = QStringLiteral("no character waiting");
        return std::nullopt;
    }
    const char c = m_rx.front();
    const bool wasFull = m_rx.size() >= InBufferSize;
    m_rx.remove(0, 1);
    if (wasFull)
        ::SetEvent(HANDLE(m_wake)); // room again: the I/O thread resumes reading
    return c;
}

double WinSerialComm::driverQueued() const
{
    // On Windows the driver's queue counts the characters of writes not yet completed; under
    // Wine it is the Unix device's output queue.
    COMSTAT stat{};
    DWORD errors = 0;
    double driver = 0;
    if (::ClearCommError(HANDLE(m_handle), &errors, &stat))
        driver = stat.cbOutQue;
    std::lock_guard lock(m_mutex);
    return std::max(driver, double(m_txInFlight)) + double(m_tx.size());
}

double WinSerialComm::pendingChars() const
{
    if (!PortOpen())
        return 0;
    // A real UART that runs slower than its nominal rate shows up in the driver's queue.
    return std::max(m_pacer.pendingByClock(), driverQueued());
}

bool WinSerialComm::waitForRoom(qint64 chars)
{
    for (;;) {
        if (!PortOpen())
            return false;
        {
            std::lock_guard lock(m_mutex);
            if (m_failed)
                return false;
        }
        const double pending = pendingChars();
        if (pending + chars <= OutBufferSize)
            return true;
        const double target = std::max(0.0, OutBufferSize - chars - kWakeSlackChars);
        const int waitMs = m_pacer.msUntil(pending, target);
        // The event loop runs meanwhile: windows repaint and received characters are counted.
        // Input to windows is the caller's to block.
        QEventLoop loop;
        QTimer::singleShot(waitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        connect(this, &WinSerialComm::portLost, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool WinSerialComm::Output(const QByteArray &bytes)
{
    if (!PortOpen()) {
        m_error = QStringLiteral("the port is not open");
        return false;
    }
    for (qsizetype at = 0; at < bytes.size(); at += OutBufferSize) {
        const QByteArray chunk = bytes.mid(at, OutBufferSize);
        if (!waitForRoom(chunk.size()))
            break;
        {
            std::lock_guard lock(m_mutex);
            if (m_failed)
                break;
            m_tx.append(chunk);
        }
        ::SetEvent(HANDLE(m_wake));
        m_pacer.wrote(chunk.size());
    }
    std::unique_lock lock(m_mutex);
    const bool failed = m_failed;
    lock.unlock();
    if (!failed) {
        if (PortOpen())
            return true;
        m_error = QStringLiteral("the port is not open");
        return false;
    }
    // The device failed: close now rather than from the event loop, so the caller sees a closed
    // port at once.
    closeAfterFault();
    if (m_error.isEmpty())
        m_error = QStringLiteral("the port is not open");
    return false;
}

// Wakes the user-interface thread: received characters (OnComm) or a fault (the port closes).
// At most one announcement waits in the event queue at a time.
void WinSerialComm::announce(bool fault)
{
    if (!fault && m_announced.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this, fault] {
            if (fault) {
                closeAfterFault();
                return;
            }
            m_announced = false;
            if (InBufferCount() > 0)
                emit OnComm();
        },
        Qt::QueuedConnection);
}

void WinSerialComm::closeAfterFault()
{
    if (!PortOpen())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_failed)
            return;
        m_error = systemError(DWORD(m_failure));
    }
    ++m_faults;
    close();
    emit portLost();
    emit OnComm();
}

// The port's I/O thread: one overlapped read always waiting while the receive buffer has room,
// one overlapped write at a time for what Output() handed over.
void WinSerialComm::ioLoop()
{
    const HANDLE port = HANDLE(m_handle);
    const HANDLE wake = HANDLE(m_wake);
    OVERLAPPED rov{}, wov{};
    rov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char rbuf[kReadChunk];
    QByteArray wbuf;
    bool reading = false, writing = false;
    DWORD failure = 0;
    QElapsedTimer stopping;

    const auto fail = [&failure](DWORD code) {
        if (!failure)
            failure = code ? code : ERROR_GEN_FAILURE;
    };

    for (;;) {
        bool stop = false;
        DWORD room = 0;
        if (!writing && !failure) {
            std::lock_guard lock(m_mutex);
            wbuf.swap(m_tx);
            m_tx.clear();
            m_txInFlight = wbuf.size();
        }
        {
            std::lock_guard lock(m_mutex);
            stop = m_stop;
            room = DWORD(std::max<qsizetype>(0, InBufferSize - m_rx.size()));
        }
        if (!writing && !wbuf.isEmpty() && !failure) {
            ::ResetEvent(wov.hEvent);
            if (::WriteFile(port, wbuf.constData(), DWORD(wbuf.size()), nullptr, &wov) ||
                ::GetLastError() == ERROR_IO_PENDING)
                writing = true; // completion is picked up through the event either way
            else
                fail(::GetLastError());
        }
        if (!reading && room > 0 && !stop && !failure) {
            ::ResetEvent(rov.hEvent);
            if (::ReadFile(port, rbuf, std::min(room, kReadChunk), nullptr, &rov) ||
                ::GetLastError() == ERROR_IO_PENDING)
                reading = true;
            else
                fail(::GetLastError());
        }

        if (stop && !stopping.isValid())
            stopping.start();
        const bool flushed = !writing && (wbuf.isEmpty() || failure);
        if (failure || (stop && (flushed || stopping.elapsed() > kCloseFlushMs))) {
            if (reading)
                ::CancelIoEx(port, &rov);
            if (writing)
                ::CancelIoEx(port, &wov);
            DWORD n = 0;
            if (reading)
                ::GetOverlappedResult(port, &rov, &n, TRUE);
            if (writing)
                ::GetOverlappedResult(port, &wov, &n, TRUE);
            break;
        }

        HANDLE handles[3] = {wake};
        DWORD count = 1;
        if (reading)
            handles[count++] = rov.hEvent;
        if (writing)
            handles[count++] = wov.hEvent;
        ::WaitForMultipleObjects(count, handles, FALSE, stop ? 50 : INFINITE);

        DWORD n = 0;
        if (reading && ::WaitForSingleObject(rov.hEvent, 0) == WAIT_OBJECT_0) {
            reading = false;
            if (::GetOverlappedResult(port, &rov, &n, FALSE)) {
                if (n > 0) {
                    {
                        std::lock_guard lock(m_mutex);
                        m_rx.append(rbuf, qsizetype(n));
                    }
                    announce(false);
                }
            } else if (::GetLastError() != ERROR_OPERATION_ABORTED || !stop) {
                // The device went away (an adapter pulled, the line hung up).
                fail(::GetLastError());
            }
        }
        if (writing && ::WaitForSingleObject(wov.hEvent, 0) == WAIT_OBJECT_0) {
            writing = false;
            const bool ok = ::GetOverlappedResult(port, &wov, &n, FALSE);
            if (!ok)
                fail(::GetLastError());
            std::lock_guard lock(m_mutex);
            if (ok && n < DWORD(wbuf.size())) {
                // A partial write: the rest goes first next time, ahead of anything newer.
                m_tx.prepend(wbuf.mid(qsizetype(n)));
            }
            wbuf.clear();
            m_txInFlight = 0;
        }
    }

    ::CloseHandle(rov.hEvent);
    ::CloseHandle(wov.hEvent);
    if (failure) {
        {
            std::lock_guard lock(m_mutex);
            m_failed = true;
            m_failure = failure;
        }
        announce(true);
    }
}
