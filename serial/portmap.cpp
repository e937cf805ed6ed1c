#include "portmap.h"

#include <QtGlobal>

PortAssignment portAssignment(int port)
{
    PortAssignment a;
    a.number = port;
    const QByteArray name = "TQM5150_COM" + QByteArray::number(port);
    const QString configured = qEnvironmentVariable(name.constData());
    if (!configured.isEmpty()) {
        a.device = configured;
        a.source = PortSource::Environment;
        return a;
    }
#ifdef Q_OS_WIN
    a.device = QStringLiteral("COM%1").arg(port);
#else
    a.device = QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
    a.source = PortSource::Platform;
    return a;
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
    case PortSource::Platform:
        return QStringLiteral("platform");
    }
    return {};
}
