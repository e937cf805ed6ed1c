// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

namespace kit
{

// The file-open dialog of the main window: a filter, a filter index and the chosen name
// (empty when the dialog was cancelled).
class OpenDialog
{
  public:
    QString Filter;
    int FilterIndex = 0;
    QString FileName;

    // Shows the modal dialog in front of `owner`, the window it belongs to, and sets FileName.
    void ShowOpen(QWidget *owner);

    // Tests script the choice: the handler gets the filter and returns a name (empty: cancelled).
    using Handler = std::function<QString(const QString &filter)>;
    static Handler setHandler(Handler handler);

    // The real dialog, built but not shown.
    QFileDialog *createDialog(QWidget *owner = nullptr) const;
};

} // namespace kit
