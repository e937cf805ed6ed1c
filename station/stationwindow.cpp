// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/stationwindow.h"

#include "desk/progress.h"
#include "serial/portmap.h"
#include "station/historypage.h"
#include "station/porttile.h"
#include "upgrade/mapcheckreport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace station
{

namespace
{
using tqm::desk::Ending;
using tqm::desk::Stage;

constexpr int kPortRefreshMs = 1500; // adapters plugged and pulled show within 2 s
constexpr int kRetryMs = 2000;       // a port in trouble tries again this much later

QSettings settings()
{
    return QSettings(QStringLiteral("tqm5150"), QStringLiteral("tqm5150-station"));
}

// A device path with the COMn that the console and the sender give it (Linux: "COM1 (/dev/ttyUSB0)"),
// so that a desk sees the same number in every program; a Windows port is its COM name already.
QString portName(const QString &device, const std::array<PortAssignment, 4> &assigned)
{
    if (device.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return device;
    for (const PortAssignment &a : assigned) {
        if (!a.device.isEmpty() && sameSerialDevice(a.device, device))
            return QStringLiteral("COM%1 (%2)").arg(a.number).arg(device);
    }
    return device;
}

QString portLabel(const FoundPort &p, const std::array<PortAssignment, 4> &assigned)
{
    const QString name = portName(p.device, assigned);
    return p.description.isEmpty() ? name : QStringLiteral("%1 — %2").arg(name, p.description);
}
} // namespace

StationWindow::StationWindow(QWidget *parent) : QMainWindow(parent)
{
    setPortSettingsReporter([](const QString &) {}); // collected by takePortSettingsProblems()
    setWindowTitle(QStringLiteral("TQM5150 업그레이드 스테이션"));
    setAcceptDrops(true);
    m_settings.firstWaitMs = 0; // a desk waits for the next receiver as long as it takes
    m_settings.nextWaitMs = 0;
    m_settings.repeat = -1; // one receiver after another until stopped
    m_settings.program = QStringLiteral("tqm5150-station");
    m_settings.version = QApplication::applicationVersion();
    m_settings.historyPath = tqm::history::defaultPath();
    m_settings.progressIntervalMs = 250;

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(makeDeskPage(), QStringLiteral("작업(&W)"));
    m_history = new HistoryPage(m_settings.historyPath, this);
    m_tabs->addTab(m_history, QStringLiteral("기록(&H)"));
    setCentralWidget(m_tabs);

    m_portTimer = new QTimer(this);
    m_portTimer->setInterval(kPortRefreshMs);
    connect(m_portTimer, &QTimer::timeout, this, &StationWindow::refreshPorts);
    m_portTimer->start();

    // The choice of last time.
    QSettings s = settings();
    m_alert->setChecked(s.value(QStringLiteral("alert"), true).toBool());
    for (const QString &p : s.value(QStringLiteral("ports")).toStringList())
        tickPort(p);
    refreshPorts();
    const QString lastMap = s.value(QStringLiteral("map")).toString();
    if (!lastMap.isEmpty() && QFileInfo::exists(lastMap))
        loadMap(lastMap);
    showMap();
    updateButtons();
    resize(sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 36)));
}

StationWindow::~StationWindow()
{
    // Every port ends (and records) before its window goes.
    for (const auto &w : std::as_const(m_workers))
        w->interrupt();
    for (const auto &w : std::as_const(m_workers))
        w->wait();
}

QWidget *StationWindow::makeDeskPage()
{
    auto *page = new QWidget(this);

    auto *mapBox = new QGroupBox(QStringLiteral("맵 파일"), page);
    m_openButton = new QPushButton(QStringLiteral("맵 열기(&O)..."), mapBox);
    m_mapName = new QLabel(QStringLiteral("맵 파일을 여십시오 (끌어다 놓아도 됩니다)."), mapBox);
    QFont bold = m_mapName->font();
    bold.setBold(true);
    m_mapName->setFont(bold);
    m_mapFacts = new QLabel(mapBox);
    m_mapFacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_mapProblems = new QLabel(mapBox);
    m_mapProblems->setWordWrap(true);
    m_sendAnyway = new QCheckBox(QStringLiteral("문제가 있어도 보내기(&A)"), mapBox);
    auto *mapLayout = new QGridLayout(mapBox);
    mapLayout->addWidget(m_openButton, 0, 0);
    mapLayout->addWidget(m_mapName, 0, 1);
    mapLayout->addWidget(m_mapFacts, 1, 1);
    mapLayout->addWidget(m_mapProblems, 2, 1);
    mapLayout->addWidget(m_sendAnyway, 3, 1);
    mapLayout->setColumnStretch(1, 1);
    mapLayout->setRowStretch(4, 1); // the facts stay together at the top

    auto *portBox = new QGroupBox(QStringLiteral("포트(&P)"), page);
    m_ports = new QListWidget(portBox);
    m_ports->setAccessibleName(QStringLiteral("포트 목록"));
    auto *portLayout = new QVBoxLayout(portBox);
    portLayout->addWidget(m_ports);
    m_portProblems = new QLabel(portBox);
    m_portProblems->setWordWrap(true);
    m_portProblems->setAccessibleName(QStringLiteral("포트 설정 파일의 문제"));
    m_portProblems->setVisible(false);
    portLayout->addWidget(m_portProblems);
    m_alert = new QCheckBox(QStringLiteral("끝나면 소리와 작업 표시줄로 알림(&B)"), portBox);
    portLayout->addWidget(m_alert);

    m_startButton = new QPushButton(QStringLiteral("시작(&S)"), page);
    m_stopButton = new QPushButton(QStringLiteral("중지(&T)"), page);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch();

    auto *top = new QHBoxLayout;
    top->addWidget(mapBox, 3);
    top->addWidget(portBox, 2);
    top->addLayout(buttons);

    m_tileArea = new QWidget(page);
    m_tileGrid = new QGridLayout(m_tileArea);
    m_tileGrid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_tileArea);
    scroll->setAccessibleName(QStringLiteral("포트별 진행"));

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(scroll, 1);

    connect(m_openButton, &QPushButton::clicked, this, &StationWindow::chooseMap);
    connect(m_startButton, &QPushButton::clicked, this, [this] { start(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { stop(true); });
    connect(m_sendAnyway, &QCheckBox::toggled, this, &StationWindow::updateButtons);
    connect(m_ports, &QListWidget::itemChanged, this, [this] {
        updateButtons();
        remember();
    });
    connect(m_alert, &QCheckBox::toggled, this, &StationWindow::remember);
    return page;
}

void StationWindow::chooseMap()
{
    const QString start = m_map ? QFileInfo(m_map->path).absolutePath() : QString();
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("맵 열기"), start,
                                                      QStringLiteral("맵 파일 (*.map);;모든 파일 (*)"));
    if (!file.isEmpty())
        loadMap(file);
}

bool StationWindow::loadMap(const QString &path)
{
    if (running()) {
        QMessageBox::information(this, QStringLiteral("맵 열기"),
                                 QStringLiteral("전송 중에는 맵을 바꿀 수 없습니다. 먼저 중지하십시오."));
        return false;
    }
    tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(path);
    if (!map->ok()) {
        QMessageBox::warning(
            this, QStringLiteral("맵 열기"),
            map->status == tqm::MapReadStatus::TooManyLines
                ? QStringLiteral("맵 파일이 너무 큽니다. %1줄까지 보낼 수 있습니다.").arg(tqm::kMaxMapLines)
                : QStringLiteral("맵 파일을 열 수 없습니다: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    m_map = std::move(map);
    m_sendAnyway->setChecked(false);
    showMap();
    remember();
    updateButtons();
    return true;
}

void StationWindow::showMap()
{
    if (!m_map) {
        m_mapFacts->clear();
        m_mapProblems->clear();
        m_sendAnyway->setVisible(false);
        return;
    }
    const QLocale locale(QLocale::Korean);
    m_mapName->setText(m_map->fileName());
    m_mapName->setToolTip(QDir::toNativeSeparators(m_map->absolutePath));
    m_mapFacts->setText(QStringLiteral("프레임 %1개 · 19200 baud로 약 %2 · %3바이트 · SHA-256 %4…")
                            .arg(locale.toString(qlonglong(m_map->totals.frames)))
                            .arg(tqm::desk::durationText(m_map->lineSeconds()))
                            .arg(locale.toString(m_map->size))
                            .arg(m_map->sha256.left(16)));
    const QStringList problems = mapProblemSummaryLines(m_map->problems);
    m_mapProblems->setText(problems.isEmpty() ? QStringLiteral("맵 검사: 문제 없음")
                                              : QStringLiteral("맵 검사에서 문제를 찾았습니다:\n") +
                                                    problems.join(QLatin1Char('\n')));
    m_sendAnyway->setVisible(!problems.isEmpty());
}

void StationWindow::refreshPorts()
{
    // A window program has no standard error to report a settings file's problems on: shown here.
    const QStringList problems = takePortSettingsProblems();
    if (!problems.isEmpty()) {
        QStringList shown = m_portProblems->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (shown.isEmpty())
            shown.append(QStringLiteral("포트 설정 파일의 문제:"));
        shown += problems;
        m_portProblems->setText(shown.join(QLatin1Char('\n')));
        m_portProblems->setVisible(true);
    }
    m_assigned = portAssignments();
    QStringList names;
    QMap<QString, QString> labels;
    for (const FoundPort &p : detectedPorts()) {
        names.append(p.device);
        labels.insert(p.device, portLabel(p, m_assigned));
    }
    for (const QString &p : std::as_const(m_extraPorts)) {
        if (!names.contains(p)) {
            names.append(p);
            labels.insert(p, portName(p, m_assigned));
        }
    }
    const QStringList ticked = tickedPorts();
    const QSignalBlocker blocker(m_ports);
    // Drop what went, add what came; ticks stay with their ports.
    for (int i = m_ports->count() - 1; i >= 0; --i) {
        const QString name = m_ports->item(i)->data(Qt::UserRole).toString();
        if (!names.contains(name) && !m_workers.contains(name))
            delete m_ports->takeItem(i);
    }
    for (const QString &name : std::as_const(names)) {
        QListWidgetItem *item = nullptr;
        for (int i = 0; i < m_ports->count(); ++i) {
            if (m_ports->item(i)->data(Qt::UserRole).toString() == name)
                item = m_ports->item(i);
        }
        if (!item) {
            item = new QListWidgetItem(m_ports);
            item->setData(Qt::UserRole, name);
            item->setCheckState(ticked.contains(name) ? Qt::Checked : Qt::Unchecked);
        }
        item->setText(labels.value(name));
    }
}

void StationWindow::tickPort(const QString &name)
{
    if (!m_extraPorts.contains(name))
        m_extraPorts.append(name);
    refreshPorts();
    for (int i = 0; i < m_ports->count(); ++i) {
        if (m_ports->item(i)->data(Qt::UserRole).toString() == name)
            m_ports->item(i)->setCheckState(Qt::Checked);
    }
}

QStringList StationWindow::tickedPorts() const
{
    QStringList out;
    for (int i = 0; i < m_ports->count(); ++i) {
        if (m_ports->item(i)->checkState() == Qt::Checked)
            out.append(m_ports->item(i)->data(Qt::UserRole).toString());
    }
    return out;
}

void StationWindow::setSessionTimes(int startDelayMs, int quietMs)
{
    m_settings.startDelayMs = startDelayMs;
    m_settings.quietMs = quietMs;
}

bool StationWindow::start()
{
    if (running() || !m_map || tickedPorts().isEmpty())
        return false;
    if (!m_map->problems.empty() && !m_sendAnyway->isChecked()) {
        QMessageBox::warning(
            this, QStringLiteral("시작"),
            QStringLiteral("맵 파일에 문제가 있습니다. 그래도 보내려면 \"문제가 있어도 보내기\"를 "
                           "선택하십시오."));
        return false;
    }
    // Tiles for the ports of this run, with the day's earlier units from the history.
    for (PortTile *t : std::as_const(m_tiles))
        delete t;
    m_tiles.clear();
    const QList<tqm::history::Record> records = tqm::history::readAll(m_settings.historyPath);
    int index = 0;
    const int columns = 3;
    for (const QString &port : tickedPorts()) {
        // A ticked port is the device of the list (on Windows "COM3" is COM3), not a number.
        const QString device = tqm::desk::listedPortChoice(port).name;
        auto *tile = new PortTile(device, portName(device, m_assigned), m_tileArea);
        int ok = 0, bad = 0;
        for (const tqm::history::Record &r : records) {
            if (r.port == tile->port() && r.started.toLocalTime().date() == QDate::currentDate())
                (r.outcome == tqm::desk::endingRow(Ending::Success).outcome ? ok : bad) += 1;
        }
        tile->setEarlierTally(ok, bad);
        m_tileGrid->addWidget(tile, index / columns, index % columns);
        ++index;
        m_tiles.insert(port, tile);
        startPort(port, 1);
    }
    m_stopping = false;
    m_running = true;
    updateButtons();
    return true;
}

void StationWindow::startPort(const QString &port, int firstUnit)
{
    tqm::desk::SessionSettings s = m_settings;
    s.firstUnit = firstUnit;
    auto worker = std::make_shared<tqm::desk::PortWorker>(
        tqm::desk::PortJob{tqm::desk::listedPortChoice(port), m_map, s});
    PortTile *tile = m_tiles.value(port);
    const tqm::desk::PortSession *session = &worker->session();
    connect(session, &tqm::desk::PortSession::statusChanged, tile, &PortTile::showStatus);
    connect(session, &tqm::desk::PortSession::said, tile, &PortTile::showMessage);
    connect(session, &tqm::desk::PortSession::unitFinished, this,
            [this, tile](const tqm::desk::UnitResult &r) {
                // Only receivers that got "y" count as units of the day.
                if (!r.attempted)
                    return;
                tile->countUnit(r);
                if (m_alert->isChecked()) {
                    QApplication::beep();
                    QApplication::alert(this);
                }
            });
    connect(worker.get(), &tqm::desk::PortWorker::finished, this, [this, port] { onPortFinished(port); });
    m_workers.insert(port, worker);
    worker->start();
}

void StationWindow::onPortFinished(const QString &port)
{
    const std::shared_ptr<tqm::desk::PortWorker> worker = m_workers.take(port);
    if (!worker)
        return;
    worker->wait();
    PortTile *tile = m_tiles.value(port);
    const QList<tqm::desk::UnitResult> &units = worker->session().units();
    const Ending last = units.isEmpty() ? Ending::None : units.last().ending;
    const int nextUnit = tile ? tile->succeeded() + tile->failed() + 1 : 1;
    if (!m_stopping && tile) {
        // A port in trouble (missing, busy, pulled, silent) shows it and tries again by itself.
        const QString why = units.isEmpty() ? QString() : units.last().message;
        tile->showEnded(last == Ending::None ? Ending::LineLost : last,
                        why + QStringLiteral("\n%1초 후 다시 시도합니다.").arg(kRetryMs / 1000));
        QTimer::singleShot(kRetryMs, this, [this, port, nextUnit] {
            if (!m_stopping && m_tiles.contains(port) && !m_workers.contains(port))
                startPort(port, nextUnit);
        });
    } else if (tile) {
        tile->showEnded(Ending::Interrupted, QString());
    }
    updateButtons();
    // The worker goes once the signal that brought us here has returned.
    QTimer::singleShot(0, this, [worker] { (void)worker; });
}

bool StationWindow::anySending() const
{
    for (const auto &w : m_workers) {
        const Stage s = w->status().stage;
        if (s == Stage::StartDelay || s == Stage::Sending || s == Stage::Verdict)
            return true;
    }
    return false;
}

bool StationWindow::running() const
{
    return m_running;
}

bool StationWindow::stop(bool ask)
{
    if (ask && anySending() &&
        QMessageBox::question(
            this, QStringLiteral("중지"),
            QStringLiteral("수신기에 전송하는 중입니다. 중지하면 이 수신기의 업그레이드는 중단으로 "
                           "기록됩니다. 중지하시겠습니까?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    m_stopping = true;
    const QList<std::shared_ptr<tqm::desk::PortWorker>> workers = m_workers.values();
    for (const auto &w : workers)
        w->interrupt();
    for (const auto &w : workers)
        w->wait();
    // Their last reports (the interrupted records) come through the event loop.
    QCoreApplication::processEvents();
    m_workers.clear();
    m_running = false;
    for (PortTile *t : std::as_const(m_tiles))
        t->showEnded(Ending::Interrupted, QString());
    updateButtons();
    m_history->reload();
    return true;
}

void StationWindow::updateButtons()
{
    const bool busy = m_running;
    const bool mapOk = m_map && (m_map->problems.empty() || m_sendAnyway->isChecked());
    m_startButton->setEnabled(!busy && mapOk && !tickedPorts().isEmpty());
    m_stopButton->setEnabled(busy);
    m_openButton->setEnabled(!busy);
    m_sendAnyway->setEnabled(!busy);
    m_ports->setEnabled(!busy);
}

void StationWindow::remember() const
{
    QSettings s = settings();
    s.setValue(QStringLiteral("ports"), tickedPorts());
    s.setValue(QStringLiteral("alert"), m_alert->isChecked());
    if (m_map)
        s.setValue(QStringLiteral("map"), m_map->absolutePath);
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    if (m_running && !stop(true)) {
        event->ignore();
        return;
    }
    remember();
    event->accept();
}

void StationWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls() && !running())
        event->acceptProposedAction();
}

void StationWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile())
        loadMap(urls.first().toLocalFile());
}

} // namespace station
