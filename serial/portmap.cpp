// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringConverter>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>
#ifdef __linux__
#include <QSerialPortInfo> // only detection on Linux lists ports; the Windows build has no Qt Serial Port
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif
#ifdef Q_OS_WIN
#include <chrono>
// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on
#endif

namespace
{

#ifdef Q_OS_LINUX
// QSerialPortInfo tells a /dev/ttyS* node with a UART behind it from an empty one by opening it,
// so a port the user may not open (not in dialout) or that another program holds would drop out
// and the ports after it would move up a number. The serial core names the UART type in sysfs,
// readable by everyone without opening anything (0: no UART).
QList<FoundPort> systemPorts()
{
    QList<FoundPort> found;
    QStringList devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        devices << info.systemLocation();
        found.append({info.systemLocation(), info.description()});
    }
    const QDir sysTty(QStringLiteral("/sys/class/tty"));
    for (const QString &name : sysTty.entryList({QStringLiteral("ttyS*")}, QDir::Dirs | QDir::System)) {
        QFile type(sysTty.filePath(name + QStringLiteral("/type")));
        bool ok = false;
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed().toInt(&ok) != 0 && ok) {
            const QString device = QStringLiteral("/dev/") + name;
            if (!devices.contains(device))
                found.append({device, {}});
        }
    }
    return found;
}

// Listing the ports through udev walks every tty the kernel has (thousands of path look-ups on a
// desktop with its virtual consoles), which a window that looks every second or two would pay for
// nothing while no adapter comes or goes. The adapters' device nodes and their udev records tell
// when to look again: their names, inodes and change times (a node made anew for another adapter
// differs), and the change time of each one's udev record (written a moment after the node, with
// the friendly name). A full look at least every 30 s catches whatever else changed (a UART's type).
QByteArray adapterSignature()
{
    QByteArray signature;
    DIR *dev = ::opendir("/dev");
    if (!dev)
        return signature;
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dev)) {
        if (std::strncmp(entry->d_name, "ttyUSB", 6) == 0 || std::strncmp(entry->d_name, "ttyACM", 6) == 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dev);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        struct stat node {
        };
        if (::stat(("/dev/" + name).c_str(), &node) != 0)
            continue;
        struct stat record {
        };
        const std::string data = "/run/udev/data/c" + std::to_string(major(node.st_rdev)) + ":" +
                                 std::to_string(minor(node.st_rdev));
        const bool recorded = ::stat(data.c_str(), &record) == 0;
        signature += QByteArray::fromStdString(name) + ' ' + QByteArray::number(quint64(node.st_ino)) + ' ' +
                     QByteArray::number(qint64(node.st_ctim.tv_sec)) + '.' +
                     QByteArray::number(qint64(node.st_ctim.tv_nsec)) + ' ' +
                     (recorded ? QByteArray::number(qint64(record.st_ctim.tv_sec)) + '.' +
                                     QByteArray::number(qint64(record.st_ctim.tv_nsec))
                               : QByteArray("-")) +
                     '\n';
    }
    return signature;
}

QList<FoundPort> currentSystemPorts()
{
    static std::mutex lock;
    static QByteArray lastSignature;
    static QList<FoundPort> last;
    static std::optional<std::chrono::steady_clock::time_point> lastLook;
    const QByteArray signature = adapterSignature();
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard guard(lock);
    if (!lastLook || signature != lastSignature || now - *lastLook > std::chrono::seconds(30)) {
        last = systemPorts();
        lastSignature = signature;
        lastLook = now;
    }
    return last;
}
#elif defined(Q_OS_WIN)
QString registryString(HKEY key, const wchar_t *name)
{
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return QString::fromWCharArray(value);
}

QString instanceId(HDEVINFO set, SP_DEVINFO_DATA &info)
{
    wchar_t id[512] = {};
    if (!::SetupDiGetDeviceInstanceIdW(set, &info, id, 511, nullptr))
        return {};
    return QString::fromWCharArray(id);
}

// The ports in the registry's serial-port map (every driver that makes a COM port enters it there,
// under a value named after its device: "\Device\VCP0", "\Device\BthModem0"), with the friendly
// names of the port devices ("USB Serial Port (COM7)") and the bus they hang on, where the system
// has them; the ports of the system's modems are modems.
QList<FoundPort> systemPorts()
{
    QList<FoundPort> found;
    QStringList driverNames;
    HKEY map = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) ==
        ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[256] = {};
            DWORD nameSize = 255;
            wchar_t data[256] = {};
            DWORD dataSize = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            const LONG r = ::RegEnumValueW(map, i, name, &nameSize, nullptr, &type,
                                           reinterpret_cast<BYTE *>(data), &dataSize);
            if (r == ERROR_NO_MORE_ITEMS)
                break;
            if (r == ERROR_SUCCESS && type == REG_SZ) {
                const QString driverName = QString::fromWCharArray(name);
                found.append({QString::fromWCharArray(data).trimmed(), {}, windowsPortKind(driverName, {})});
                driverNames << driverName;
            }
        }
        ::RegCloseKey(map);
    }
    const HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set != INVALID_HANDLE_VALUE) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
            const HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
            if (key == INVALID_HANDLE_VALUE)
                continue;
            const QString portName = registryString(key, L"PortName");
            ::RegCloseKey(key);
            if (portName.isEmpty())
                continue;
            wchar_t friendly[256] = {};
            const bool named = ::SetupDiGetDeviceRegistryPropertyW(
                set, &info, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE *>(friendly),
                sizeof friendly - sizeof(wchar_t), nullptr);
            const QString id = instanceId(set, info);
            for (qsizetype p = 0; p < found.size(); ++p) {
                FoundPort &port = found[p];
                if (!sameSerialDevice(port.device, portName))
                    continue;
                if (named)
                    port.description = QString::fromWCharArray(friendly);
                port.kind = windowsPortKind(driverNames.value(p), id);
            }
        }
        ::SetupDiDestroyDeviceInfoList(set);
    }
    // Modems: a port the system's modem class names (its own, or the one it is attached to).
    const HDEVINFO modems = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_MODEM, nullptr, nullptr, DIGCF_PRESENT);
    if (modems != INVALID_HANDLE_VALUE) {
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        for (DWORD i = 0; ::SetupDiEnumDeviceInfo(modems, i, &info); ++i) {
            QStringList names;
            for (const DWORD which : {DWORD(DIREG_DEV), DWORD(DIREG_DRV)}) {
                const HKEY key = ::SetupDiOpenDevRegKey(modems, &info, DICS_FLAG_GLOBAL, 0, which, KEY_READ);
                if (key == INVALID_HANDLE_VALUE)
                    continue;
                names << registryString(key, L"PortName") << registryString(key, L"AttachedTo");
                ::RegCloseKey(key);
            }
            const bool bluetooth =
                instanceId(modems, info).startsWith(QLatin1String("BTHENUM\\"), Qt::CaseInsensitive);
            for (FoundPort &port : found) {
                for (const QString &name : names) {
                    if (!name.isEmpty() && sameSerialDevice(port.device, name))
                        port.kind = bluetooth ? PortKind::Bluetooth : PortKind::Modem;
                }
            }
        }
        ::SetupDiDestroyDeviceInfoList(modems);
    }
    return found;
}

// Listing the ports walks the serial-port map and every port and modem device through SetupAPI (a
// hundred registry reads, each a round trip to Wine's server there), which a window that looks
// every second or two would pay for nothing while no adapter comes or goes. The map's number of
// values and its last write time tell when to look again (a driver enters its port when the
// device starts and takes it out when it goes); for a few seconds after such a change every look
// goes to the system (a device's friendly name may be written a moment later), and at least every
// 30 s whatever else changed.
QList<FoundPort> currentSystemPorts()
{
    using Clock = std::chrono::steady_clock;
    static std::mutex lock;
    static QList<FoundPort> last;
    static std::optional<Clock::time_point> lastLook;
    static Clock::time_point lastChange;
    static QByteArray lastSignature;
    QByteArray signature;
    HKEY map = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) ==
        ERROR_SUCCESS) {
        DWORD values = 0;
        FILETIME written{};
        if (::RegQueryInfoKeyW(map, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, &written) == ERROR_SUCCESS)
            signature = QByteArray::number(quint64(values)) + ' ' +
                        QByteArray::number(quint64(written.dwHighDateTime)) + ' ' +
                        QByteArray::number(quint64(written.dwLowDateTime));
        ::RegCloseKey(map);
    }
    const auto now = Clock::now();
    const std::lock_guard guard(lock);
    if (signature != lastSignature || signature.isEmpty()) {
        lastSignature = signature;
        lastChange = now;
    }
    if (!lastLook || now - lastChange < std::chrono::seconds(5) ||
        now - *lastLook > std::chrono::seconds(30)) {
        last = systemPorts();
        lastLook = now;
    }
    return last;
}
#else
QList<FoundPort> systemPorts()
{
    return {};
}
#endif
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
QList<FoundPort> currentSystemPorts()
{
    return systemPorts();
}
#endif

PortFinder &finder()
{
    static PortFinder current;
    return current;
}

QList<FoundPort> presentPorts()
{
    return finder() ? finder()() : currentSystemPorts();
}

QString fromEnvironment(int port)
{
    const QByteArray name = "TQM5150_COM" + QByteArray::number(port);
    return qEnvironmentVariable(name.constData());
}

// "\\.\com7" -> "COM7": Windows names reach the same device in any case, with or without prefix.
QString windowsName(const QString &device)
{
    QString name = device;
    if (name.startsWith(QLatin1String("\\\\.\\")))
        name = name.mid(4);
    return name.toUpper();
}

// One device under two names (a /dev/serial/by-id link and its ttyUSB node) is one device.
QString identity(const QString &device, PortRules rules)
{
    if (rules == PortRules::Windows)
        return windowsName(device);
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

// The settings file is read at every look-up, from any port's thread: the reporter, the problems
// told so far and those not yet fetched are shared, under this lock.
std::mutex g_reportLock;

PortSettingsReporter &reporter()
{
    static PortSettingsReporter current;
    return current;
}

QSet<QString> &told()
{
    static QSet<QString> set;
    return set;
}

QStringList &untaken()
{
    static QStringList list;
    return list;
}

void report(const QString &path, int line, const QString &what, const QString &text)
{
    const QString message = QStringLiteral("%1:%2: %3 (무시합니다): %4")
                                .arg(QDir::toNativeSeparators(path))
                                .arg(line)
                                .arg(what, text);
    std::lock_guard lock(g_reportLock);
    // Each once: the file is read again at every opening.
    if (told().contains(message))
        return;
    told().insert(message);
    untaken().append(message);
    // Each program writes them through its own writer (the sender's terminal, the console's file);
    // without one they wait for takePortSettingsProblems().
    if (reporter())
        reporter()(message);
}

// The settings file as text: UTF-8 (with or without a byte-order mark) or UTF-16 (Notepad's
// "Unicode", with its mark, or without one when the zero bytes show it).
QString settingsText(const QByteArray &bytes)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes);
    if (!encoding && bytes.size() >= 2 && bytes.size() % 2 == 0) {
        const bool zeroOdd = bytes.at(1) == 0 && bytes.at(0) != 0;
        const bool zeroEven = bytes.at(0) == 0 && bytes.at(1) != 0;
        if (zeroOdd)
            encoding = QStringConverter::Utf16LE;
        else if (zeroEven)
            encoding = QStringConverter::Utf16BE;
    }
    QStringDecoder decode(encoding.value_or(QStringConverter::Utf8));
    return decode(bytes);
}

// The [ports] group of the settings file: keys COM1..COM4 in any case, values taken as they stand
// (a device path may hold commas and backslashes), surrounding quotes removed. A file without any
// group header is all [ports] (a user who writes "COM1=COM7" alone means it). Blank lines and
// comments (";", "#") are skipped; every other line that is not understood is reported.
std::array<QString, 4> readPortSettings(const QString &path)
{
    std::array<QString, 4> ports;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ports;
    static const QRegularExpression comKey(QStringLiteral("^COM([1-4])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    enum class Group { None, Ports, Other, Broken } group = Group::None;
    const QStringList fileLines = settingsText(file.readAll()).split(QLatin1Char('\n'));
    int number = 0;
    for (const QString &fileLine : fileLines) {
        ++number;
        const QString raw = fileLine.trimmed();
        if (raw.isEmpty() || raw.startsWith(QLatin1Char(';')) || raw.startsWith(QLatin1Char('#')))
            continue;
        if (raw.startsWith(QLatin1Char('['))) {
            if (!raw.endsWith(QLatin1Char(']'))) {
                report(path, number, QStringLiteral("그룹 머리글이 ]로 끝나지 않습니다"), raw);
                group = Group::Broken;
                continue;
            }
            const QString name = raw.mid(1, raw.size() - 2).trimmed();
            group =
                name.compare(QLatin1String("ports"), Qt::CaseInsensitive) == 0 ? Group::Ports : Group::Other;
            continue;
        }
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            report(path, number, QStringLiteral("이해할 수 없는 줄입니다 (\"COM1=장치\" 꼴이어야 합니다)"),
                   raw);
            continue;
        }
        if (group == Group::Other)
            continue; // another program's or a later version's settings
        const auto match = comKey.match(raw.left(eq).trimmed());
        if (group == Group::Broken || (group == Group::None && !match.hasMatch())) {
            report(path, number, QStringLiteral("[ports] 그룹 밖의 설정입니다"), raw);
            continue;
        }
        if (!match.hasMatch()) {
            report(path, number, QStringLiteral("[ports]의 키는 COM1부터 COM4까지입니다"), raw);
            continue;
        }
        QString value = raw.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        ports[size_t(match.captured(1).toInt() - 1)] = value;
    }
    return ports;
}

// The detected port each number had at the last look-up (its identity), kept while it stays
// present. Look-ups come from several ports' threads.
std::mutex g_keptLock;
std::array<QString, 4> g_kept;

void forgetKeptNumbers()
{
    std::lock_guard lock(g_keptLock);
    g_kept = {};
}

// A short English word for where an assignment came from, for machine-readable listings.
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

// The same in Korean, for people.
QString portSourceLabel(PortSource source)
{
    switch (source) {
    case PortSource::Environment:
        return QStringLiteral("환경 변수");
    case PortSource::SettingsFile:
        return QStringLiteral("설정 파일");
    case PortSource::Detected:
        return QStringLiteral("자동 감지");
    case PortSource::Platform:
        return QStringLiteral("기본값");
    case PortSource::Missing:
        return QStringLiteral("없음");
    }
    return {};
}

} // namespace

PortRules nativePortRules()
{
#if defined(Q_OS_WIN)
    return PortRules::Windows;
#elif defined(Q_OS_LINUX)
    return PortRules::Linux;
#else
    return PortRules::OtherUnix;
#endif
}

QString portSettingsPath()
{
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return QDir::fromNativeSeparators(appData) + QStringLiteral("/tqm5150/ports.ini");
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tqm5150/ports.ini");
}

PortSettingsReporter setPortSettingsReporter(PortSettingsReporter next)
{
    std::lock_guard lock(g_reportLock);
    PortSettingsReporter previous = std::move(reporter());
    reporter() = std::move(next);
    return previous;
}

QStringList takePortSettingsProblems()
{
    std::lock_guard lock(g_reportLock);
    QStringList taken;
    taken.swap(untaken());
    return taken;
}

PortKind windowsPortKind(const QString &driverName, const QString &instanceId)
{
    const QString driver = driverName.toLower();
    const QString id = instanceId.toUpper();
    if (id.startsWith(QLatin1String("BTHENUM\\")) || driver.contains(QLatin1String("bthmodem")) ||
        driver.contains(QLatin1String("bluetooth")))
        return PortKind::Bluetooth;
    if (driver.contains(QLatin1String("modem")))
        return PortKind::Modem;
    if (id.startsWith(QLatin1String("USB\\")) || id.startsWith(QLatin1String("FTDIBUS\\")) ||
        id.startsWith(QLatin1String("USBSER")))
        return PortKind::Usb;
    // The device names of the common USB serial drivers (FTDI, CDC-ACM, Prolific, Silicon Labs, WCH).
    static const QRegularExpression usbDriver(
        QStringLiteral("\\\\device\\\\(vcp|usbser|prolific|silabser|ch34|ch91|cp210|ftdi|usb)"));
    if (usbDriver.match(driver).hasMatch())
        return PortKind::Usb;
    return PortKind::Other;
}

PortFinder setPortFinder(PortFinder next)
{
    PortFinder previous = std::move(finder());
    finder() = std::move(next);
    forgetKeptNumbers();
    return previous;
}

PortLister setPortLister(PortLister next)
{
    PortFinder previous = setPortFinder(next ? PortFinder([next] {
        QList<FoundPort> found;
        for (const QString &device : next())
            found.append({device, {}});
        return found;
    })
                                             : PortFinder());
    if (!previous)
        return {};
    return [previous] {
        QStringList names;
        for (const FoundPort &port : previous())
            names << port.device;
        return names;
    };
}

bool sameSerialDevice(const QString &a, const QString &b)
{
    const PortRules rules = nativePortRules();
    if (rules == PortRules::Windows || (a.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) &&
                                        b.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)))
        return windowsName(a) == windowsName(b);
    return identity(a, rules) == identity(b, rules);
}

QList<FoundPort> detectedPorts(PortRules rules)
{
    // Linux: built-in UARTs first (rank 0), then USB adapters. Windows: USB adapters, other ports,
    // modems, each by COM number, other names after them. Numbers compare as numbers, so ttyS10
    // comes after ttyS2, COM10 after COM9. Bluetooth ports are never handed out by detection.
    static const QRegularExpression linuxName(QStringLiteral("^tty(S|ACM|USB)([0-9]+)$"));
    static const QRegularExpression comName(QStringLiteral("^(COM)([0-9]+)$"));
    struct Found {
        int rank;
        QString family;
        int number;
        FoundPort port;
    };
    std::vector<Found> found;
    for (const FoundPort &port : presentPorts()) {
        if (port.kind == PortKind::Bluetooth)
            continue;
        if (rules == PortRules::Linux) {
            const auto match = linuxName.match(QFileInfo(port.device).fileName());
            if (!match.hasMatch())
                continue;
            const QString family = match.captured(1);
            found.push_back({family == QLatin1String("S") ? 0 : 1, family, match.captured(2).toInt(), port});
        } else if (rules == PortRules::Windows) {
            const QString name = windowsName(port.device);
            const auto match = comName.match(name);
            const int kindRank = port.kind == PortKind::Usb ? 0 : port.kind == PortKind::Modem ? 2 : 1;
            found.push_back({kindRank * 2 + (match.hasMatch() ? 0 : 1), match.hasMatch() ? QString() : name,
                             match.hasMatch() ? match.captured(2).toInt() : 0, port});
        }
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return std::tie(a.rank, a.family, a.number, a.port.device) <
               std::tie(b.rank, b.family, b.number, b.port.device);
    });
    QList<FoundPort> ordered;
    QStringList seen;
    for (const Found &f : found) {
        const QString id = identity(f.port.device, rules);
        if (!seen.contains(id)) {
            seen << id;
            ordered << f.port;
        }
    }
    return ordered;
}

std::array<PortAssignment, 4> portAssignments(PortRules rules)
{
    std::array<PortAssignment, 4> ports;
    for (int n = 1; n <= 4; ++n)
        ports[size_t(n - 1)].number = n;

    for (PortAssignment &a : ports) {
        a.device = fromEnvironment(a.number);
        if (!a.device.isEmpty())
            a.source = PortSource::Environment;
    }

    // Read afresh each time: the user may have edited the file since the last open.
    const std::array<QString, 4> settings = readPortSettings(portSettingsPath());
    for (PortAssignment &a : ports) {
        const QString &device = settings[size_t(a.number - 1)];
        if (a.source == PortSource::Missing && !device.isEmpty()) {
            a.device = device;
            a.source = PortSource::SettingsFile;
        }
    }

    if (rules == PortRules::OtherUnix) {
        // The n-th built-in port, as before detection existed.
        for (PortAssignment &a : ports) {
            if (a.source == PortSource::Missing) {
                a.device = QStringLiteral("/dev/ttyS%1").arg(a.number - 1);
                a.source = PortSource::Platform;
            }
        }
        return ports;
    }

    QStringList claimed;
    for (const PortAssignment &a : ports) {
        if (a.source != PortSource::Missing)
            claimed << identity(a.device, rules);
    }
    QList<FoundPort> unclaimed;
    for (const FoundPort &port : detectedPorts(rules)) {
        if (!claimed.contains(identity(port.device, rules)))
            unclaimed << port;
    }
    const auto take = [](PortAssignment &a, const FoundPort &port) {
        a.device = port.device;
        a.description = port.description;
        a.source = PortSource::Detected;
    };
    std::lock_guard keptLock(g_keptLock);
    // A port keeps the number it had while it stays present.
    for (PortAssignment &a : ports) {
        const QString &kept = g_kept[size_t(a.number - 1)];
        for (qsizetype i = 0; a.source == PortSource::Missing && !kept.isEmpty() && i < unclaimed.size();
             ++i) {
            if (identity(unclaimed[i].device, rules) == kept)
                take(a, unclaimed.takeAt(i));
        }
    }
    if (rules == PortRules::Windows) {
        // A COM1..COM4 that exists keeps its own number (a modem's waits its turn).
        for (PortAssignment &a : ports) {
            const QString own = QStringLiteral("COM%1").arg(a.number);
            for (qsizetype i = 0; a.source == PortSource::Missing && i < unclaimed.size(); ++i) {
                if (windowsName(unclaimed[i].device) == own && unclaimed[i].kind != PortKind::Modem)
                    take(a, unclaimed.takeAt(i));
            }
        }
    }
    for (PortAssignment &a : ports) {
        if (a.source == PortSource::Missing && !unclaimed.isEmpty())
            take(a, unclaimed.takeFirst());
    }
    for (PortAssignment &a : ports)
        g_kept[size_t(a.number - 1)] =
            a.source == PortSource::Detected ? identity(a.device, rules) : QString();
    if (rules == PortRules::Windows) {
        // A number still left is the port of that name, should the system's map have missed it;
        // never a Bluetooth port.
        QStringList bluetooth;
        for (const FoundPort &port : presentPorts()) {
            if (port.kind == PortKind::Bluetooth)
                bluetooth << windowsName(port.device);
        }
        for (PortAssignment &a : ports) {
            const QString own = QStringLiteral("COM%1").arg(a.number);
            const bool taken = std::any_of(ports.begin(), ports.end(), [&](const PortAssignment &other) {
                return other.source != PortSource::Missing && windowsName(other.device) == own;
            });
            if (a.source == PortSource::Missing && !taken && !bluetooth.contains(own)) {
                a.device = own;
                a.source = PortSource::Platform;
            }
        }
    }
    return ports;
}

PortAssignment portAssignment(int port, PortRules rules)
{
    if (port < 1 || port > 4) {
        PortAssignment none;
        none.number = port;
        return none;
    }
    return portAssignments(rules)[size_t(port - 1)];
}

QString portDevice(int port)
{
    return portAssignment(port).device;
}

QJsonObject PortAssignment::toJson() const
{
    return QJsonObject{{QStringLiteral("port"), QStringLiteral("COM%1").arg(number)},
                       {QStringLiteral("device"), device},
                       {QStringLiteral("name"), description},
                       {QStringLiteral("source"), portSourceName(source)}};
}

QString PortAssignment::line() const
{
    const QString name = description.isEmpty() ? QString() : QStringLiteral("  %1").arg(description);
    return QStringLiteral("COM%1  %2%3  (%4)")
        .arg(number)
        .arg(device.isEmpty() ? QStringLiteral("-") : device, name, portSourceLabel(source));
}
