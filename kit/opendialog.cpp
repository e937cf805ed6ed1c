// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "opendialog.h"

#include "forms.h"

#include <QFileDialog>
#include <QPointer>

namespace kit
{

namespace
{
OpenDialog::Handler &handler()
{
    static OpenDialog::Handler h;
    return h;
}
} // namespace

OpenDialog::Handler OpenDialog::setHandler(Handler h)
{
    Handler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

QFileDialog *OpenDialog::createDialog(QWidget *owner) const
{
    auto *dialog = new QFileDialog(ownerWindow(owner));
    // Qt's own dialog: the same look on every desktop, and it speaks the loaded translation.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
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
    FileName = accepted ? dialog->selectedFiles().constFirst() : QString();
    delete dialog;
}

} // namespace kit
