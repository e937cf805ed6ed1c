#pragma once

#include <QString>
#include <functional>

class QMessageBox;

namespace kit
{

enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

// Every message of the program goes through here: a modal box with a text, a title and either
// OK or Yes/No (Yes the default), without an icon. Returns the button pressed.
MsgResult MsgBox(const QString &text, const QString &title, MsgButtons buttons = MsgButtons::Ok);

// Tests script the answers. An empty handler restores the real box. Returns the previous handler.
using MsgBoxHandler = std::function<MsgResult(const QString &text, const QString &title, MsgButtons buttons)>;
MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);

// The real box, built but not shown, so its look can be checked.
QMessageBox *createMessageBox(const QString &text, const QString &title, MsgButtons buttons);

} // namespace kit
