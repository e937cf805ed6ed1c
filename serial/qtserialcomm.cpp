#include "qtserialcomm.h"

#include "portmap.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace
{
// A waiting write sleeps until this many characters have left beyond what it needs, so that it
// wakes a few dozen times a second rather than once per character.
constexpr double kWakeSlackChars = 64;
constexpr int kCloseFlushMs = 2000;
} // namespace

QtSerialComm::QtSerialComm(QObject *parent) : SerialComm(parent)
{
    m_line = *LineSettings::parse(m_settings);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialComm::OnComm);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialComm::onError);
}

QtSerialComm::~QtSerialComm()
{
    close();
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
    m_port.setPortName(deviceName());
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

    m_pacer.restart(m_line.bitsPerChar() * 1e9 / m_line.baud);
    m_faultPending = false;
    m_error.clear();
    return true;
}

void QtSerialComm::close()
{
    if (!m_port.isOpen())
        return;
    // Hand what is still buffered to the driver before closing, or it would be lost.
    QElapsedTimer flush;
    flush.start();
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

double QtSerialComm::pendingChars() const
{
    if (!m_port.isOpen())
        return 0;
    const double byClock = m_pacer.pendingByClock();
    // A real UART that runs slower than its nominal rate shows up in the driver's queue.
    const double byDriver = driverQueued() + double(m_port.bytesToWrite());
    return std::max(byClock, byDriver);
}

bool QtSerialComm::waitForRoom(qint64 chars)
{
    for (;;) {
        if (!m_port.isOpen())
            return false;
        const double pending = pendingChars();
        if (pending + chars <= OutBufferSize)
            return true;
        const double target = std::max(0.0, OutBufferSize - chars - kWakeSlackChars);
        const int waitMs = m_pacer.msUntil(pending, target);
        // The event loop runs meanwhile: the driver gets the buffered bytes, windows repaint and
        // received characters are counted. Input to windows is the caller's to block.
        QEventLoop loop;
        QTimer::singleShot(waitMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        connect(this, &QtSerialComm::portLost, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool QtSerialComm::Output(const QByteArray &bytes)
{
    if (m_faultPending)
        closeAfterFault();
    if (!m_port.isOpen()) {
        m_error = QStringLiteral("the port is not open");
        return false;
    }
    for (qsizetype at = 0; at < bytes.size(); at += OutBufferSize) {
        const QByteArray chunk = bytes.mid(at, OutBufferSize);
        if (!waitForRoom(chunk.size()))
            return false;
        if (m_port.write(chunk) != chunk.size()) {
            m_error = m_port.errorString();
            return false;
        }
        // Straight on to the driver: the line must not idle while the caller keeps the thread.
        m_port.flush();
        m_pacer.wrote(chunk.size());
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
    m_port.clear(QSerialPort::AllDirections);
    m_port.close();
    emit portLost();
    emit OnComm();
}
