// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/portlogdialog.h"

#include "station/deskport.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace station
{

// Shows the port's log up to now, then follows it through DeskPort::logged. The connection ends
// when either object goes. The dialog deletes itself on close, so each time it opens it is a fresh
// copy.
PortLogDialog::PortLogDialog(const DeskPort &port, const QString &title, QWidget *parent)
    : QDialog(parent), m_text(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("%1 로그").arg(title));
    setAttribute(Qt::WA_DeleteOnClose);
    m_text->setReadOnly(true);
    // Capped at the port's own line count: the oldest lines drop first, so the dialog keeps no
    // more than the port does.
    m_text->setMaximumBlockCount(DeskPort::kLogLines);
    m_text->setAccessibleName(QStringLiteral("%1 로그").arg(title));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("닫기"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    for (const LogLine &line : port.log())
        append(line);
    connect(&port, &DeskPort::logged, this, &PortLogDialog::append);
    // Sized to about 100 average characters wide and 30 lines tall, in the dialog's own font.
    resize(fontMetrics().averageCharWidth() * 100, fontMetrics().lineSpacing() * 30);
}

QString PortLogDialog::text() const
{
    return m_text->toPlainText();
}

void PortLogDialog::append(const LogLine &line)
{
    // The bottom is followed only when the reader is already there. Scrolled up to read older
    // lines, the view stays where it is while new lines arrive below.
    QScrollBar *bar = m_text->verticalScrollBar();
    const bool atEnd = bar->value() == bar->maximum();
    m_text->appendPlainText(
        QStringLiteral("%1  %2").arg(line.time.toString(QStringLiteral("HH:mm:ss")), line.text));
    if (atEnd)
        bar->setValue(bar->maximum());
}

} // namespace station
