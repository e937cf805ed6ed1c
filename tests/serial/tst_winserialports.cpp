// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The Windows port list against the system's own serial-port map (under Wine, its registry): the
// list is kept between looks, and a port that comes or goes must show at the next look all the
// same.
#include "serial/portmap.h"

#include <QTest>
#include <windows.h>

namespace
{

const wchar_t *const kMap = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

bool enter(const wchar_t *driver, const wchar_t *port)
{
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG r = ::RegSetValueExW(key, driver, 0, REG_SZ, reinterpret_cast<const BYTE *>(port),
                                    DWORD((wcslen(port) + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

bool takeOut(const wchar_t *driver)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMap, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    const LONG r = ::RegDeleteValueW(key, driver);
    ::RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

QStringList listed()
{
    QStringList names;
    for (const FoundPort &port : detectedPorts(PortRules::Windows))
        names << port.device.toUpper();
    return names;
}

} // namespace

class TestWinSerialPorts : public QObject
{
    Q_OBJECT
  private slots:
    void portsThatComeAndGoShowAtTheNextLook();
};

void TestWinSerialPorts::portsThatComeAndGoShowAtTheNextLook()
{
    // A driver enters its port in the map as its device starts and takes it out as it goes: the
    // next look lists it, then no longer, however soon after the last look, and again after the
    // list has been kept unchanged for a while.
    const QStringList before = listed();
    QVERIFY(!before.contains(QStringLiteral("COM29")));
    QVERIFY(enter(L"\\Device\\TqmTest29", L"COM29"));
    QVERIFY2(listed().contains(QStringLiteral("COM29")), qPrintable(listed().join(u' ')));
    QVERIFY(takeOut(L"\\Device\\TqmTest29"));
    QVERIFY(!listed().contains(QStringLiteral("COM29")));
    QTest::qWait(6000); // past the seconds after a change in which every look asks the system
    QCOMPARE(listed(), before);
    QVERIFY(enter(L"\\Device\\TqmTest29", L"COM29"));
    QVERIFY(listed().contains(QStringLiteral("COM29")));
    QVERIFY(takeOut(L"\\Device\\TqmTest29"));
    QCOMPARE(listed(), before);
}

QTEST_GUILESS_MAIN(TestWinSerialPorts)
#include "tst_winserialports.moc"
