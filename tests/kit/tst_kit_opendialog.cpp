// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Where the file-open dialog starts: the folder of the map chosen last (kept across runs), else the
// user's Downloads folder, where the guide has the map saved; never the program's folder. The
// dialog keeps its filter, and on Windows it is the system's own. Runs on Linux and under Wine.
#include "kit/opendialog.h"
#include "tests/common/windowtestmain.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestKitOpenDialog : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void startFolder_data();
    void startFolder();
    void dialogKeepsFilterAndStartsThere();
};

void TestKitOpenDialog::init()
{
    // A clean per-user memory for each case; the real Downloads folder is the machine's.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/tqm5150/console.ini"));
}

void TestKitOpenDialog::startFolder_data()
{
    QTest::addColumn<QString>(
        "remembered"); // "": nothing; "maps": a folder that exists; "gone": one removed since
    QTest::newRow("first run: the Downloads folder") << "";
    QTest::newRow("the folder of the map chosen last") << "maps";
    QTest::newRow("that folder removed since: the Downloads folder again") << "gone";
}

void TestKitOpenDialog::startFolder()
{
    QFETCH(QString, remembered);
    // Test mode moves the per-user memory aside, not the Downloads folder.
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!QFileInfo(downloads).isDir())
        downloads = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);

    QTemporaryDir dir;
    const QString maps = dir.filePath(QStringLiteral("지도 maps"));
    QVERIFY(QDir().mkpath(maps));
    QString expected = QDir::toNativeSeparators(downloads);
    if (!remembered.isEmpty()) {
        kit::OpenDialog::rememberFolder(maps + QStringLiteral("/sample.map"));
        if (remembered == QLatin1String("gone"))
            QVERIFY(QDir(maps).removeRecursively());
        else
            expected = QDir::toNativeSeparators(maps);
    }
    QCOMPARE(kit::OpenDialog::startFolder(), expected);
    QVERIFY(expected != QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

void TestKitOpenDialog::dialogKeepsFilterAndStartsThere()
{
    QTemporaryDir dir;
    kit::OpenDialog open;
    open.Filter = QStringLiteral("*.map");
    open.FilterIndex = 1;
    open.InitDir = dir.path();
    std::unique_ptr<QFileDialog> dialog(open.createDialog());
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("*.map")});
    QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("*.map"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
#ifdef Q_OS_WIN
    QVERIFY2(!dialog->testOption(QFileDialog::DontUseNativeDialog), "the system's own dialog on Windows");
#else
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
#endif
    // Without a folder given: the start folder.
    open.InitDir.clear();
    dialog.reset(open.createDialog());
    QCOMPARE(QDir::toNativeSeparators(dialog->directory().absolutePath()),
             QDir::toNativeSeparators(QDir(kit::OpenDialog::startFolder()).absolutePath()));
}

TQM_WINDOW_TEST_MAIN(TestKitOpenDialog)
#include "tst_kit_opendialog.moc"
