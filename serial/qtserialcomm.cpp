// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qtserialcomm.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

QtSerialComm::QtSerialComm(QObject *parent) : SerialComm(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialComm::OnComm);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialComm::onError);
}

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
    m_port.setReadBufferSize(InBufferSize);
    // Only what the receiver sends from now on counts: drop what waited before the open.
    m_port.clear(QSerialPort::Input);
    m_fd = int(m_port.handle());
    m_lineErrorsAtOpen = lineErrorsNow();
    m_lineErrorsAtClose = 0;
    return {};
}

void QtSerialComm::closeDevice(int flushMs)
{
    if (!m_port.isOpen())
        return;
    m_lineErrorsAtClose = deviceLineErrors();
    if (flushMs == 0) // a fault: what the driver holds goes with the port
        m_port.clear(QSerialPort::AllDirections);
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
    return m_port.isOpen() ? int(m_port.bytesAvailable()) : 0;
}

std::optional<char> QtSerialComm::readDevice()
{
    char c = 0;
    if (!m_port.getChar(&c))
        return std::nullopt;
    return c;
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
    if (m_port.isOpen())
        deviceFailed(SerialError::Lost, m_port.errorString());
}

std::unique_ptr<SerialComm> makeSerialComm(QObject *parent)
{
    return std::make_unique<QtSerialComm>(parent);
}
