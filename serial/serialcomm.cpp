// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/serialcomm.h"

#include "serial/portmap.h"
#include "serial/serialerrortext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace
{
// A waiting write sleeps until this many characters have left beyond what it needs, so that it
// wakes about ten times a second rather than once per character; the line still has 300
// characters (160 ms at 19200 baud) ahead of it when the wait ends.
constexpr double kWakeSlackChars = 192;
// Below this lead (by the clock) gathered bytes go to the driver at once: two thirds of a
// second at 19200 baud would have to pass before the line ran dry.
constexpr double kLowLeadChars = SerialComm::OutBufferSize / 4;
// Closing hands what is left to the driver for at most this long; the backend's own bounded waits
// come on top, so that a close takes less than 2 s whatever the driver does.
constexpr int kCloseFlushMs = 1500;
} // namespace

SerialComm::SerialComm(QObject *parent) : QObject(parent)
{
    m_line = *LineSettings::parse(m_settings);
}

SerialComm::~SerialComm()
{
    // Backends close in their own destructors (releasePort); a port without one has no device.
    stopFeeder();
}

bool SerialComm::setSettings(const QString &settings)
{
    const auto parsed = LineSettings::parse(settings);
    if (!parsed) {
        setError(SerialError::Other, QStringLiteral("invalid settings: %1").arg(settings));
        return false;
    }
    m_settings = settings;
    m_line = *parsed;
    return true;
}

bool SerialComm::setCommPort(int port)
{
    if (PortOpen()) {
        setError(SerialError::Other, QStringLiteral("the port number cannot change while the port is open"));
        return false;
    }
    if (port < 1 || port > 4) {
        setError(SerialError::Other, QStringLiteral("invalid port number %1").arg(port));
        return false;
    }
    m_commPort = port;
    m_keptDevice.clear(); // the user chose the number again: look it up afresh
    return true;
}

bool SerialComm::setPortOpen(bool open)
{
    if (open)
        return this->open();
    if (!PortOpen()) {
        setError(SerialError::NotOpen, QStringLiteral("the port is not open"));
        return false;
    }
    close();
    return true;
}

QString SerialComm::deviceName() const
{
    if (!m_device.isEmpty())
        return m_device;
    return m_keptDevice.isEmpty() ? portDevice(m_commPort) : m_keptDevice;
}

QString SerialComm::portLabel() const
{
    if (!m_device.isEmpty())
        return m_device;
    const QString com = QStringLiteral("COM%1").arg(m_commPort);
    const QString device = deviceName();
    // On Windows COM3 is usually the device COM3 itself: the name once.
    if (device.isEmpty() || sameSerialDevice(device, com))
        return com;
    return QStringLiteral("%1 (%2)").arg(com, device);
}

QString SerialComm::errorMessage() const
{
    return serialErrorMessage(m_errorKind, m_errorFromOpening,
                              m_openedLabel.isEmpty() ? portLabel() : m_openedLabel, m_error, m_settings);
}

void SerialComm::setError(SerialError kind, const QString &text)
{
    m_errorFromOpening = false;
    m_errorKind = kind;
    m_error = text;
}

bool SerialComm::open()
{
    if (PortOpen()) {
        setError(SerialError::NotOpen, QStringLiteral("the port is already open"));
        return false;
    }
    m_openedLabel = portLabel();
    const QString device = deviceName();
    if (device.isEmpty()) {
        // Nothing behind this number: the same failure as a device that is not there.
        setError(SerialError::Missing, QStringLiteral("COM%1: no serial port found for it").arg(m_commPort));
        m_errorFromOpening = true;
        return false;
    }
    // An abort this thread has not taken in yet may have been meant for this very opening (a stop
    // pressed as the port was about to open): it ends the opening too.
    const auto aborted = [this] {
        setError(SerialError::Aborted, QStringLiteral("aborted"));
        m_errorFromOpening = true;
        return false;
    };
    if (abortPending())
        return aborted();
    const DeviceResult opened = openDevice(device, m_line);
    if (opened.kind != SerialError::None) {
        setError(opened.kind, opened.systemText);
        m_errorFromOpening = true;
        return false;
    }
    if (abortPending()) {
        closeDevice(0);
        return aborted();
    }
    if (m_device.isEmpty())
        m_keptDevice = device;
    {
        std::lock_guard<PortLock> lock(m_lock);
        m_pacer.restart(m_line.bitsPerChar() * 1e9 / m_line.baud);
        m_gatheredCount = 0;
        m_driverBound = 0;
        m_handedTotal = 0;
        m_leftSeen = 0;
        m_lastMove = Clock::now();
        m_queueCoarse = false;
    }
    m_open = true;
    m_faultPending = false;
    m_feedFailed = false;
    setError(SerialError::None, QString());
    startFeeder();
    return true;
}

void SerialComm::close()
{
    if (!m_open)
        return;
    if (abortPending()) { // nothing more goes out
        closeAfterAbort();
        return;
    }
    // Hand what is still gathered to the driver before closing, or it would be lost.
    stopFeeder();
    QElapsedTimer flush;
    flush.start();
    while (gatheredChars() > 0 && flush.elapsed() < kCloseFlushMs) {
        if (!handOver())
            break;
        if (gatheredChars() > 0)
            QThread::msleep(5); // the driver is full: it drains at the line's pace
    }
    // The driver gets as long as the line needs for what it still holds, plus a margin.
    const double drainMs = pendingChars() * m_pacer.charNs() / 1e6 + 250;
    {
        std::lock_guard<PortLock> lock(m_lock);
        m_gatheredCount = 0;
    }
    m_open = false;
    closeDevice(int(std::clamp<double>(drainMs, 1, std::max<double>(1, kCloseFlushMs - flush.elapsed()))));
}

void SerialComm::releasePort()
{
    if (m_open)
        close();
    stopFeeder();
}

int SerialComm::InBufferCount() const
{
    return m_open ? deviceAvailable() : 0;
}

std::optional<char> SerialComm::Input()
{
    if (!m_open) {
        setError(SerialError::NotOpen, QStringLiteral("the port is not open"));
        return std::nullopt;
    }
    const std::optional<char> c = readDevice();
    if (!c)
        m_error = QStringLiteral("no character waiting");
    return c;
}

int SerialComm::lineErrorCount() const
{
    return deviceLineErrors();
}

int SerialComm::gatheredChars() const
{
    std::lock_guard<PortLock> lock(m_lock);
    return m_gatheredCount;
}

double SerialComm::pendingChars() const
{
    if (!m_open)
        return 0;
    // A real UART that runs slower than its nominal rate shows up in the driver's queue.
    std::lock_guard<PortLock> lock(m_lock);
    const double byClock = m_pacer.pendingByClock();
    return (m_queueCoarse ? byClock : std::max(byClock, deviceQueued())) + m_gatheredCount;
}

// The characters ahead on the line: by the clock, or by the driver where it holds more (a UART that
// runs slow) and counts bytes.
double SerialComm::leadLocked(double pendingByClock) const
{
    return m_queueCoarse ? pendingByClock : std::max(pendingByClock, m_driverBound);
}

bool SerialComm::hasRoomFor(double pendingByClock, qint64 chars) const
{
    return leadLocked(pendingByClock) + m_gatheredCount + double(chars) <= OutBufferSize;
}

// The driver's queue, afresh. A driver that holds more than it was ever handed since the opening
// counts something else than bytes (cdc-acm: its busy buffers times their size, 1280 for a single
// byte in flight): from then on the clock alone paces this opening, and the answer only tells
// whether the line moves.
double SerialComm::askDriverLocked()
{
    const double queued = deviceQueued();
    if (queued > double(m_handedTotal))
        m_queueCoarse = true;
    return queued;
}

bool SerialComm::handOver()
{
    std::lock_guard<PortLock> lock(m_lock);
    return handOverLocked();
}

// Gives what is gathered to the driver; what a full driver does not take stays gathered, in order.
// False when the device failed (the gathered bytes are dropped with the port).
bool SerialComm::handOverLocked()
{
    if (abortPending()) // nothing goes to the driver after abort(); the port closes
        m_gatheredCount = 0;
    if (m_gatheredCount == 0)
        return true;
    int code = 0;
    const qint64 done = writeDevice(m_gathered.data(), m_gatheredCount, code);
    if (done < 0) {
        m_feedError = code;
        m_gatheredCount = 0;
        return false;
    }
    std::copy(m_gathered.begin() + done, m_gathered.begin() + m_gatheredCount, m_gathered.begin());
    m_gatheredCount -= int(done);
    m_pacer.wrote(done);
    m_driverBound += double(done);
    m_handedTotal += done;
    if (done > 0) // the driver had room: the line moves
        m_lastMove = Clock::now();
    if (done > 0 && m_handedTotal == done)
        askDriverLocked(); // the first bytes of an opening show whether the driver counts bytes
    return true;
}

void SerialComm::startFeeder()
{
    m_stopFeeder = false;
    m_feederIdle = false;
    m_feeder = std::thread([this] { feed(); });
}

void SerialComm::stopFeeder()
{
    if (!m_feeder.joinable())
        return;
    {
        std::lock_guard<PortLock> lock(m_lock);
        m_stopFeeder = true;
    }
    m_feederWake.notify_one();
    m_feeder.join();
}

// The feeder thread: hands the gathered bytes over when the line's lead falls to a quarter of the
// buffer, should the writer not have done so by then. While the line has a longer lead it sleeps
// until that lead would run short, whether bytes are gathered or not: gathering cannot bring that
// moment closer, so the writer need not wake it (a writer that keeps writing hands over before
// each of its waits, and the feeder then only looks again). With no lead and nothing gathered it
// sleeps until the writer wakes it. A failed hand-over is left for the user-interface thread,
// which closes the port.
void SerialComm::feed()
{
    std::unique_lock<PortLock> lock(m_lock);
    while (!m_stopFeeder) {
        const qint64 untilShort = qint64((m_pacer.pendingByClock() - kLowLeadChars) * m_pacer.charNs());
        if (untilShort > 0) {
            m_feederWake.wait_for(lock, std::chrono::nanoseconds(untilShort));
            continue;
        }
        if (m_gatheredCount == 0) {
            m_feederIdle = true;
            m_feederWake.wait(lock);
            m_feederIdle = false;
            continue;
        }
        if (!handOverLocked()) {
            m_feedFailed = true;
            QMetaObject::invokeMethod(this, &SerialComm::noteFeedFailure, Qt::QueuedConnection);
            m_feederIdle = true;
            m_feederWake.wait(lock, [this] { return m_stopFeeder; });
            return;
        }
        if (m_gatheredCount > 0) // the driver is full: try again once it drained a little
            m_feederWake.wait_for(lock, std::chrono::milliseconds(5));
    }
}

// A hand-over failed (the device went away): the port closes as for any port fault. True when
// there was such a failure.
bool SerialComm::noteFeedFailure()
{
    if (!m_feedFailed)
        return false;
    m_feedFailed = false;
    if (!m_open)
        return true;
    int code = 0;
    {
        std::lock_guard<PortLock> lock(m_lock);
        code = m_feedError;
    }
    setError(SerialError::Lost, deviceErrorText(code));
    m_faultPending = true;
    closeAfterFault();
    return true;
}

#ifdef Q_OS_WIN
void SerialComm::waitMs(int ms)
{
    // The event loop runs meanwhile: the driver gets the buffered bytes, windows repaint and
    // received characters are counted. Input to windows is the caller's to block. Qt's loop on
    // Windows has no timeout of its own: a wait in it costs a timer set and killed, and its end a
    // message posted to itself, each a round trip to Wine's server. The system's wait has one.
    const int ended = m_waitsEnded;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0 || m_waitsEnded != ended)
            return;
        if (::MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(left), QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
            WAIT_OBJECT_0)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
#else
void SerialComm::waitMs(int ms)
{
    // The event loop runs meanwhile: the driver gets the buffered bytes, windows repaint and
    // received characters are counted. Input to windows is the caller's to block.
    if (m_waiting) {
        // A handler that runs during a wait writes too: it waits in a loop of its own.
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        connect(this, &SerialComm::portLost, &loop, &QEventLoop::quit);
        m_activeLoops.push_back(&loop);
        loop.exec();
        m_activeLoops.pop_back();
        return;
    }
    if (!m_waitLoop) {
        m_waitLoop = std::make_unique<QEventLoop>();
        m_wakeTimer = std::make_unique<QTimer>();
        m_wakeTimer->setSingleShot(true);
        m_wakeTimer->setTimerType(Qt::PreciseTimer);
        connect(m_wakeTimer.get(), &QTimer::timeout, m_waitLoop.get(), &QEventLoop::quit);
        connect(this, &SerialComm::portLost, m_waitLoop.get(), &QEventLoop::quit);
    }
    m_waiting = true;
    m_activeLoops.push_back(m_waitLoop.get());
    m_wakeTimer->start(ms);
    m_waitLoop->exec();
    m_wakeTimer->stop();
    m_activeLoops.pop_back();
    m_waiting = false;
}
#endif

// Whether the line has stood still for the stall deadline, by a fresh look at the driver's queue:
// it moves while the driver takes bytes or its queue falls, and stands still only while something
// waits to go.
bool SerialComm::checkStallLocked(double queued)
{
    const auto now = Clock::now();
    const double left = double(m_handedTotal) - queued;
    if (left > m_leftSeen || (m_gatheredCount == 0 && queued <= 0)) {
        m_leftSeen = std::max(m_leftSeen, left);
        m_lastMove = now;
        return false;
    }
    return now - m_lastMove >= std::chrono::milliseconds(m_stallMs);
}

bool SerialComm::waitForRoom(qint64 chars)
{
    for (;;) {
        if (abortPending())
            closeAfterAbort();
        if (m_faultPending)
            closeAfterFault();
        if (!m_open || noteFeedFailure())
            return false;
        std::unique_lock<PortLock> lock(m_lock);
        if (hasRoomFor(m_pacer.pendingByClock(), chars))
            return true;
        // Short of room by the clock or by the driver's last answer: ask the driver afresh.
        const double queued = askDriverLocked();
        m_driverBound = queued;
        if (hasRoomFor(m_pacer.pendingByClock(), chars))
            return true;
        if (checkStallLocked(queued)) {
            lock.unlock();
            setError(SerialError::Stalled, QString());
            m_faultPending = true;
            closeAfterFault();
            return false;
        }
        // About to wait: the driver gets everything gathered first, so the line never waits for
        // bytes held here.
        if (!handOverLocked()) {
            m_feedFailed = true;
            lock.unlock();
            noteFeedFailure();
            return false;
        }
        const double pending = leadLocked(m_pacer.pendingByClock()) + m_gatheredCount;
        if (pending + double(chars) <= OutBufferSize)
            return true;
        const double target = std::max(0.0, OutBufferSize - double(chars) - kWakeSlackChars);
        const int ms = m_pacer.msUntil(pending, target);
        lock.unlock();
        waitMs(ms);
    }
}

bool SerialComm::Output(const QByteArray &bytes)
{
    if (abortPending())
        closeAfterAbort();
    if (m_faultPending)
        closeAfterFault();
    noteFeedFailure();
    if (!m_open) {
        // Why the port closed under the writer stays the error.
        if (m_errorKind != SerialError::Lost && m_errorKind != SerialError::Stalled &&
            m_errorKind != SerialError::Aborted)
            setError(SerialError::NotOpen, QStringLiteral("the port is not open"));
        return false;
    }
    for (qsizetype at = 0; at < bytes.size(); at += OutBufferSize) {
        const qsizetype chars = std::min<qsizetype>(OutBufferSize, bytes.size() - at);
        std::unique_lock<PortLock> lock(m_lock);
        double byClock = m_pacer.pendingByClock();
        if (!hasRoomFor(byClock, chars)) {
            lock.unlock();
            if (!waitForRoom(chars))
                return false;
            lock.lock();
            byClock = m_pacer.pendingByClock();
        }
        const bool wasEmpty = m_gatheredCount == 0;
        std::copy_n(bytes.constData() + at, chars, m_gathered.data() + m_gatheredCount);
        m_gatheredCount += int(chars);
        // While the lead is short the bytes go to the driver at once.
        if (byClock < kLowLeadChars) {
            if (!handOverLocked()) {
                m_feedFailed = true;
                lock.unlock();
                noteFeedFailure();
                return false;
            }
        } else if (wasEmpty && m_feederIdle) {
            lock.unlock();
            m_feederWake.notify_one();
        }
    }
    if (abortPending()) { // from another thread meanwhile: what was gathered is gone
        closeAfterAbort();
        return false;
    }
    if (m_faultPending) {
        // Outside the notifier now, so the dead port can be closed at once.
        closeAfterFault();
        return false;
    }
    return true;
}

void SerialComm::deviceFailed(SerialError kind, const QString &systemText)
{
    if (!m_open || m_faultPending)
        return;
    // Left open, a dead port would report the same failure thousands of times a second: close it
    // from the event loop, outside the notifier that is reporting.
    setError(kind, systemText);
    m_faultPending = true;
    QMetaObject::invokeMethod(this, &SerialComm::closeAfterFault, Qt::QueuedConnection);
}

void SerialComm::closeAfterFault()
{
    if (!m_faultPending)
        return;
    m_faultPending = false;
    if (!m_open)
        return;
    dropAndClose();
    ++m_waitsEnded;
    emit portLost();
    emit OnComm();
}

void SerialComm::abort()
{
    ++m_abortCount;
    {
        // A hand-over under way (the feeder's) ends before this returns, and none starts after it:
        // handOverLocked() sees the abort. What was gathered goes with the port.
        std::lock_guard<PortLock> lock(m_lock);
        m_gatheredCount = 0;
    }
    abortDevice();
    m_feederWake.notify_one();
    if (QThread::currentThread() == thread())
        closeAfterAbort();
    else
        QMetaObject::invokeMethod(this, &SerialComm::closeAfterAbort, Qt::QueuedConnection);
}

// On the port's thread after abort(): closes without handing anything more over, and ends every
// wait, so that the writer returns at once. The abort counts as taken in only once the port is
// closed, so that the feeder hands nothing over meanwhile.
void SerialComm::closeAfterAbort()
{
    const int count = m_abortCount.load();
    if (count == m_abortTaken.load())
        return;
    for (QEventLoop *loop : m_activeLoops)
        loop->quit();
    ++m_waitsEnded;
    if (m_open) {
        m_faultPending = false;
        dropAndClose();
        setError(SerialError::Aborted, QStringLiteral("aborted"));
    }
    m_abortTaken = count;
}

// Closes at once: the gathered bytes go with the port, as the driver's own queue does.
void SerialComm::dropAndClose()
{
    stopFeeder();
    {
        std::lock_guard<PortLock> lock(m_lock);
        m_gatheredCount = 0;
    }
    m_feedFailed = false;
    m_open = false;
    closeDevice(0);
}

// A port without a device: it never opens.
SerialComm::DeviceResult SerialComm::openDevice(const QString &, const LineSettings &)
{
    return {SerialError::Other, QStringLiteral("no serial device")};
}

void SerialComm::closeDevice(int) {}

qint64 SerialComm::writeDevice(const char *, qint64, int &errorCode)
{
    errorCode = 0;
    return -1;
}

double SerialComm::deviceQueued() const
{
    return 0;
}

int SerialComm::deviceAvailable() const
{
    return 0;
}

std::optional<char> SerialComm::readDevice()
{
    return std::nullopt;
}

int SerialComm::deviceLineErrors() const
{
    return 0;
}

QString SerialComm::deviceErrorText(int) const
{
    return {};
}
