// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTextEdit>

// The message log. Its text separates lines with carriage return and line feed, and positions
// count characters of that text, whatever the widget keeps inside.
class RichLog : public QTextEdit
{
  public:
    explicit RichLog(QWidget *parent = nullptr);

    QString Text() const;
    void setText(const QString &text);
    // Moves the caret to a character index of Text(); nothing stays selected.
    void setSelStart(int index);
    int SelStart() const;
    QString SelText() const;
    // Replaces the selection (or inserts at the caret); the caret stands after the new text.
    void setSelText(const QString &text);

  private:
    int widgetPosition(int index) const;
};
