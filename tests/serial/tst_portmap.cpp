// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Which device COM1..COM4 mean: the environment, then the per-user settings file, then the ports
// this machine has. The machine's own ports never enter: every case feeds its own list.
#include "serial/portmap.h"
#include "serial/serialcomm.h"
#include "tests/common/ptypair.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// "detected /dev/ttyUSB0", "detected COM7 [USB Serial Port (COM7)]", or "none" for a number with
// nothing behind it.
QString describe(const PortAssignment &a)
{
    // Builds "source device [description]" from the assignment's JSON source name; trimming drops
    // the trailing space when the device is empty, leaving just the source, as in "none".
    const QString name = a.description.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(a.description);
    return (a.toJson().value(QStringLiteral("source")).toString() + QLatin1Char(' ') + a.device + name)
        .trimmed();
}

// "n=device" for TQM5150_COMn.
void putEnvironment(const QStringList &settings)
{
    for (const QString &e : settings) {
        // The part before '=' is the port number and the part after it the device, set as
        // TQM5150_COMn in the local 8-bit encoding.
        const QStringList kv = e.split(QLatin1Char('='));
        qputenv(("TQM5150_COM" + kv[0].toLatin1()).constData(), kv[1].toLocal8Bit());
    }
}

bool tqmtestWrite(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void clearPortEnvironment()
{
    // Removes TQM5150_COM1 to TQM5150_COM4 so no case sees a port set by another case.
    for (int n = 1; n <= 4; ++n)
        qunsetenv(("TQM5150_COM" + QByteArray::number(n)).constData());
}

} // namespace

class TestPortMap : public QObject
{
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void mapping_data();
    void mapping();
    void windowsMapping_data();
    void windowsMapping();
    void windowsPortKinds_data();
    void windowsPortKinds();
    void numbersStayWhileThePortStays_data();
    void numbersStayWhileThePortStays();
    void aReopenOpensTheSameDevice();
    void settingsFileEncodings_data();
    void settingsFileEncodings();
    void problemsToldOnceAcrossThreads();
    void settingsFileFollowsTheConfigHome();
    void lookedUpAtEachOpen();
    void numberWithNothingBehindItFailsLikeAMissingDevice_data();
    void numberWithNothingBehindItFailsLikeAMissingDevice();

  private:
    void writeSettings(const QString &ini);

    QTemporaryDir m_devices; // stand-ins for device nodes and their /dev/serial links
    // Held through a pointer so init can replace it with a fresh directory for each case, which
    // removes the previous one.
    std::unique_ptr<QTemporaryDir> m_config;
    QByteArray m_savedConfigHome;
    // Handed back to setPortLister in cleanup, so no case's lister, including the ones that
    // capture local lists by reference, outlives its case.
    PortLister m_savedLister;
};

void TestPortMap::initTestCase()
{
    QVERIFY(m_devices.isValid());
    // An empty file named ttyUSB0 and a relative link by-id/usb-Adapter-if00 pointing at
    // ../ttyUSB0, so the link resolves to the file beside it; the "$D" rows use both.
    QDir dir(m_devices.path());
    QFile node(dir.filePath(QStringLiteral("ttyUSB0")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    QVERIFY(dir.mkdir(QStringLiteral("by-id")));
    QVERIFY(
        QFile::link(QStringLiteral("../ttyUSB0"), dir.filePath(QStringLiteral("by-id/usb-Adapter-if00"))));
    // Saved once for the whole run and restored in cleanupTestCase, since init overwrites the
    // variable for every case.
    m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
}

void TestPortMap::init()
{
    clearPortEnvironment();
    // A user's own settings file must not leak into the cases.
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    // portSettingsPath follows this variable, as settingsFileFollowsTheConfigHome checks, so the
    // settings file of each case lives in its own fresh directory.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
}

void TestPortMap::cleanup()
{
    // The finder is reset to an empty function and the port variables cleared, so Windows and
    // Linux cases do not affect each other.
    setPortLister(m_savedLister);
    setPortFinder({});
    clearPortEnvironment();
}

void TestPortMap::cleanupTestCase()
{
    if (m_savedConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_savedConfigHome);
}

void TestPortMap::writeSettings(const QString &ini)
{
    // The tqm5150 folder must exist before the file at portSettingsPath can be created.
    QDir().mkpath(m_config->path() + QStringLiteral("/tqm5150"));
    QFile file(portSettingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini.toUtf8());
}

void TestPortMap::mapping_data()
{
    QTest::addColumn<QStringList>("present");     // what the machine reports, in its own order
    QTest::addColumn<QString>("settings");        // ports.ini; empty: no file
    QTest::addColumn<QStringList>("environment"); // "n=device" for TQM5150_COMn
    QTest::addColumn<QStringList>("expected");    // COM1..COM4
    QTest::addColumn<QList<int>>("reported");     // lines of ports.ini reported as not understood

    const QString none = QStringLiteral("none");
    const QStringList noEnv;
    const QString noFile;
    // $D: a folder with a device stand-in ttyUSB0 and a link by-id/usb-Adapter-if00 to it.

    QTest::newRow("desktop with one built-in UART")
        << QStringList{"/dev/ttyS0"} << noFile << noEnv
        << QStringList{"detected /dev/ttyS0", none, none, none} << QList<int>{};
    QTest::newRow("laptop with one adapter gets it as COM1")
        << QStringList{"/dev/ttyUSB0"} << noFile << noEnv
        << QStringList{"detected /dev/ttyUSB0", none, none, none} << QList<int>{};
    // Built-in UARTs come first in numeric order (ttyS2 before ttyS10), then adapters by name
    // (ttyACM0 before ttyUSB0); only four numbers exist, so the fifth port, ttyUSB1, gets none.
    QTest::newRow("UARTs by number, then adapters by name")
        << QStringList{"/dev/ttyUSB1", "/dev/ttyS10", "/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyS2"} << noFile
        << noEnv
        << QStringList{"detected /dev/ttyS2", "detected /dev/ttyS10", "detected /dev/ttyACM0",
                       "detected /dev/ttyUSB0"}
        << QList<int>{};
    // Compared as numbers, ttyUSB9 comes before ttyUSB10, where a text comparison would put "10"
    // first.
    QTest::newRow("adapters numbered past 9 sort as numbers")
        << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB9"} << noFile << noEnv
        << QStringList{"detected /dev/ttyUSB9", "detected /dev/ttyUSB10", none, none} << QList<int>{};
    QTest::newRow("no serial port at all")
        << QStringList{} << noFile << noEnv << QStringList{none, none, none, none} << QList<int>{};
    // None of these names is taken for a COM number, so all four numbers stay empty.
    QTest::newRow("Bluetooth, gadget and console ttys are not for the receiver")
        << QStringList{"/dev/rfcomm0", "/dev/ttyGS0", "/dev/tty1", "/dev/ttyAMA0", "/dev/ttySX"} << noFile
        << noEnv << QStringList{none, none, none, none} << QList<int>{};

    QTest::newRow("settings file names COM1, detection fills the rest")
        << QStringList{"/dev/ttyS0"} << "[ports]\nCOM1=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0\n"
        << noEnv
        << QStringList{"settings file /dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "detected /dev/ttyS0",
                       none, none}
        << QList<int>{};
    QTest::newRow("settings file entries for every number")
        << QStringList{"/dev/ttyS0"}
        << "[ports]\nCOM4=/dev/ttyUSB3\nCOM3=/dev/ttyUSB2\nCOM2=/dev/ttyUSB1\nCOM1=/dev/ttyUSB0\n"
        << noEnv
        << QStringList{"settings file /dev/ttyUSB0", "settings file /dev/ttyUSB1",
                       "settings file /dev/ttyUSB2", "settings file /dev/ttyUSB3"}
        << QList<int>{};
    // The file gives ttyUSB0 to COM2, so detection does not also give it to COM1, which stays
    // empty.
    QTest::newRow("a detected port the file names is not handed out twice")
        << QStringList{"/dev/ttyUSB0"} << "[ports]\nCOM2=/dev/ttyUSB0\n"
        << noEnv << QStringList{none, "settings file /dev/ttyUSB0", none, none} << QList<int>{};
    // The link resolves to $D/ttyUSB0, so detection skips that device and the built-in ttyS0
    // becomes COM1.
    QTest::newRow("a by-id link claims the adapter it points to")
        << QStringList{"$D/ttyUSB0", "/dev/ttyS0"} << "[ports]\nCOM3=$D/by-id/usb-Adapter-if00\n"
        << noEnv << QStringList{"detected /dev/ttyS0", none, "settings file $D/by-id/usb-Adapter-if00", none}
        << QList<int>{};
    // An empty value sets nothing, and keys under any group other than [ports] are not read as
    // ports.
    QTest::newRow("empty entries and other groups are not settings")
        << QStringList{"/dev/ttyUSB0"} << "[ports]\nCOM1=\n[other]\nCOM2=/dev/ttyS7\n"
        << noEnv << QStringList{"detected /dev/ttyUSB0", none, none, none} << QList<int>{};
    QTest::newRow("a path with a comma survives the file")
        << QStringList{} << "[ports]\nCOM1=/dev/serial/by-path/pci-0000:00:14.0-usb-0:1,2\n"
        << noEnv
        << QStringList{"settings file /dev/serial/by-path/pci-0000:00:14.0-usb-0:1,2", none, none, none}
        << QList<int>{};

    // Group names and keys match without regard to case, and spaces around '=' are allowed.
    QTest::newRow("keys in any case, groups too")
        << QStringList{"/dev/ttyS0"} << "[Ports]\ncom2=/dev/ttyUSB5\nCom3 = /dev/ttyUSB6\n"
        << noEnv
        << QStringList{"detected /dev/ttyS0", "settings file /dev/ttyUSB5", "settings file /dev/ttyUSB6",
                       none}
        << QList<int>{};
    QTest::newRow("comments, blank lines and quoted values")
        << QStringList{} << "; my adapters\n# the FTDI one\n\n[ports]\nCOM1 = \"/dev/ttyUSB5\"\n"
        << noEnv << QStringList{"settings file /dev/ttyUSB5", none, none, none} << QList<int>{};
    // Both the unclosed header line and the key under it are reported, and that key is not used.
    QTest::newRow("a broken group header is reported, its keys not taken")
        << QStringList{"/dev/ttyS0"} << "[ports\nCOM1=/dev/ttyUSB5\n"
        << noEnv << QStringList{"detected /dev/ttyS0", none, none, none} << QList<int>{1, 2};
    QTest::newRow("COMn keys before any group header are the ports'")
        << QStringList{} << "COM1=/dev/ttyUSB5\n[ports]\nCOM2=/dev/ttyUSB6\n"
        << noEnv << QStringList{"settings file /dev/ttyUSB5", "settings file /dev/ttyUSB6", none, none}
        << QList<int>{};
    QTest::newRow("a file without any group header is understood")
        << QStringList{"/dev/ttyS0"} << "COM2 = /dev/ttyUSB6\n"
        << noEnv << QStringList{"detected /dev/ttyS0", "settings file /dev/ttyUSB6", none, none}
        << QList<int>{};
    // An unknown key before any group is reported, whereas under a foreign group it would not be.
    QTest::newRow("another key before any group is reported")
        << QStringList{} << "width=3\n[ports]\nCOM2=/dev/ttyUSB6\n"
        << noEnv << QStringList{none, "settings file /dev/ttyUSB6", none, none} << QList<int>{1};
    QTest::newRow("a line without = is reported, the next still read")
        << QStringList{} << "[ports]\nCOM1 /dev/ttyUSB5\nCOM2=/dev/ttyUSB6\n"
        << noEnv << QStringList{none, "settings file /dev/ttyUSB6", none, none} << QList<int>{2};
    // COM5 is out of range and "COM 1" contains a space, so both are reported while COM4 is still
    // taken.
    QTest::newRow("keys other than COM1 to COM4 are reported")
        << QStringList{} << "[ports]\nCOM5=/dev/ttyUSB5\nCOM 1=/dev/ttyUSB6\nCOM4=/dev/ttyUSB7\n"
        << noEnv << QStringList{none, none, none, "settings file /dev/ttyUSB7"} << QList<int>{2, 3};
    QTest::newRow("other groups are another program's, not reported")
        << QStringList{} << "[window]\nwidth=3\nnonsense=\n[ports]\nCOM1=/dev/ttyUSB5\n"
        << noEnv << QStringList{"settings file /dev/ttyUSB5", none, none, none} << QList<int>{};
    // The environment's COM1 wins over the file's COM1 entry, the file keeps COM2, and detection
    // fills COM3 with ttyS0.
    QTest::newRow("environment beats the settings file")
        << QStringList{"/dev/ttyS0"} << "[ports]\nCOM1=/dev/ttyUSB0\nCOM2=/dev/ttyUSB1\n"
        << QStringList{"1=/dev/pts/7"}
        << QStringList{"environment /dev/pts/7", "settings file /dev/ttyUSB1", "detected /dev/ttyS0", none}
        << QList<int>{};
    // Detection fills the numbers around the environment's COM3 in sort order: ttyS0, ttyS1, then
    // ttyUSB0 as COM4.
    QTest::newRow("environment for COM3 only, detection fills around it")
        << QStringList{"/dev/ttyS1", "/dev/ttyS0", "/dev/ttyUSB0"} << noFile << QStringList{"3=/tmp/sim-link"}
        << QStringList{"detected /dev/ttyS0", "detected /dev/ttyS1", "environment /tmp/sim-link",
                       "detected /dev/ttyUSB0"}
        << QList<int>{};
}

void TestPortMap::mapping()
{
    QFETCH(QStringList, present);
    QFETCH(QString, settings);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, reported);

    QStringList reports;
    // Reports are collected here instead of going to the default reporter; the previous reporter
    // is put back when the case ends.
    const PortSettingsReporter savedReporter =
        setPortSettingsReporter([&](const QString &r) { reports << r; });
    auto restore = qScopeGuard([&] { setPortSettingsReporter(savedReporter); });
    const QString d = m_devices.path();
    // "$D" is replaced by the devices folder in every column, so the link row can use real files.
    present.replaceInStrings(QStringLiteral("$D"), d);
    settings.replace(QStringLiteral("$D"), d);
    expected.replaceInStrings(QStringLiteral("$D"), d);
    setPortLister([present] { return present; });
    if (!settings.isEmpty())
        writeSettings(settings);
    putEnvironment(environment);

    QStringList got;
    for (int n = 1; n <= 4; ++n) {
        const PortAssignment a = portAssignment(n);
        QCOMPARE(a.number, n);
        // portDevice must agree with the device of the full assignment for every number.
        QCOMPARE(portDevice(n), a.device);
        got << describe(a);
    }
    QCOMPARE(got, expected);
    // Read once per number looked up: each problem line is told each time, naming file and line.
    QStringList lines;
    for (const int line : reported)
        lines << QStringLiteral("%1:%2: ").arg(portSettingsPath()).arg(line);
    QStringList told;
    for (const QString &r : reports) {
        const QString where = r.left(r.indexOf(QLatin1String(": ")) + 2);
        if (!told.contains(where))
            told << where;
    }
    QCOMPARE(told, lines);
}

void TestPortMap::windowsMapping_data()
{
    // "COM7|friendly name|kind", as the registry and SetupAPI tell (kind: usb, bluetooth, modem)
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("settings");        // ports.ini; empty: no file
    QTest::addColumn<QStringList>("environment"); // "n=device" for TQM5150_COMn
    QTest::addColumn<QStringList>("expected");    // COM1..COM4

    const QStringList noEnv;
    const QString noFile;
    // The only adapter, COM7, becomes COM1; the other numbers fall back to the port of their own
    // name, shown as "platform".
    QTest::newRow("laptop with one adapter at COM7 gets it as COM1")
        << QStringList{"COM7|USB Serial Port (COM7)"} << noFile << noEnv
        << QStringList{"detected COM7 [USB Serial Port (COM7)]", "platform COM2", "platform COM3",
                       "platform COM4"};
    // COM1 keeps its own number and the other ports fill the free numbers in numeric order: COM5,
    // then COM12.
    QTest::newRow("a built-in COM1 keeps its number, adapters fill the rest by number")
        << QStringList{"COM12|Silicon Labs CP210x USB to UART Bridge (COM12)",
                       "COM1|Communications Port (COM1)", "COM5|USB-SERIAL CH340 (COM5)"}
        << noFile << noEnv
        << QStringList{"detected COM1 [Communications Port (COM1)]",
                       "detected COM5 [USB-SERIAL CH340 (COM5)]",
                       "detected COM12 [Silicon Labs CP210x USB to UART Bridge (COM12)]", "platform COM4"};
    // COM3 keeps 3 because a port of that name exists, while COM9 takes the free number 1.
    QTest::newRow("an existing COM3 keeps 3 while an adapter takes 1")
        << QStringList{"COM9|Prolific USB-to-Serial Comm Port (COM9)", "COM3|"} << noFile << noEnv
        << QStringList{"detected COM9 [Prolific USB-to-Serial Comm Port (COM9)]", "platform COM2",
                       "detected COM3", "platform COM4"};
    QTest::newRow("ports past 9 sort as numbers, names without a number last")
        << QStringList{"CNCA0|", "COM10|", "COM9|"} << noFile << noEnv
        << QStringList{"detected COM9", "detected COM10", "detected CNCA0", "platform COM4"};
    // "\\.\COM12" names the same port as COM12, so detection does not give COM12 to another number
    // and COM5 becomes COM1.
    QTest::newRow("the settings file names a port in another spelling: not handed out twice")
        << QStringList{"COM12|", "COM5|"} << "[ports]\ncom2=\\\\.\\COM12\n"
        << noEnv
        << QStringList{"detected COM5", "settings file \\\\.\\COM12", "platform COM3", "platform COM4"};
    // The environment takes number 1, and the existing COM1 is moved to the next free number, 2.
    QTest::newRow("environment first; the COM1 it displaces moves on")
        << QStringList{"COM1|Communications Port (COM1)"} << noFile << QStringList{"1=COM20"}
        << QStringList{"environment COM20", "detected COM1 [Communications Port (COM1)]", "platform COM3",
                       "platform COM4"};
    // Numbers 3 and 4 stay empty: ports with those names exist but are Bluetooth, so they neither
    // get a number by detection nor fall back to it by name.
    QTest::newRow("a Bluetooth port is never handed out by detection, not even under its own name")
        << QStringList{"COM3|Standard Serial over Bluetooth link (COM3)|bluetooth",
                       "COM7|USB Serial Port (COM7)|usb",
                       "COM4|Standard Serial over Bluetooth link (COM4)|bluetooth"}
        << noFile << noEnv
        << QStringList{"detected COM7 [USB Serial Port (COM7)]", "platform COM2", "none", "none"};
    // The file may give the Bluetooth COM3 to number 2, yet number 3 still stays empty for the
    // same reason.
    QTest::newRow("the settings file may still name a Bluetooth port")
        << QStringList{"COM3|Standard Serial over Bluetooth link (COM3)|bluetooth"} << "[ports]\nCOM2=COM3\n"
        << noEnv << QStringList{"platform COM1", "settings file COM3", "none", "platform COM4"};
    // Ordered by kind first: USB (COM9), then other (COM8), then modem (COM5).
    QTest::newRow("USB adapters first, then other ports, then modems")
        << QStringList{"COM5|Modem (COM5)|modem", "COM8|PCI Serial Port (COM8)|",
                       "COM9|USB Serial Port (COM9)|usb"}
        << noFile << noEnv
        << QStringList{"detected COM9 [USB Serial Port (COM9)]", "detected COM8 [PCI Serial Port (COM8)]",
                       "detected COM5 [Modem (COM5)]", "platform COM4"};
    // The modem takes number 2 after the USB adapter, and number 3 stays empty because a port
    // named COM3 exists.
    QTest::newRow("a modem at COM3 does not keep 3 by its name")
        << QStringList{"COM3|Modem (COM3)|modem", "COM6|USB Serial Port (COM6)|usb"} << noFile << noEnv
        << QStringList{"detected COM6 [USB Serial Port (COM6)]", "detected COM3 [Modem (COM3)]", "none",
                       "platform COM4"};
    // With no port found at all, every number falls back to the port named after it.
    QTest::newRow("no port listed: each number is the port of its name")
        << QStringList{} << noFile << noEnv
        << QStringList{"platform COM1", "platform COM2", "platform COM3", "platform COM4"};
}

void TestPortMap::windowsMapping()
{
    QFETCH(QStringList, present);
    QFETCH(QString, settings);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, expected);
    QList<FoundPort> found;
    for (const QString &p : present) {
        // Everything from the third field on is the kind; an entry with no third field, such as
        // "COM3|", gets PortKind::Other.
        const QString kind = p.section(QLatin1Char('|'), 2);
        found.append({p.section(QLatin1Char('|'), 0, 0), p.section(QLatin1Char('|'), 1, 1),
                      kind == QLatin1String("usb")         ? PortKind::Usb
                      : kind == QLatin1String("bluetooth") ? PortKind::Bluetooth
                      : kind == QLatin1String("modem")     ? PortKind::Modem
                                                           : PortKind::Other});
    }
    // On Windows the ports come from the finder, with names, descriptions and kinds, instead of
    // the lister.
    setPortFinder([found] { return found; });
    if (!settings.isEmpty())
        writeSettings(settings);
    putEnvironment(environment);
    QStringList got;
    for (int n = 1; n <= 4; ++n)
        got << describe(portAssignment(n, PortRules::Windows));
    QCOMPARE(got, expected);
}

void TestPortMap::windowsPortKinds_data()
{
    QTest::addColumn<QString>("driverName"); // the value's name in the serial-port map
    QTest::addColumn<QString>("instanceId"); // the port device's instance ID
    QTest::addColumn<int>("kind");
    const int usb = int(PortKind::Usb), bluetooth = int(PortKind::Bluetooth), modem = int(PortKind::Modem);
    QTest::newRow("FTDI") << "\\Device\\VCP0"
                          << "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000" << usb;
    QTest::newRow("FTDI, map only") << "\\Device\\VCP1"
                                    << "" << usb;
    QTest::newRow("CDC-ACM") << "\\Device\\USBSER000"
                             << "USB\\VID_2341&PID_0043\\7" << usb;
    QTest::newRow("Prolific") << "\\Device\\ProlificSerial0"
                              << "" << usb;
    QTest::newRow("Silicon Labs") << "\\Device\\Silabser0"
                                  << "" << usb;
    QTest::newRow("WCH") << "\\Device\\CH341SER0"
                         << "" << usb;
    QTest::newRow("Bluetooth by its driver") << "\\Device\\BthModem0"
                                             << "" << bluetooth;
    QTest::newRow("Bluetooth by its bus") << "\\Device\\Serial3"
                                          << "BTHENUM\\{00001101-0000}\\7&1" << bluetooth;
    QTest::newRow("a modem") << "\\Device\\Modem0"
                             << "" << modem;
    QTest::newRow("built-in UART") << "\\Device\\Serial0"
                                   << "ACPI\\PNP0501\\1" << int(PortKind::Other);
    QTest::newRow("virtual pair") << "\\Device\\com0com10"
                                  << "COM0COM\\PORT\\CNCA0" << int(PortKind::Other);
}

void TestPortMap::windowsPortKinds()
{
    QFETCH(QString, driverName);
    QFETCH(QString, instanceId);
    QFETCH(int, kind);
    // The kind is decided from the driver's name in the serial-port map, or from the bus named in
    // the instance ID when the driver name is generic.
    QCOMPARE(int(windowsPortKind(driverName, instanceId)), kind);
}

void TestPortMap::numbersStayWhileThePortStays_data()
{
    QTest::addColumn<bool>("windows");
    // Each step: the ports present ("+name" plugged in, "-name" pulled out), then COM1..COM4.
    QTest::addColumn<QStringList>("steps");
    // Windows trace: COM1 appears third and gets 3, since 1 and 2 are held; when COM7 is pulled,
    // number 1 shows "-" because the COM1 port is already 3; COM12 then takes 1.
    QTest::newRow("Windows") << true
                             << QStringList{"+COM7",  "COM7 COM2 COM3 COM4", "+COM5", "COM7 COM5 COM3 COM4",
                                            "+COM1",  "COM7 COM5 COM1 COM4", "-COM7", "- COM5 COM1 COM4",
                                            "+COM12", "COM12 COM5 COM1 COM4"};
    // Linux trace: ttyUSB1 keeps 1 after ttyUSB0 appears, although ttyUSB0 would sort first, and 1
    // becomes "-" once ttyUSB1 is pulled.
    QTest::newRow("Linux") << false << QStringList{"+/dev/ttyUSB1", "/dev/ttyUSB1 - - -",
                                                   "+/dev/ttyUSB0", "/dev/ttyUSB1 /dev/ttyUSB0 - -",
                                                   "+/dev/ttyS0",   "/dev/ttyUSB1 /dev/ttyUSB0 /dev/ttyS0 -",
                                                   "-/dev/ttyUSB1", "- /dev/ttyUSB0 /dev/ttyS0 -"};
}

// An adapter keeps its number while it stays plugged in, whatever appears meanwhile; the number
// is free again once it is gone.
void TestPortMap::numbersStayWhileThePortStays()
{
    QFETCH(bool, windows);
    QFETCH(QStringList, steps);
    QStringList present;
    // The lister captures the local list by reference, so each step's plugging and pulling is seen
    // at the next lookup; cleanup replaces the lister before the list goes out of scope.
    setPortLister([&present] { return present; });
    const PortRules rules = windows ? PortRules::Windows : PortRules::Linux;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('+'))) {
            present << step.mid(1);
            continue;
        }
        if (step.startsWith(QLatin1Char('-'))) {
            present.removeAll(step.mid(1));
            continue;
        }
        QStringList got;
        // The expected values rely on assignments carrying over from one call to the next, since
        // each step's numbers depend on the steps before it.
        for (const PortAssignment &a : portAssignments(rules))
            got << (a.source == PortSource::Missing ? QStringLiteral("-") : a.device);
        QCOMPARE(got.join(QLatin1Char(' ')), step);
    }
}

// A port reopened without its number being set again (the sender's next receiver) opens the
// device it opened before, even when the number would now map elsewhere.
void TestPortMap::aReopenOpensTheSameDevice()
{
    PtyPair first, second;
    const QString a = m_devices.path() + QStringLiteral("/ttyUSB8");
    const QString b = m_devices.path() + QStringLiteral("/ttyUSB3");
    // Links inside the devices folder point at the two pseudo-terminal slaves, so opening either
    // link reaches one of the pseudo-terminals.
    QVERIFY(QFile::link(first.slavePath(), a));
    QVERIFY(QFile::link(second.slavePath(), b));
    auto removeLinks = qScopeGuard([&] {
        QFile::remove(a);
        QFile::remove(b);
    });
    QStringList present{a};
    setPortLister([&present] { return present; });
    auto comm = makeSerialComm();
    QVERIFY(comm->setSettings(QStringLiteral("19200,n,8,1")));
    QVERIFY(comm->setCommPort(1));
    QVERIFY2(comm->setPortOpen(true), qPrintable(comm->errorString()));
    QVERIFY(comm->setPortOpen(false));
    // The adapter drops out of the listing for a moment while another appears: by the rules COM1
    // is now the other one.
    present = QStringList{b};
    // The port map now gives COM1 to the second device, yet the closed port still names the one it
    // opened before.
    QCOMPARE(portDevice(1), b);
    QCOMPARE(comm->deviceName(), a);
    QVERIFY2(comm->setPortOpen(true), qPrintable(comm->errorString()));
    QVERIFY(comm->Output(QByteArray("y")));
    // The byte arrives on the first pseudo-terminal, which shows the reopen went to the same
    // device.
    QCOMPARE(first.read(2000, 1), QByteArray("y"));
    QVERIFY(comm->setPortOpen(false));
    // Choosing the number again looks it up afresh.
    QVERIFY(comm->setCommPort(1));
    QCOMPARE(comm->deviceName(), b);
}

void TestPortMap::settingsFileEncodings_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8") << "utf-8";
    QTest::newRow("UTF-8 with a byte-order mark") << "utf-8 bom";
    QTest::newRow("UTF-16 as Notepad saves it (little-endian, with a mark)") << "utf-16le bom";
    QTest::newRow("UTF-16 big-endian with a mark") << "utf-16be bom";
    QTest::newRow("UTF-16 without a mark") << "utf-16le";
}

void TestPortMap::settingsFileEncodings()
{
    QFETCH(QString, encoding);
    const QString text =
        QStringLiteral("; 어댑터 설정\r\n[ports]\r\nCOM1=/dev/ttyUSB5\r\n포트2=/dev/ttyUSB6\r\n");
    QByteArray bytes;
    if (encoding.startsWith(QLatin1String("utf-8"))) {
        bytes = text.toUtf8();
        if (encoding.endsWith(QLatin1String("bom")))
            bytes.prepend("\xEF\xBB\xBF");
    } else {
        const bool big = encoding.startsWith(QLatin1String("utf-16be"));
        for (const QChar c : text) {
            // Every character here fits in one UTF-16 unit, so each QChar is written as two bytes
            // in the order the encoding asks for.
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            bytes += big ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        if (encoding.endsWith(QLatin1String("bom")))
            bytes.prepend(big ? "\xFE\xFF" : "\xFF\xFE");
    }
    QDir().mkpath(m_config->path() + QStringLiteral("/tqm5150"));
    QVERIFY(tqmtestWrite(portSettingsPath(), bytes));
    QStringList reports;
    const PortSettingsReporter saved = setPortSettingsReporter([&](const QString &r) { reports << r; });
    auto restore = qScopeGuard([&] { setPortSettingsReporter(saved); });
    setPortLister([] { return QStringList{}; });
    // COM1 is read correctly whatever the encoding, and the empty lister leaves nothing else to
    // assign.
    QCOMPARE(portDevice(1), QStringLiteral("/dev/ttyUSB5"));
    // The problem line is told in readable Hangul, naming its line.
    QCOMPARE(reports.size(), 1);
    QVERIFY2(reports.first().contains(QStringLiteral(":4: ")) &&
                 reports.first().contains(QStringLiteral("포트2")),
             qPrintable(reports.first()));
    // No replacement character, so the Hangul was decoded and not mangled.
    QVERIFY(!reports.first().contains(QChar::ReplacementCharacter));
}

// Several ports look their numbers up at once, each reading the settings file: every problem is
// told once, and fetched once.
void TestPortMap::problemsToldOnceAcrossThreads()
{
    // Two problem lines: the out-of-range COM9 key and a line without '='.
    writeSettings(QStringLiteral("[ports]\nCOM9=/dev/ttyUSB9\nnonsense\n"));
    setPortLister([] { return QStringList{QStringLiteral("/dev/ttyUSB0")}; });
    QStringList reports;
    const PortSettingsReporter saved = setPortSettingsReporter([&](const QString &r) { reports << r; });
    auto restore = qScopeGuard([&] { setPortSettingsReporter(saved); });
    (void)takePortSettingsProblems();
    std::vector<std::thread> threads;
    // Six threads with 40 lookups each, 240 reads in all, must still produce only the two reports.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 40; ++i)
                (void)portAssignments(PortRules::Linux);
        });
    }
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(reports.size(), 2);
    // The stored problems are the very reports that were told, and taking them leaves the store
    // empty.
    QCOMPARE(takePortSettingsProblems(), reports);
    QVERIFY(takePortSettingsProblems().isEmpty());
}

void TestPortMap::settingsFileFollowsTheConfigHome()
{
    QCOMPARE(portSettingsPath(), m_config->path() + QStringLiteral("/tqm5150/ports.ini"));
}

void TestPortMap::lookedUpAtEachOpen()
{
    // An adapter plugged in after start, then a settings file written while the program runs.
    QStringList present;
    setPortLister([&present] { return present; });
    // Each lookup asks the lister and reads the settings file again, so nothing found at start is
    // frozen.
    QCOMPARE(describe(portAssignment(1)), QStringLiteral("none"));
    present << QStringLiteral("/dev/ttyUSB0");
    QCOMPARE(describe(portAssignment(1)), QStringLiteral("detected /dev/ttyUSB0"));
    writeSettings(QStringLiteral("[ports]\nCOM1=/dev/ttyS4\n"));
    QCOMPARE(describe(portAssignment(1)), QStringLiteral("settings file /dev/ttyS4"));
    // Once the file gives COM1 to ttyS4, the adapter moves to the next free number, 2.
    QCOMPARE(describe(portAssignment(2)), QStringLiteral("detected /dev/ttyUSB0"));
}

void TestPortMap::numberWithNothingBehindItFailsLikeAMissingDevice_data()
{
    QTest::addColumn<bool>("nothingBehind");
    QTest::newRow("device path that does not exist") << false;
    QTest::newRow("number with no port behind it") << true;
}

void TestPortMap::numberWithNothingBehindItFailsLikeAMissingDevice()
{
    QFETCH(bool, nothingBehind);
    setPortLister([] { return QStringList{}; });
    if (!nothingBehind)
        qputenv("TQM5150_COM2", QFile::encodeName(m_devices.path() + QStringLiteral("/no-such-tty")));
    // With the variable set, number 2 comes from the environment although the device does not
    // exist; without it, the number has nothing behind it.
    QCOMPARE(portAssignment(2).source, nothingBehind ? PortSource::Missing : PortSource::Environment);

    auto port = makeSerialComm();
    SerialComm &comm = *port;
    QVERIFY(comm.setSettings(QStringLiteral("19200,n,8,1")));
    QVERIFY(comm.setCommPort(2));
    // Both cases fail the same way: the open fails, the port stays closed, the number is kept and
    // an explanation is given.
    QVERIFY(!comm.setPortOpen(true));
    QVERIFY(!comm.PortOpen());
    QCOMPARE(comm.CommPort(), 2);
    QVERIFY2(!comm.errorString().isEmpty(), "a failed open says why");
    // Closed, it behaves as any closed port.
    QVERIFY(!comm.Output(QByteArray("y")));
    QVERIFY(!comm.Input());
    QCOMPARE(comm.InBufferCount(), 0);
    // An adapter that appears later is opened under that number at the next try. A link named
    // like an adapter node stands in for it, pointing at a pseudo-terminal.
    if (nothingBehind) {
        PtyPair pty;
        const QString adapter = m_devices.path() + QStringLiteral("/ttyUSB7");
        QVERIFY(QFile::link(pty.slavePath(), adapter));
        // ttyS0 sorts before the adapter and takes number 1, so the adapter becomes number 2.
        setPortLister([adapter] { return QStringList{QStringLiteral("/dev/ttyS0"), adapter}; });
        QCOMPARE(portDevice(2), adapter);
        // Opens the adapter now behind number 2 without setCommPort being called again.
        QVERIFY2(comm.setPortOpen(true), qPrintable(comm.errorString()));
        QVERIFY(comm.Output(QByteArray("y")));
        QCOMPARE(pty.read(2000, 1), QByteArray("y"));
        QVERIFY(comm.setPortOpen(false));
        // The link is removed before the pseudo-terminal goes out of scope, so the devices folder
        // holds nothing that points at a closed terminal.
        QFile::remove(adapter);
    }
}

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
