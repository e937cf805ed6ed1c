#include "qtserialcomm.h"

#include "portmap.h"

#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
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
constexpr int kCloseFlushMs = 2000;
// A writer that stopped without returning to the event loop has its last bytes handed over this
// long after they were gathered (or sooner, when the lead runs short).
constexpr qint64 kMaxHoldNs = 20'000'000;
} // namespace

QtSerialComm::QtSerialComm(QObject *parent) : SerialComm(parent)
{
    m_line = *LineSettings::parse(m_settings);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialComm::OnComm);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialComm::onError);
    m_wakeTimer.setSingleShot(true);
    m_wakeTimer.setTimerType(Qt::PreciseTimer);
}

QtSerialComm::~QtSerialComm()
{
    close();
    stopFeeder();
}

bool QtSerialComm::setSettings(const QString &settings)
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

bool QtSerialComm::setCommPort(int port)
{
    if (m_port.isOpen()) {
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

bool QtSerialComm::setPortOpen(bool open)
{
    if (open)
        return this->open();
    if (!m_port.isOpen()) {
        m_error = QStringLiteral("the port is not open");
        return false;
    }
    close();
    return true;
}

QString QtSerialComm::deviceName() const
{
    return m_device.isEmpty() ? portDevice(m_commPort) : m_device;
}

bool QtSerialComm::open()
{
    if (m_port.isOpen()) {
        m_error = QStringLiteral("the port is already open");
        return false;
    }
    const QString device = deviceName();
    if (device.isEmpty()) {
        // Nothing behind this number: the same failure as a device that is not there.
        m_error = QStringLiteral("COM%1: no serial port found for it").arg(m_commPort);
        return false;
    }
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_error = QStringLiteral("%1: %2").arg(m_port.portName(), m_port.errorString());
        m_port.clearError();
        return false;
    }
    // Optional line controls: a pseudo-terminal or an odd adapter may refuse some of them, which
    // must not fail the open. The line clock follows the settings either way.
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                   QSerialPort::OddParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    const int parityIndex = int(QByteArrayView("neoms").indexOf(m_line.parity));
    m_port.setBaudRate(m_line.baud);
    m_port.setDataBits(QSerialPort::DataBits(m_line.dataBits));
    m_port.setParity(parities[std::max(0, parityIndex)]);
    m_port.setStopBits(m_line.stopBits == 2     ? QSerialPort::TwoStop
                       : m_line.stopBits == 1.5 ? QSerialPort::OneAndHalfStop
                                                : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.clearError();
    m_port.setReadBufferSize(InBufferSize);
    // Only what the receiver sends from now on counts: drop what waited before the open.
    m_port.clear(QSerialPort::Input);

    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pacer.restart(m_line.bitsPerChar() * 1e9 / m_line.baud);
        m_gatheredCount = 0;
        m_driverBound = 0;
        m_fd = int(m_port.handle());
    }
    m_faultPending = false;
    m_feedFailed = false;
    m_error.clear();
    startFeeder();
    return true;
}

void QtSerialComm::close()
{
    if (!m_port.isOpen())
        return;
    // Hand what is still gathered or buffered to the driver before closing, or it would be lost.
    stopFeeder();
    QElapsedTimer flush;
    flush.start();
    while (gatheredChars() > 0 && flush.elapsed() < kCloseFlushMs) {
        if (!handOver())
            break;
        if (gatheredChars() > 0)
            QThread::msleep(5); // the driver is full: it drains at the line's pace
    }
    while (m_port.bytesToWrite() > 0 && flush.elapsed() < kCloseFlushMs) {
        if (!m_port.waitForBytesWritten(int(kCloseFlushMs - flush.elapsed())))
            break;
    }
    m_port.close();
}

int QtSerialComm::InBufferCount() const
{
    return m_port.isOpen() ? int(m_port.bytesAvailable()) : 0;
}

std::optional<char> QtSerialComm::Input()
{
    if (!m_port.isOpen()) {
        m_error = QStringLiteral("the port is not open");
        return std::nullopt;
    }
    char c = 0;
    if (!m_port.getChar(&c)) {
        m_error = m_port.errorString();
        return std::nullopt;
    }
    return c;
}

double QtSerialComm::driverQueued() const
{
#ifdef Q_OS_UNIX
    int queued = 0;
    if (m_port.isOpen() && ::ioctl(int(m_port.handle()), TIOCOUTQ, &queued) == 0 && queued > 0)
        return queued;
#endif
    return 0;
}

int QtSerialComm::gatheredChars() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_gatheredCount;
}

double QtSerialComm::pendingChars() const
{
    if (!m_port.isOpen())
        return 0;
    // A real UART that runs slower than its nominal rate shows up in the driver's queue.
    const double byDriver = driverQueued() + double(m_port.bytesToWrite());
    std::lock_guard<std::mutex> lock(m_lock);
    return std::max(m_pacer.pendingByClock(), byDriver) + m_gatheredCount;
}

bool QtSerialComm::hasRoomFor(double pendingByClock, qint64 chars) const
{
    return std::max(pendingByClock, m_driverBound) + m_gatheredCount + double(chars) <= OutBufferSize;
}

bool QtSerialComm::handOver()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return handOverLocked();
}

// Writes what is gathered to the driver; what a full driver does not take stays gathered, in
// order. False when the write failed (the gathered bytes are dropped with the port).
bool QtSerialComm::handOverLocked()
{
    if (m_gatheredCount == 0)
        return true;
    int done = 0;
#ifdef Q_OS_UNIX
    while (done < m_gatheredCount) {
        const ssize_t n = ::write(m_fd, m_gathered.data() + done, size_t(m_gatheredCount - done));
        if (n > 0) {
            done += int(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            m_feedErrno = n < 0 ? errno : EIO;
            m_gatheredCount = 0;
            return false;
        }
    }
#else
    if (m_port.write(m_gathered.data(), m_gatheredCount) != m_gatheredCount) {
        m_feedErrno = EIO;
        m_gatheredCount = 0;
        return false;
    }
    m_port.flush();
    done = m_gatheredCount;
#endif
    std::copy(m_gathered.begin() + done, m_gathered.begin() + m_gatheredCount, m_gathered.begin());
    m_gatheredCount -= done;
    m_pacer.wrote(done);
    m_driverBound += double(done);
    return true;
}

void QtSerialComm::startFeeder()
{
#ifdef Q_OS_UNIX
    m_stopFeeder = false;
    m_feederIdle = false;
    m_feeder = std::thread([this] { feed(); });
#endif
}

void QtSerialComm::stopFeeder()
{
    if (!m_feeder.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopFeeder = true;
    }
    m_feederWake.notify_one();
    m_feeder.join();
}

// The feeder thread: sleeps while nothing is gathered or the line's lead is long enough, and hands
// the gathered bytes over when the lead falls to a quarter of the buffer. A failed write is left
// for the user-interface thread, which closes the port.
void QtSerialComm::feed()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopFeeder) {
        if (m_gatheredCount == 0) {
            m_feederIdle = true;
            m_feederWake.wait(lock);
            m_feederIdle = false;
            continue;
        }
        // Whichever comes first: the lead falls short, or the bytes have waited kMaxHoldNs.
        const qint64 untilShort = qint64((m_pacer.pendingByClock() - kLowLeadChars) * m_pacer.charNs());
        const qint64 untilOld =
            kMaxHoldNs -
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_gatheredSince).count();
        const qint64 wait = std::min(untilShort, untilOld);
        if (wait > 0) {
            m_feederWake.wait_for(lock, std::chrono::nanoseconds(wait));
            continue;
        }
        if (!handOverLocked()) {
            m_feedFailed = true;
            QMetaObject::invokeMethod(this, &QtSerialComm::noteFeedFailure, Qt::QueuedConnection);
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
bool QtSerialComm::noteFeedFailure()
{
    if (!m_feedFailed)
        return false;
    m_feedFailed = false;
    if (!m_port.isOpen())
        return true;
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        error = m_feedErrno;
    }
    m_error = QStringLiteral("write failed: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    m_faultPending = true;
    closeAfterFault();
    return true;
}

void QtSerialComm::waitMs(int ms)
{
    // The event loop runs meanwhile: the driver gets the buffered bytes, windows repaint and
    // received characters are counted. Input to windows is the caller's to block.
    if (m_waiting) {
        // A handler that runs during a wait writes too: it waits in a loop of its own.
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        connect(this, &QtSerialComm::portLost, &loop, &QEventLoop::quit);
        loop.exec();
        return;
    }
    if (!m_waitLoop) {
        m_waitLoop = std::make_unique<QEventLoop>();
        connect(&m_wakeTimer, &QTimer::timeout, m_waitLoop.get(), &QEventLoop::quit);
        connect(this, &QtSerialComm::portLost, m_waitLoop.get(), &QEventLoop::quit);
    }
    m_waiting = true;
    m_wakeTimer.start(ms);
    m_waitLoop->exec();
    m_wakeTimer.stop();
    m_waiting = false;
}

bool QtSerialComm::waitForRoom(qint64 chars)
{
    for (;;) {
        if (!m_port.isOpen() || noteFeedFailure())
            return false;
        std::unique_lock<std::mutex> lock(m_lock);
        if (hasRoomFor(m_pacer.pendingByClock(), chars))
            return true;
        // Short of room by the clock or by the driver's last answer: ask the driver afresh.
        m_driverBound = driverQueued() + double(m_port.bytesToWrite());
        if (hasRoomFor(m_pacer.pendingByClock(), chars))
            return true;
        // About to wait: the driver gets everything gathered first, so the line never waits for
        // bytes held here.
        if (!handOverLocked()) {
            m_feedFailed = true;
            lock.unlock();
            noteFeedFailure();
            return false;
        }
        const double pending = std::max(m_pacer.pendingByClock(), m_driverBound) + m_gatheredCount;
        if (pending + double(chars) <= OutBufferSize)
            return true;
        const double target = std::max(0.0, OutBufferSize - double(chars) - kWakeSlackChars);
        const int ms = m_pacer.msUntil(pending, target);
        lock.unlock();
        waitMs(ms);
    }
}

bool QtSerialComm::Output(const QByteArray &bytes)
{
    if (m_faultPending)
        closeAfterFault();
    noteFeedFailure();
    if (!m_port.isOpen()) {
        m_error = QStringLiteral("the port is not open");
        return false;
    }
    for (qsizetype at = 0; at < bytes.size(); at += OutBufferSize) {
        const qsizetype chars = std::min<qsizetype>(OutBufferSize, bytes.size() - at);
        std::unique_lock<std::mutex> lock(m_lock);
        double byClock = m_pacer.pendingByClock();
        if (!hasRoomFor(byClock, chars)) {
            lock.unlock();
            if (!waitForRoom(chars))
                return false;
            lock.lock();
            byClock = m_pacer.pendingByClock();
        }
        const bool wasEmpty = m_gatheredCount == 0;
        if (wasEmpty)
            m_gatheredSince = Clock::now();
        std::copy_n(bytes.constData() + at, chars, m_gathered.data() + m_gatheredCount);
        m_gatheredCount += int(chars);
        // While the lead is short (and where no feeder runs) the bytes go to the driver at once.
        if (byClock < kLowLeadChars || !m_feeder.joinable()) {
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
    if (m_faultPending) {
        // Outside the notifier now, so the dead port can be closed at once.
        closeAfterFault();
        return false;
    }
    return true;
}

void QtSerialComm::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        break;
    default:
        return;
    }
    if (!m_port.isOpen() || m_faultPending)
        return;
    // The device went away (cable pulled, adapter unplugged, peer gone). Left open, the port
    // would report the same failure thousands of times a second: close it from the event loop,
    // outside the notifier that is reporting.
    m_error = m_port.errorString();
    m_faultPending = true;
    QMetaObject::invokeMethod(this, &QtSerialComm::closeAfterFault, Qt::QueuedConnection);
}

void QtSerialComm::closeAfterFault()
{
    if (!m_faultPending)
        return;
    m_faultPending = false;
    if (!m_port.isOpen())
        return;
    ++m_faults;
    // Gathered bytes go with the port, as the driver's own queue does.
    stopFeeder();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_gatheredCount = 0;
    }
    m_feedFailed = false;
    m_port.clear(QSerialPort::AllDirections);
    m_port.close();
    emit portLost();
    emit OnComm();
}
