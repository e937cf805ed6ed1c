// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/questions.h"

#include <QMessageBox>

namespace station
{

namespace
{
// A function-local static, made on first use. It stays empty until setQuestionHandler gives it a
// function.
QuestionHandler &handler()
{
    static QuestionHandler h;
    return h;
}
} // namespace

bool confirm(QWidget *owner, const QString &title, const QString &text)
{
    // With a handler set, no box is shown: the handler's answer decides.
    if (handler())
        return handler()(title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void tell(QWidget *owner, const QString &title, const QString &text)
{
    if (handler()) {
        // The handler's return value is ignored for a message.
        handler()(title, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, owner);
    box.exec();
}

QuestionHandler setQuestionHandler(QuestionHandler h)
{
    // The current handler is moved out before the new one goes in, so the caller gets the previous
    // one back and can restore it.
    QuestionHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

} // namespace station
