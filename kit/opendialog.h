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

// The file-open dialog of the main window: a filter, a filter index, a starting folder and the
// chosen name (empty when the dialog was cancelled). On Windows it is the system's own dialog
// (with the user's Desktop, Downloads and recent folders); elsewhere Qt's.
class OpenDialog
{
  public:
    QString Filter;
    int FilterIndex = 0;
    QString InitDir; // where the dialog starts; empty: startFolder()
    QString FileName;

    // The folder the dialog starts in when InitDir is empty: the folder of the file chosen last
    // (kept across runs), else the user's Downloads folder, where the guide has the map saved.
    static QString startFolder();
    // Keeps `file`'s folder as the one to start in next time.
    static void rememberFolder(const QString &file);

    // Shows the modal dialog in front of `owner`, the window it belongs to, and sets FileName.
    void ShowOpen(QWidget *owner);

    // Tests script the choice: the handler gets the filter and returns a name (empty: cancelled).
    using Handler = std::function<QString(const QString &filter)>;
    static Handler setHandler(Handler handler);

    // The real dialog, built but not shown.
    QFileDialog *createDialog(QWidget *owner = nullptr) const;
};

} // namespace kit
