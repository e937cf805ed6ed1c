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

// The standard rates and their termios constants.
constexpr std::pair<int, speed_t> kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

int speedRate(speed_t speed)
{
    for (const auto &[rate, constant] : kSpeeds)
        if (constant == speed)
            return rate;
    return -1;
}

speed_t rateSpeed(int rate)
{
    for (const auto &[r, constant] : kSpeeds)
        if (r == rate)
            return constant;
    return B0;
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

// What the driver keeps of the line, read back, where it differs from `line` (empty: nothing).
QStringList QtSerialComm::keptLineDiffers(const LineSettings &line) const
{
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        return {
            QStringLiteral("line settings unreadable: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    QStringList differs;
    const speed_t speed = ::cfgetospeed(&t);
    const int baud = speedRate(speed);
    // A rate without a B-constant is set through termios2 (BOTHER); its setter's answer stands.
    if (speedRate(rateSpeed(line.baud)) == line.baud && baud != line.baud)
        differs << QStringLiteral("baud rate %1 kept").arg(baud);
    static const std::pair<tcflag_t, int> sizes[] = {{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}};
    for (const auto &[flag, bits] : sizes) {
        if ((t.c_cflag & CSIZE) == flag && bits != line.dataBits)
            differs << QStringLiteral("%1 data bits kept").arg(bits);
    }
    char parity = 'n';
    if (t.c_cflag & PARENB) {
        parity = (t.c_cflag & PARODD) ? 'o' : 'e';
#ifdef CMSPAR
        if (t.c_cflag & CMSPAR)
            parity = (t.c_cflag & PARODD) ? 'm' : 's';
#endif
    }
    if (parity != line.parity)
        differs << QStringLiteral("parity %1 kept").arg(QLatin1Char(parity));
    if (bool(t.c_cflag & CSTOPB) != (line.stopBits > 1))
        differs << QStringLiteral("%1 stop bits kept").arg((t.c_cflag & CSTOPB) ? 2 : 1);
    if (t.c_cflag & CRTSCTS)
        differs << QStringLiteral("RTS/CTS flow control kept");
    if (t.c_iflag & (IXON | IXOFF))
        differs << QStringLiteral("XON/XOFF flow control kept");
    return differs;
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
    // The line as asked for, or no opening: a driver that refuses the baud rate, the character
    // format or turning flow control off would carry the frames wrongly or not at all (the Windows
    // port fails such an opening the same way).
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                   QSerialPort::OddParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    const int parityIndex = int(QByteArrayView("neoms").indexOf(line.parity));
    QStringList refused;
    if (!m_port.setBaudRate(line.baud))
        refused << QStringLiteral("baud rate %1: %2").arg(line.baud).arg(m_port.errorString());
    if (!m_port.setDataBits(QSerialPort::DataBits(line.dataBits)))
        refused << QStringLiteral("%1 data bits: %2").arg(line.dataBits).arg(m_port.errorString());
    if (!m_port.setParity(parities[std::max(0, parityIndex)]))
        refused
            << QStringLiteral("parity %1: %2").arg(QChar::fromLatin1(line.parity)).arg(m_port.errorString());
    if (!m_port.setStopBits(line.stopBits == 2     ? QSerialPort::TwoStop
                            : line.stopBits == 1.5 ? QSerialPort::OneAndHalfStop
                                                   : QSerialPort::OneStop))
        refused << QStringLiteral("%1 stop bits: %2").arg(line.stopBits).arg(m_port.errorString());
    if (!m_port.setFlowControl(QSerialPort::NoFlowControl))
        refused << QStringLiteral("no flow control: %1").arg(m_port.errorString());
    m_fd = int(m_port.handle());
    // tcsetattr() succeeds when the driver took any part of a change: what it keeps is read back.
    if (refused.isEmpty())
        refused = keptLineDiffers(line);
    m_port.clearError();
    if (!refused.isEmpty()) {
        m_port.close();
        m_fd = -1;
        return {SerialError::ConfigRefused, refused.join(QStringLiteral("; "))};
    }
    // Only what the receiver sends from now on counts: drop what waited before the open.
    m_port.clear(QSerialPort::Input);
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
