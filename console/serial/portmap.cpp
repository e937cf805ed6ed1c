/*
 * Maps a COM number to a device name, preferring an environment variable.
 */
#include "portmap.h"

#include <QtGlobal>

QString portDevice(int port)
{
    const QByteArray name = "TQM5150_COM" + QByteArray::number(port);
    const QString configured = qEnvironmentVariable(name.constData());
    if (!configured.isEmpty())
        return configured;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    // Device numbering starts at zero here: COM1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
#endif
}
