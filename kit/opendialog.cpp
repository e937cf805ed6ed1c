#include "opendialog.h"

#include <QFileDialog>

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

QFileDialog *OpenDialog::createDialog() const
{
    auto *dialog = new QFileDialog;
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

void OpenDialog::ShowOpen()
{
    if (handler()) {
        FileName = handler()(Filter);
        return;
    }
    QFileDialog *dialog = createDialog();
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    FileName = accepted ? dialog->selectedFiles().constFirst() : QString();
    delete dialog;
}

} // namespace kit
