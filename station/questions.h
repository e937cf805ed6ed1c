// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace station
{

// A question before something that cuts an upgrade short (a stop, a close): Yes and No, No the
// default, so that Enter pressed by habit changes nothing. True when Yes was chosen.
bool confirm(QWidget *owner, const QString &title, const QString &text);

// A message with only OK: why something cannot be done.
void tell(QWidget *owner, const QString &title, const QString &text);

// Tests answer the questions and see the messages: the handler gets the title and the text (and
// its answer counts only for a question). An empty one restores the real boxes; the previous
// handler is returned.
using QuestionHandler = std::function<bool(const QString &title, const QString &text)>;
QuestionHandler setQuestionHandler(QuestionHandler handler);

} // namespace station
