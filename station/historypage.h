// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "history/upgradehistory.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QTableWidget;
class QTimer;

namespace station
{

// The upgrade history, newest first, filtered by day, port, map and outcome; it follows the file as
// any program appends to it. What a receiver said reads as its lines. Exports what it shows as CSV
// for a spreadsheet (Korean columns and outcomes, local times), opens the folder.
class HistoryPage : public QWidget
{
    Q_OBJECT
  public:
    explicit HistoryPage(const QString &path, QWidget *parent = nullptr);

    // Reads the file again (also done when it changes).
    void reload();
    // Every record, newest first, and those shown.
    const QList<tqm::history::Record> &records() const { return m_all; }
    const QList<tqm::history::Record> &shown() const { return m_shown; }
    QTableWidget *table() const { return m_table; }
    // The records shown as the CSV the export writes, and the export itself.
    QByteArray csv() const;
    bool exportCsv(const QString &file) const;
    // Where the export's dialog starts: the folder of the last export, else Documents.
    static QString exportFolder();

  private:
    void fill();
    void exportClicked();
    void openFolder();
    void watch();

    const QString m_path;
    QList<tqm::history::Record> m_all;
    QList<tqm::history::Record> m_shown;
    QComboBox *m_day; // every day the history has, newest first
    QComboBox *m_port;
    QComboBox *m_map;
    QComboBox *m_outcome;
    QLabel *m_count;
    QTableWidget *m_table;
    QFileSystemWatcher *m_watcher;
    QTimer *m_settle;
};

} // namespace station
