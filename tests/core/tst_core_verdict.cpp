// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/verdict.h"

#include <QtTest>

class TestVerdict : public QObject
{
    Q_OBJECT

  private slots:
    void verdict_data();
    void verdict();
    void countRead_data();
    void countRead();
};

void TestVerdict::verdict_data()
{
    QTest::addColumn<int>("rxCount");
    QTest::addColumn<bool>("succeeded");

    // Only 77 and 78 received characters count as success; one fewer or one more is a failure.
    QTest::newRow("nothing received") << 0 << false;
    QTest::newRow("one short") << 76 << false;
    QTest::newRow("lower success count") << 77 << true;
    QTest::newRow("upper success count") << 78 << true;
    QTest::newRow("one too many") << 79 << false;
    // 32767 is the int16 maximum at which countRead stops, and it counts as a failure.
    QTest::newRow("count stuck at its bound") << 32767 << false;
}

void TestVerdict::verdict()
{
    QFETCH(int, rxCount);
    QFETCH(bool, succeeded);
    QCOMPARE(tqm::upgradeSucceeded(std::int16_t(rxCount)), succeeded);
}

void TestVerdict::countRead_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("first read") << 0 << 1;
    QTest::newRow("reaching success") << 76 << 77;
    QTest::newRow("reaching the bound") << 32766 << 32767;
    // countRead adds one for each read, but it holds at 32767 instead of overflowing the int16.
    QTest::newRow("stays at the bound") << 32767 << 32767;
}

void TestVerdict::countRead()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QCOMPARE(int(tqm::countRead(std::int16_t(before))), after);
}

QTEST_APPLESS_MAIN(TestVerdict)
#include "tst_core_verdict.moc"
