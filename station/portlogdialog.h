// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace station
{

class DeskPort;
struct LogLine;

// A port's log: its last lines with their times, newest at the bottom, following the port while
// open. Not modal: the desk goes on behind it.
class PortLogDialog : public QDialog
{
    Q_OBJECT
  public:
    PortLogDialog(const DeskPort &port, const QString &title, QWidget *parent = nullptr);

    QString text() const;

  private:
    void append(const LogLine &line);

    QPlainTextEdit *m_text;
};

} // namespace station
