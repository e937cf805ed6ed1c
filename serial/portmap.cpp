#include "portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#ifdef __linux__
#include <QSerialPortInfo> // only detection on Linux lists ports; the Windows build has no Qt Serial Port
#endif
#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>
#include <algorithm>
#include <tuple>
#include <vector>

namespace
{

#ifdef Q_OS_LINUX
// QSerialPortInfo tells a /dev/ttyS* node with a UART behind it from an empty one by opening it,
// so a port the user may not open (not in dialout) or that another program holds would drop out
// and the ports after it would move up a number. The serial core names the UART type in sysfs,
// readable by everyone without opening anything (0: no UART).
QStringList systemPorts()
{
    QStringList devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    const QDir sysTty(QStringLiteral("/sys/class/tty"));
    for (const QString &name : sysTty.entryList({QStringLiteral("ttyS*")}, QDir::Dirs | QDir::System)) {
        QFile type(sysTty.filePath(name + QStringLiteral("/type")));
        bool ok = false;
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed().toInt(&ok) != 0 && ok) {
            const QString device = QStringLiteral("/dev/") + name;
            if (!devices.contains(device))
                devices << device;
        }
    }
    return devices;
}

// One device under two names (a /dev/serial/by-id link and its ttyUSB node) is one device.
QString identity(const QString &device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}
#endif

PortLister &lister()
{
    static PortLister current;
    return current;
}

QString fromEnvironment(int port)
{
    const QByteArray name = "TQM5150_COM" + QByteArray::number(port);
    return qEnvironmentVariable(name.constData());
}

} // namespace

QString portSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tqm5150/ports.ini");
}

PortLister setPortLister(PortLister next)
{
    PortLister previous = std::move(lister());
    lister() = std::move(next);
    return previous;
}

QStringList detectedPorts()
{
#ifdef Q_OS_LINUX
    // Built-in UARTs first (rank 0), then USB adapters; numbers compare as numbers, so ttyS10
    // comes after ttyS2.
    static const QRegularExpression pattern(QStringLiteral("^tty(S|ACM|USB)([0-9]+)$"));
    struct Found {
        int rank;
        QString family;
        int number;
        QString device;
    };
    std::vector<Found> found;
    const QStringList present = lister() ? lister()() : systemPorts();
    for (const QString &device : present) {
        const auto match = pattern.match(QFileInfo(device).fileName());
        if (!match.hasMatch())
            continue;
        const QString family = match.captured(1);
        found.push_back({family == QLatin1String("S") ? 0 : 1, family, match.captured(2).toInt(), device});
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return std::tie(a.rank, a.family, a.number, a.device) <
               std::tie(b.rank, b.family, b.number, b.device);
    });
    QStringList ordered;
    for (const Found &f : found) {
        if (!ordered.contains(f.device))
            ordered << f.device;
    }
    return ordered;
#else
    return {};
#endif
}

std::array<PortAssignment, 4> portAssignments()
{
    std::array<PortAssignment, 4> ports;
    for (int n = 1; n <= 4; ++n)
        ports[size_t(n - 1)].number = n;

    for (PortAssignment &a : ports) {
        a.device = fromEnvironment(a.number);
        if (!a.device.isEmpty())
            a.source = PortSource::Environment;
    }

#ifdef Q_OS_WIN
    for (PortAssignment &a : ports) {
        if (a.source == PortSource::Missing) {
            a.device = QStringLiteral("COM%1").arg(a.number);
            a.source = PortSource::Platform;
        }
    }
#else
    {
        // Read afresh each time: the user may have edited the file since the last open.
        QSettings file(portSettingsPath(), QSettings::IniFormat);
        file.beginGroup(QStringLiteral("ports"));
        for (PortAssignment &a : ports) {
            if (a.source != PortSource::Missing)
                continue;
            const QVariant value = file.value(QStringLiteral("COM%1").arg(a.number));
            // An unquoted value with a comma reads back as a list; a device path may contain one.
            const QString device = value.typeId() == QMetaType::QStringList
                                       ? value.toStringList().join(QLatin1Char(','))
                                       : value.toString().trimmed();
            if (!device.isEmpty()) {
                a.device = device;
                a.source = PortSource::SettingsFile;
            }
        }
    }
#ifdef Q_OS_LINUX
    QStringList claimed;
    for (const PortAssignment &a : ports) {
        if (a.source != PortSource::Missing)
            claimed << identity(a.device);
    }
    QStringList unclaimed;
    for (const QString &device : detectedPorts()) {
        if (!claimed.contains(identity(device)))
            unclaimed << device;
    }
    for (PortAssignment &a : ports) {
        if (a.source == PortSource::Missing && !unclaimed.isEmpty()) {
            a.device = unclaimed.takeFirst();
            a.source = PortSource::Detected;
        }
    }
#else
    // Other Unix systems: the n-th built-in port, as before detection existed.
    for (PortAssignment &a : ports) {
        if (a.source == PortSource::Missing) {
            a.device = QStringLiteral("/dev/ttyS%1").arg(a.number - 1);
            a.source = PortSource::Platform;
        }
    }
#endif
#endif
    return ports;
}

PortAssignment portAssignment(int port)
{
    if (port < 1 || port > 4) {
        PortAssignment none;
        none.number = port;
        return none;
    }
    return portAssignments()[size_t(port - 1)];
}

QString portDevice(int port)
{
    return portAssignment(port).device;
}

QString portSourceName(PortSource source)
{
    switch (source) {
    case PortSource::Environment:
        return QStringLiteral("environment");
    case PortSource::SettingsFile:
        return QStringLiteral("settings file");
    case PortSource::Detected:
        return QStringLiteral("detected");
    case PortSource::Platform:
        return QStringLiteral("platform");
    case PortSource::Missing:
        return QStringLiteral("none");
    }
    return {};
}
