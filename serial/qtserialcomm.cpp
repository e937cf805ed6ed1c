// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/qtserialcomm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

QtSerialComm::QtSerialComm(QObject *parent) : SerialComm(parent) {}

QtSerialComm::~QtSerialComm()
{
    releasePort();
}

namespace
{
// The device node a port name stands for: QSerialPort takes "ttyUSB0" for "/dev/ttyUSB0".
QString nodePath(const QString &device)
{
    return device.contains(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
}

bool isCharacterDevice(const QString &path, bool &exists)
{
    struct stat st {
    };
    exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    return exists && S_ISCHR(st.st_mode);
}
} // namespace

// QSerialPort folds "busy", "locked by another program" and "no permission" into one error, and
// reports a device that is no terminal with the system's bare words: tell them apart here.
SerialComm::DeviceResult QtSerialComm::classifyFailure(const QString &device) const
{
    const QString path = nodePath(device);
    const QString text = m_port.errorString();
    bool exists = false;
    const bool character = isCharacterDevice(path, exists);
    if (!exists || m_port.error() == QSerialPort::DeviceNotFoundError)
        return {SerialError::Missing, text};
    if (!character)
        return {SerialError::NotSerial, text};
    if (m_port.error() == QSerialPort::PermissionError) {
        if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES)
            return {SerialError::NoPermission, text};
        return {SerialError::Busy, text};
    }
    // Some other failure: a character device that is no terminal (/dev/null) says so.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        const bool tty = ::isatty(fd);
        ::close(fd);
        if (!tty)
            return {SerialError::NotSerial, text};
    }
    return {SerialError::Other, text};
}

SerialComm::DeviceResult QtSerialComm::openDevice(const QString &device, const LineSettings &line)
{
    bool exists = false;
    if (!isCharacterDevice(nodePath(device), exists) && exists)
        return {SerialError::NotSerial, QString::fromLocal8Bit(std::strerror(ENOTTY))};
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite)) {
        const DeviceResult failure = classifyFailure(device);
        m_port.clearError();
        return failure;
    }
    // Optional line controls: a pseudo-terminal or an odd adapter may refuse some of them, which
    // must not fail the open. The line clock follows the settings either way.
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                   QSerialPort::OddParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    const int parityIndex = int(QByteArrayView("neoms").indexOf(line.parity));
    m_port.setBaudRate(line.baud);
    m_port.setDataBits(QSerialPort::DataBits(line.dataBits));
    m_port.setParity(parities[std::max(0, parityIndex)]);
    m_port.setStopBits(line.stopBits == 2     ? QSerialPort::TwoStop
                       : line.stopBits == 1.5 ? QSerialPort::OneAndHalfStop
                                              : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.clearError();
    // Only what the receiver sends from now on counts: drop what waited before the open.
    m_port.clear(QSerialPort::Input);
    m_fd = int(m_port.handle());
    // QSerialPort's own reader would take the hang-up for an error (Qt before 6.7.1) or for
    // nothing at all, waking for ever (later Qt): it stays off, as nothing here reads through
    // QSerialPort, and the descriptor is read below.
    for (QSocketNotifier *notifier : m_port.findChildren<QSocketNotifier *>())
        if (notifier->type() == QSocketNotifier::Read)
            notifier->setEnabled(false);
    m_received.clear();
    m_reader = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
    connect(m_reader.get(), &QSocketNotifier::activated, this, &QtSerialComm::onReadable);
    m_lineErrorsAtOpen = lineErrorsNow();
    m_lineErrorsAtClose = 0;
    return {};
}

void QtSerialComm::closeDevice(int flushMs)
{
    if (!m_port.isOpen())
        return;
    m_reader.reset();
    m_received.clear();
    m_lineErrorsAtClose = deviceLineErrors();
    if (flushMs == 0) {
        // A fault or an abort: what the driver holds goes with the port.
        ::tcflush(m_fd, TCIOFLUSH);
    } else {
        // What the driver still holds leaves at the old settings, before QSerialPort restores the
        // previous ones (at once, TCSANOW); what a stuck line has not taken by then is dropped,
        // or the kernel would hold the close for up to 30 s.
        QElapsedTimer clock;
        clock.start();
        while (deviceQueued() > 0 && clock.elapsed() < flushMs)
            QThread::msleep(5);
        if (deviceQueued() > 0)
            ::tcflush(m_fd, TCOFLUSH);
    }
    m_port.close();
    m_fd = -1;
}

qint64 QtSerialComm::writeDevice(const char *data, qint64 size, int &errorCode)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            errorCode = n < 0 ? errno : EIO;
            return -1;
        }
    }
    return done;
}

double QtSerialComm::deviceQueued() const
{
    int queued = 0;
    if (m_fd >= 0 && ::ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        return queued;
    return 0;
}

int QtSerialComm::deviceAvailable() const
{
    return int(m_received.size());
}

std::optional<char> QtSerialComm::readDevice()
{
    if (m_received.isEmpty())
        return std::nullopt;
    const char c = m_received.front();
    m_received.remove(0, 1);
    // A full buffer stopped the reader (the rest waits in the driver); there is room again.
    if (m_reader && !m_reader->isEnabled() && m_port.isOpen())
        m_reader->setEnabled(true);
    return c;
}

void QtSerialComm::onReadable()
{
    const qsizetype room = InBufferSize - m_received.size();
    if (room <= 0) {
        m_reader->setEnabled(false);
        return;
    }
    char buf[InBufferSize];
    const ssize_t n = ::read(m_fd, buf, size_t(room));
    if (n > 0) {
        m_received.append(buf, qsizetype(n));
        emit OnComm();
        return;
    }
    const int error = n < 0 ? errno : 0;
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
        return;
    if (n == 0) {
        // A terminal read without waiting gives 0 for "nothing yet" too (no minimum count is
        // set); only with the hang-up flagged is it the end of the line.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) < 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            return;
    }
    // The line hung up or the device went away: the reader stops at once, the port closes from
    // the event loop.
    m_reader->setEnabled(false);
    deviceFailed(SerialError::Lost,
                 error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("hang-up"));
}

// The driver's counters of framing, parity and overrun errors (serial drivers and most USB
// adapters keep them; a pseudo-terminal does not).
int QtSerialComm::lineErrorsNow() const
{
#ifdef Q_OS_LINUX
    serial_icounter_struct counts{};
    if (m_fd >= 0 && ::ioctl(m_fd, TIOCGICOUNT, &counts) == 0)
        return counts.frame + counts.parity + counts.overrun + counts.buf_overrun;
#endif
    return 0;
}

int QtSerialComm::deviceLineErrors() const
{
    if (!m_port.isOpen())
        return m_lineErrorsAtClose;
    return std::max(0, lineErrorsNow() - m_lineErrorsAtOpen);
}

QString QtSerialComm::deviceErrorText(int errorCode) const
{
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

std::unique_ptr<SerialComm> makeSerialComm(QObject *parent)
{
    return std::make_unique<QtSerialComm>(parent);
}
