// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "console/richlog.h"

#include <QTextCursor>

namespace
{
// Turns CRLF and lone CR into LF. CRLF goes first, so that a pair becomes one break rather than
// two.
QString toWidget(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
// Turns paragraph separators from selectedText() into LF first, so that every break then becomes
// CRLF.
QString fromWidget(QString text)
{
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}
} // namespace

RichLog::RichLog(QWidget *parent) : QTextEdit(parent)
{
    // Pasted or set text stays plain, so Text() holds no markup.
    setAcceptRichText(false);
    // The log is the program's record; the user may select and copy, not edit.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab moves the focus instead of being typed into the log.
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
}

QString RichLog::Text() const
{
    return fromWidget(toPlainText());
}

void RichLog::setText(const QString &text)
{
    setPlainText(toWidget(text));
}

// Counts each widget line break as two characters of Text(). For "ab\ncd", index 4 gives position
// 3, the 'c'. Index 3 falls inside the pair and also lands on 'c'. Indexes past the end stop at
// the text's length.
int RichLog::widgetPosition(int index) const
{
    const QString plain = toPlainText();
    int chars = 0;
    int pos = 0;
    for (; pos < plain.size() && chars < index; ++pos)
        chars += (plain.at(pos) == QLatin1Char('\n') || plain.at(pos) == QChar::ParagraphSeparator) ? 2 : 1;
    return pos;
}

void RichLog::setSelStart(int index)
{
    QTextCursor c = textCursor();
    // Negative indexes go to the start.
    c.setPosition(widgetPosition(std::max(0, index)));
    setTextCursor(c);
}

int RichLog::SelStart() const
{
    const int pos = textCursor().selectionStart();
    // Expands the text before the caret back to CRLF, so the result counts in Text() characters.
    return int(fromWidget(toPlainText().left(pos)).size());
}

QString RichLog::SelText() const
{
    return fromWidget(textCursor().selectedText());
}

void RichLog::setSelText(const QString &text)
{
    QTextCursor c = textCursor();
    c.insertText(toWidget(text));
    setTextCursor(c);
}
