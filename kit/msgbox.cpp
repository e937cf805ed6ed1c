// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kit/msgbox.h"

#include "kit/forms.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace kit
{

namespace
{
MsgBoxHandler &handler()
{
    static MsgBoxHandler h;
    return h;
}
} // namespace

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler h)
{
    MsgBoxHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

QMessageBox *createMessageBox(const QString &text, const QString &title, MsgButtons buttons, QWidget *owner)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, ownerWindow(owner));
    box->setTextFormat(Qt::PlainText);
    if (buttons == MsgButtons::YesNo) {
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
    } else {
        box->setStandardButtons(QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    }
    return box;
}

MsgResult MsgBox(QWidget *owner, const QString &text, const QString &title, MsgButtons buttons)
{
    if (handler())
        return handler()(text, title, buttons);
    // The owner may go while the box is open (the box goes with it).
    QPointer<QMessageBox> box = createMessageBox(text, title, buttons, owner);
    const int pressed = box->exec();
    delete box;
    if (buttons == MsgButtons::Ok)
        return MsgResult::Ok;
    // Closing a Yes/No box any other way counts as No.
    return pressed == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
}

} // namespace kit
