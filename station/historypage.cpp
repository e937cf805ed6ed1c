// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/historypage.h"

#include "desk/endings.h"
#include "desk/statustext.h"
#include "station/questions.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace station
{

// Builds the filter row, the table and the count label, connects each filter to fill and the file
// watcher to reload, then reads the file once so the page opens already filled.
HistoryPage::HistoryPage(const QString &path, QWidget *parent) : QWidget(parent), m_path(path)
{
    auto *filters = new QHBoxLayout;
    auto *dayLabel = new QLabel(QStringLiteral("날짜(&D):"), this);
    m_day = new QComboBox(this);
    dayLabel->setBuddy(m_day);
    auto *portLabel = new QLabel(QStringLiteral("포트(&P):"), this);
    m_port = new QComboBox(this);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    portLabel->setBuddy(m_port);
    auto *mapLabel = new QLabel(QStringLiteral("맵(&M):"), this);
    m_map = new QComboBox(this);
    m_map->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mapLabel->setBuddy(m_map);
    auto *outcomeLabel = new QLabel(QStringLiteral("결과(&R):"), this);
    m_outcome = new QComboBox(this);
    outcomeLabel->setBuddy(m_outcome);
    // The "모두" entry carries no data, so fill reads an empty string or an invalid date for it and
    // does not filter.
    m_outcome->addItem(QStringLiteral("모두"));
    for (tqm::desk::Ending e : tqm::desk::recordedEndings())
        m_outcome->addItem(tqm::desk::endingRow(e).text, tqm::desk::endingRow(e).outcome);
    auto *exportButton = new QPushButton(QStringLiteral("CSV로 내보내기(&E)..."), this);
    auto *folderButton = new QPushButton(QStringLiteral("폴더 열기(&F)"), this);
    filters->addWidget(dayLabel);
    filters->addWidget(m_day);
    filters->addWidget(portLabel);
    filters->addWidget(m_port);
    filters->addWidget(mapLabel);
    filters->addWidget(m_map);
    filters->addWidget(outcomeLabel);
    filters->addWidget(m_outcome);
    filters->addStretch();
    filters->addWidget(exportButton);
    filters->addWidget(folderButton);

    m_table = new QTableWidget(this);
    m_table->setAccessibleName(QStringLiteral("업그레이드 기록"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->setColumnCount(10);
    // The sender's history table's columns, and what the receiver said.
    m_table->setHorizontalHeaderLabels(tqm::desk::historyHeadings() << QStringLiteral("수신기가 보낸 문자"));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setWordWrap(false);
    m_count = new QLabel(this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_table);
    layout->addWidget(m_count);

    // A changed filter only refills the table from the records already read; the file is not read
    // again.
    connect(m_day, &QComboBox::currentIndexChanged, this, &HistoryPage::fill);
    connect(m_port, &QComboBox::currentIndexChanged, this, &HistoryPage::fill);
    connect(m_map, &QComboBox::currentIndexChanged, this, &HistoryPage::fill);
    connect(m_outcome, &QComboBox::currentIndexChanged, this, &HistoryPage::fill);
    connect(exportButton, &QPushButton::clicked, this, &HistoryPage::exportClicked);
    connect(folderButton, &QPushButton::clicked, this, &HistoryPage::openFolder);

    // Any program may append: the file and its folder are watched; a burst of appends is read once.
    m_watcher = new QFileSystemWatcher(this);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    // Each change restarts the single-shot 200 ms timer, so reload runs once, 200 ms after the
    // last change of a burst.
    m_settle->setInterval(200);
    connect(m_settle, &QTimer::timeout, this, &HistoryPage::reload);
    // qOverload<> picks the argument-free start(), which restarts the timer at its set interval.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
    reload();
}

void HistoryPage::watch()
{
    // The folder is created so that it can be watched before the history file exists; its
    // directoryChanged then notices the file being made.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // The folder is added only once; the watcher's list is checked first.
    if (!m_watcher->directories().contains(QFileInfo(m_path).absolutePath()))
        m_watcher->addPath(QFileInfo(m_path).absolutePath());
    // A file replaced or made anew drops out of the watch: add it again.
    if (QFileInfo::exists(m_path) && !m_watcher->files().contains(m_path))
        m_watcher->addPath(m_path);
}

void HistoryPage::reload()
{
    watch();
    // The records read replace every record held before.
    m_all = tqm::history::readAll(m_path);
    // Newest first by when each attempt began (the file is in the order attempts ended).
    std::stable_sort(
        m_all.begin(), m_all.end(),
        [](const tqm::history::Record &a, const tqm::history::Record &b) { return a.started > b.started; });
    // The maps to filter by: every one the history names, by file name.
    const QString chosen = m_map->currentData().toString();
    QStringList maps;
    for (const tqm::history::Record &r : std::as_const(m_all)) {
        if (!maps.contains(r.mapPath))
            maps.append(r.mapPath);
    }
    const QDate chosenDay = m_day->currentData().toDate();
    // Days come in the order they first appear in the sorted records, so newest first.
    QList<QDate> days;
    for (const tqm::history::Record &r : std::as_const(m_all)) {
        const QDate d = r.started.toLocalTime().date();
        if (!days.contains(d))
            days.append(d);
    }
    // The blockers keep clear() and addItem() from firing currentIndexChanged and calling fill
    // with half-built lists; fill runs once at the end instead. They stay in force until the
    // function returns.
    const QSignalBlocker dayBlocker(m_day);
    m_day->clear();
    m_day->addItem(QStringLiteral("모두"));
    for (const QDate &d : std::as_const(days))
        m_day->addItem(d == QDate::currentDate() ? QStringLiteral("오늘 (%1)").arg(d.toString(Qt::ISODate))
                                                 : d.toString(Qt::ISODate),
                       d);
    m_day->setCurrentIndex(std::max(0, m_day->findData(chosenDay)));
    // The ports to filter by, in their order: COM1 before COM10, devices after.
    const QString chosenPort = m_port->currentData().toString();
    QStringList ports;
    for (const tqm::history::Record &r : std::as_const(m_all)) {
        if (!ports.contains(r.port))
            ports.append(r.port);
    }
    // Shorter names come first and names of equal length are compared as text: COM2 (4 characters)
    // sorts before COM10 (5).
    std::sort(ports.begin(), ports.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    const QSignalBlocker portBlocker(m_port);
    m_port->clear();
    m_port->addItem(QStringLiteral("모두"));
    for (const QString &port : std::as_const(ports))
        m_port->addItem(port, port);
    m_port->setCurrentIndex(std::max(0, m_port->findData(chosenPort)));
    const QSignalBlocker blocker(m_map);
    m_map->clear();
    m_map->addItem(QStringLiteral("모두"));
    for (const QString &m : std::as_const(maps))
        m_map->addItem(QFileInfo(m).fileName(), m);
    m_map->setCurrentIndex(std::max(0, m_map->findData(chosen)));
    fill();
}

void HistoryPage::fill()
{
    const QString map = m_map->currentData().toString();
    const QString port = m_port->currentData().toString();
    const QString outcome = m_outcome->currentData().toString();
    m_shown.clear();
    for (const tqm::history::Record &r : std::as_const(m_all)) {
        // An invalid date, from the "모두" entry, lets every day through.
        const QDate day = m_day->currentData().toDate();
        if (day.isValid() && r.started.toLocalTime().date() != day)
            continue;
        if (!map.isEmpty() && r.mapPath != map)
            continue;
        if (!port.isEmpty() && r.port != port)
            continue;
        if (!outcome.isEmpty() && r.outcome != outcome)
            continue;
        m_shown.append(r);
    }
    m_table->setRowCount(int(m_shown.size()));
    for (int row = 0; row < m_shown.size(); ++row) {
        const tqm::history::Record &r = m_shown[row];
        // The cells are the history table's own columns, with the receiver's words appended as the
        // last.
        const QStringList cells = tqm::desk::historyCells(r, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                  << tqm::history::readableText(r.receiverSaid);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Column 4 carries the map's full path and SHA-256 as its tooltip.
            if (c == 4)
                item->setToolTip(QStringLiteral("%1\nSHA-256 %2").arg(r.mapPath, r.mapSha256));
            // The last column's full text is also its tooltip, for a cell the column cuts short.
            if (c == cells.size() - 1)
                item->setToolTip(cells[c]);
            m_table->setItem(row, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    // Columns are first fitted to their contents, then the last one takes the width that is left.
    m_table->horizontalHeader()->setSectionResizeMode(m_table->columnCount() - 1, QHeaderView::Stretch);
    // What the receiver said, line by line: each row as tall as its lines.
    m_table->resizeRowsToContents();
    // Shows how many records there are in all and how many pass the filters.
    m_count->setText(QStringLiteral("기록 %1건 중 %2건").arg(m_all.size()).arg(m_shown.size()));
}

QByteArray HistoryPage::csv() const
{
    // For a spreadsheet and the people who read it: Korean columns and outcomes, local times in a
    // form spreadsheets take for times, the receiver's words as lines; oldest first, as the
    // sender's --history --csv (which keeps its machine-readable columns for scripts).
    const QStringList header{QStringLiteral("시작 시각"),
                             QStringLiteral("끝 시각"),
                             QStringLiteral("프로그램"),
                             QStringLiteral("버전"),
                             QStringLiteral("컴퓨터"),
                             QStringLiteral("맵 파일"),
                             QStringLiteral("맵 크기(바이트)"),
                             QStringLiteral("맵 SHA-256"),
                             QStringLiteral("줄 수"),
                             QStringLiteral("프레임 수"),
                             QStringLiteral("보낸 프레임"),
                             QStringLiteral("포트"),
                             QStringLiteral("장치"),
                             QStringLiteral("받은 문자 수"),
                             QStringLiteral("결과"),
                             QStringLiteral("종료 코드"),
                             QStringLiteral("걸린 시간(초)"),
                             QStringLiteral("몇 대째"),
                             QStringLiteral("수신기가 보낸 문자")};
    const auto time = [](const QDateTime &t) {
        return tqm::history::CsvCell{
            t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), false};
    };
    const auto number = [](qint64 n) { return tqm::history::CsvCell{QString::number(n), false}; };
    QList<QList<tqm::history::CsvCell>> rows;
    // The shown records are newest first; walking them backwards writes the oldest first.
    for (auto r = m_shown.crbegin(); r != m_shown.crend(); ++r) {
        rows.append({time(r->started),
                     time(r->ended),
                     {r->program},
                     {r->version},
                     {r->host},
                     {r->mapPath},
                     number(r->mapSize),
                     {r->mapSha256},
                     number(r->lines),
                     number(r->framesTotal),
                     number(r->framesSent),
                     {r->port},
                     {r->device},
                     number(r->charsHeard),
                     {tqm::desk::outcomeText(r->outcome)},
                     number(r->exitCode),
                     {QString::number(r->seconds, 'f', 3), false},
                     {r->unit > 0 ? QString::number(r->unit) : QString(), false},
                     {tqm::history::readableText(r->receiverSaid)}});
    }
    return tqm::history::csvTable(header, rows);
}

bool HistoryPage::exportCsv(const QString &file) const
{
    const QByteArray bytes = csv();
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and replaces the target only on commit; a failed open
    // or a short write skips the commit, so the target stays as it was.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

QString HistoryPage::exportFolder()
{
    // The folder of the last successful export, when it is still a directory; otherwise Documents,
    // then the home location, then QDir::homePath().
    const QString last = QSettings(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station"))
                             .value(QStringLiteral("csvFolder"))
                             .toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void HistoryPage::exportClicked()
{
    // The dialog proposes a file named with today's date in the starting folder.
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("CSV로 내보내기"),
        QDir(exportFolder())
            .filePath(QStringLiteral("tqm5150-기록-%1.csv").arg(QDate::currentDate().toString(Qt::ISODate))),
        QStringLiteral("CSV (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    if (!exportCsv(file)) {
        tell(this, QStringLiteral("CSV로 내보내기"),
             QStringLiteral("파일에 쓸 수 없습니다: %1").arg(QDir::toNativeSeparators(file)));
        return;
    }
    // The folder is remembered only after the export succeeded.
    QSettings(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station"))
        .setValue(QStringLiteral("csvFolder"), QFileInfo(file).absolutePath());
}

void HistoryPage::openFolder()
{
    // Opens the folder that holds the history file, not the folder of the last export.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_path).absolutePath()));
}

} // namespace station
