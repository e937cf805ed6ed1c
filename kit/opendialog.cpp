// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/opendialog.h"

#include "kit/forms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace kit
{

namespace
{
OpenDialog::Handler &handler()
{
    static OpenDialog::Handler h;
    return h;
}

// The per-user file that keeps the folder, beside the port settings.
QSettings memory()
{
    return QSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/tqm5150/console.ini"),
                     QSettings::IniFormat);
}
const QString kFolderKey = QStringLiteral("open/folder");
} // namespace

QString OpenDialog::startFolder()
{
    const QString last = memory().value(kFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return QDir::toNativeSeparators(last);
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QDir::toNativeSeparators(folder);
    }
    return {};
}

void OpenDialog::rememberFolder(const QString &file)
{
    if (file.isEmpty())
        return;
    QSettings settings = memory();
    settings.setValue(kFolderKey, QFileInfo(file).absolutePath());
    settings.sync();
}

OpenDialog::Handler OpenDialog::setHandler(Handler h)
{
    Handler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

QFileDialog *OpenDialog::createDialog(QWidget *owner) const
{
    auto *dialog = new QFileDialog(ownerWindow(owner));
#ifndef Q_OS_WIN
    // Qt's own dialog: the same look on every Linux desktop, and it speaks the loaded translation.
    // On Windows the system's, which users know and which has their Downloads folder at hand.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog->setDirectory(InitDir.isEmpty() ? startFolder() : InitDir);
    // Qt's own title ("열기" with the Korean translation), which the system's dialog does not get
    // by itself.
    dialog->setWindowTitle(QCoreApplication::translate("QFileDialog", "Open"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = Filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    dialog->setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog->selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty())
        dialog->selectFile(FileName);
    return dialog;
}

void OpenDialog::ShowOpen(QWidget *owner)
{
    if (handler()) {
        FileName = handler()(Filter);
        return;
    }
    // The owner may go while the dialog is open (the dialog goes with it).
    QPointer<QFileDialog> dialog = createDialog(owner);
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty();
    FileName = accepted ? QDir::toNativeSeparators(dialog->selectedFiles().constFirst()) : QString();
    delete dialog;
    rememberFolder(FileName);
}

} // namespace kit
