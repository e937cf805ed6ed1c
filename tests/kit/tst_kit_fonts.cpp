// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The faces the window designs name, as this machine shows them after the program's font set-up:
// each design face resolves to itself or to one of its stand-ins (never to whatever the system
// falls back to, such as a serif face for a sans design), in the weight the design asks for.
// Runs on Linux and, for the Windows build, under Wine.
#include "kit/geometry.h"
#include "tests/common/windowtestmain.h"

#include <QFontInfo>
#include <QTest>

class TestKitFonts : public QObject
{
    Q_OBJECT
  private slots:
    void designFaces_data();
    void designFaces();
};

void TestKitFonts::designFaces_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");

    QTest::newRow("굴림 9 pt, the windows' default font") << "굴림" << 9.0 << false;
    QTest::newRow("굴림 11.25 pt bold, the guide's headings") << "굴림" << 11.25 << true;
    QTest::newRow("굴림 12 pt bold, the help menu's headings") << "굴림" << 12.0 << true;
    QTest::newRow("굴림체 11.25 pt bold, the message log and the help menu's buttons")
        << "굴림체" << 11.25 << true;
    QTest::newRow("MS Sans Serif 9.75 pt, the status row and the port options")
        << "MS Sans Serif" << 9.75 << false;
}

void TestKitFonts::designFaces()
{
    QFETCH(QString, family);
    QFETCH(qreal, points);
    QFETCH(bool, bold);

    const QFontInfo shown(kit::designFont(family, points, bold));
    const QStringList chosen = QStringList{family} + QFont::substitutes(family);
    QVERIFY2(
        chosen.contains(shown.family(), Qt::CaseInsensitive),
        qPrintable(shown.family() + QStringLiteral(" is not one of ") + chosen.join(QStringLiteral(", "))));
    QVERIFY2(shown.bold() == bold,
             qPrintable(QStringLiteral("%1, weight %2").arg(shown.family()).arg(shown.weight())));
}

TQM_WINDOW_TEST_MAIN(TestKitFonts)

#include "tst_kit_fonts.moc"
