// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace kit
{

enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

// Every message of the program goes through here: a modal box with a text, a title and either
// OK or Yes/No (Yes the default), without an icon. Returns the button pressed.
// `owner` is the window the box belongs to: the window system keeps the box in front of it
// (Windows otherwise lets a click on that window raise it over the box, which then seems gone
// while the window ignores input). Null only where no window of the program is shown.
MsgResult MsgBox(QWidget *owner, const QString &text, const QString &title,
                 MsgButtons buttons = MsgButtons::Ok);

// Tests script the answers. An empty handler restores the real box. Returns the previous handler.
using MsgBoxHandler = std::function<MsgResult(const QString &text, const QString &title, MsgButtons buttons)>;
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);

// The real box, built but not shown, so its look can be checked.
QMessageBox *createMessageBox(const QString &text, const QString &title, MsgButtons buttons,
                              QWidget *owner = nullptr);

} // namespace kit
