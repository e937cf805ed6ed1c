// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "station/stationwindow.h"

#include "desk/progress.h"
#include "kit/opendialog.h"
#include "kit/picture.h"
#include "serial/portmap.h"
#include "station/deskport.h"
#include "station/historypage.h"
#include "station/portlogdialog.h"
#include "station/porttile.h"
#include "station/questions.h"
#include "station/tilegrid.h"
#include "upgrade/mapcheckreport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace station
{

namespace
{
constexpr int kPortRefreshMs = 1500; // adapters plugged and pulled show within 2 s

// Each call opens the same store under the same names, so a value written through one copy is read
// through the next.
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
    // The adapter's description follows a dash when there is one. Otherwise the name stands alone.
    return p.description.isEmpty() ? name : QStringLiteral("%1 — %2").arg(name, p.description);
}

// Items are found by the device name stored under Qt::UserRole, not by their shown text, which can
// change. Gives nullptr when the device is not listed.
QListWidgetItem *itemOf(QListWidget *list, const QString &port)
{
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->data(Qt::UserRole).toString() == port)
            return list->item(i);
    }
    return nullptr;
}
} // namespace

// Order matters here. The history page is made before restoreChoices, because ticking a restored
// port builds its DeskPort, which reads m_history->records() to count the day.
StationWindow::StationWindow(QWidget *parent) : QMainWindow(parent)
{
    setPortSettingsReporter([](const QString &) {}); // collected by takePortSettingsProblems()
    setWindowTitle(QStringLiteral("TQM5150 업그레이드 스테이션"));
    setWindowIcon(kit::artworkIcon(QStringLiteral(":/artwork/icon-station.svg")));
    setAcceptDrops(true);
    m_settings.firstWaitMs = 0; // a desk waits for the next receiver as long as it takes
    m_settings.nextWaitMs = 0;
    m_settings.repeat = -1; // one receiver after another until stopped
    m_settings.program = QStringLiteral("tqm5150-station");
    m_settings.version = QApplication::applicationVersion();
    m_settings.historyPath = tqm::history::defaultPath();
    m_settings.progressIntervalMs = 500; // the bar and the time left, twice a second

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(makeDeskPage(), QStringLiteral("작업(&W)"));
    m_history = new HistoryPage(m_settings.historyPath, this);
    m_tabs->addTab(m_history, QStringLiteral("기록(&H)"));
    setCentralWidget(m_tabs);

    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &StationWindow::openManual);

    // The port list is polled: each timeout re-reads the detected adapters and the COM
    // assignments.
    m_portTimer = new QTimer(this);
    m_portTimer->setInterval(kPortRefreshMs);
    connect(m_portTimer, &QTimer::timeout, this, &StationWindow::refreshPorts);
    m_portTimer->start();

    restoreChoices();
    refreshPorts();
    showMap();
    updateGuide();
    updateControls();
    placeWindow();
}

StationWindow::~StationWindow()
{
    // Every port ends (and records) before its window goes; each waits for its own thread.
    for (DeskPort *p : std::as_const(m_ports))
        p->stop();
    // Deleting each DeskPort takes its tile with it.
    qDeleteAll(m_ports);
    m_ports.clear();
}

QWidget *StationWindow::makeDeskPage()
{
    auto *page = new QWidget(this);

    // The map and the ports: folded to one line during a run.
    m_setup = new QWidget(page);
    auto *mapBox = new QGroupBox(QStringLiteral("맵 파일"), m_setup);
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

    auto *portBox = new QGroupBox(QStringLiteral("포트(&P)"), m_setup);
    m_portList = new QListWidget(portBox);
    m_portList->setAccessibleName(QStringLiteral("포트 목록"));
    // About five ports in sight; more scroll.
    m_portList->setMaximumHeight(m_portList->fontMetrics().lineSpacing() * 6);
    m_portHint = new QLabel(
        QStringLiteral("수신기를 연결한 포트를 모두 고르십시오. 포트마다 타일이 생깁니다."), portBox);
    m_portHint->setWordWrap(true);
    m_addPortButton = new QPushButton(QStringLiteral("목록에 없는 포트 추가(&D)..."), portBox);
    m_portProblems = new QLabel(portBox);
    m_portProblems->setWordWrap(true);
    m_portProblems->setAccessibleName(QStringLiteral("포트 설정 파일의 문제"));
    m_portProblems->setVisible(false);
    m_alert = new QCheckBox(QStringLiteral("끝나면 소리와 작업 표시줄로 알림(&B)"), portBox);
    auto *portLayout = new QGridLayout(portBox);
    portLayout->addWidget(m_portList, 0, 0, 4, 1);
    portLayout->addWidget(m_portHint, 0, 1);
    portLayout->addWidget(m_addPortButton, 1, 1, Qt::AlignLeft);
    portLayout->addWidget(m_alert, 2, 1);
    portLayout->addWidget(m_portProblems, 4, 0, 1, 2);
    portLayout->setColumnStretch(0, 3);
    portLayout->setColumnStretch(1, 2);
    portLayout->setRowStretch(3, 1);

    auto *setupLayout = new QHBoxLayout(m_setup);
    setupLayout->setContentsMargins(0, 0, 0, 0);
    setupLayout->addWidget(mapBox, 1);
    setupLayout->addWidget(portBox, 1);

    // The row that stays: start and stop for every port, why 시작 cannot be pressed, the folded line.
    m_startButton = new QPushButton(QStringLiteral("시작(&S)"), page);
    m_stopButton = new QPushButton(QStringLiteral("중지(&T)"), page);
    m_startButton->setToolTip(QStringLiteral("고른 포트를 모두 시작합니다"));
    m_stopButton->setToolTip(QStringLiteral("모든 포트를 중지합니다"));
    m_startHint = new QLabel(page);
    m_startHint->setAccessibleName(QStringLiteral("시작할 수 없는 까닭"));
    m_folded = new QLabel(page);
    m_folded->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_folded->setAccessibleName(QStringLiteral("맵과 포트 요약"));
    m_foldButton = new QPushButton(page);
    m_helpButton = new QPushButton(QStringLiteral("도움말 (F1)"), page);
    auto *commands = new QHBoxLayout;
    commands->addWidget(m_startButton);
    commands->addWidget(m_stopButton);
    commands->addWidget(m_startHint);
    commands->addWidget(m_folded, 1);
    commands->addStretch(); // the buttons keep their size when the folded line is away
    commands->addWidget(m_foldButton);
    commands->addWidget(m_helpButton);

    m_grid = new TileGrid(page);
    m_scroll = new QScrollArea(page);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_grid);
    m_scroll->setAccessibleName(QStringLiteral("포트별 진행"));
    m_scroll->setFocusPolicy(Qt::NoFocus); // the tiles take the focus, one by one

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_setup);
    layout->addLayout(commands);
    layout->addWidget(m_scroll, 1);

    connect(m_openButton, &QPushButton::clicked, this, &StationWindow::chooseMap);
    connect(m_startButton, &QPushButton::clicked, this, [this] { start(); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { stop(true); });
    // updateControls resets m_userUnfolded whenever nothing runs, so each new run starts folded
    // again.
    connect(m_foldButton, &QPushButton::clicked, this, [this] {
        m_userUnfolded = !m_userUnfolded;
        updateControls();
    });
    connect(m_helpButton, &QPushButton::clicked, this, &StationWindow::openManual);
    connect(m_addPortButton, &QPushButton::clicked, this, &StationWindow::addPortByName);
    connect(m_sendAnyway, &QCheckBox::toggled, this, &StationWindow::updateControls);
    // A tick or untick in the list is the one path by which tiles are added and removed.
    connect(m_portList, &QListWidget::itemChanged, this, &StationWindow::onItemChanged);
    connect(m_alert, &QCheckBox::toggled, this, &StationWindow::remember);
    return page;
}

void StationWindow::restoreChoices()
{
    // Everything is read before anything is set: setting a box saves the choices, which must not
    // overwrite the list still to be read (the ticked ports were lost so on Windows).
    m_restoring = true;
    QSettings s = settings();
    const QStringList ports = s.value(QStringLiteral("ports")).toStringList();
    // Alerts are on by default, until the operator turns them off.
    const bool alert = s.value(QStringLiteral("alert"), true).toBool();
    const QString lastMap = s.value(QStringLiteral("map")).toString();
    m_alert->setChecked(alert);
    for (const QString &p : ports)
        tickPort(p);
    // A map deleted since last time is skipped without a message. A file that exists but cannot be
    // read still gets loadMap's message.
    if (!lastMap.isEmpty() && QFileInfo::exists(lastMap))
        loadMap(lastMap);
    // Only now do remember() calls write again. loadMap and the ticks above called it while it was
    // held back.
    m_restoring = false;
}

void StationWindow::placeWindow()
{
    const QByteArray geometry = settings().value(QStringLiteral("geometry")).toByteArray();
    // Saved geometry wins. The sizing below applies only the first time, or when restoreGeometry
    // refuses the saved data.
    if (!geometry.isEmpty() && restoreGeometry(geometry))
        return;
    // A desk's window: most of a large screen, all of a small one, so that eight tiles fit on a
    // 1920x1080 screen and four on a 1024x768 one without scrolling.
    const QRect avail = screen()->availableGeometry();
    // A screen under 1600 by 1000 is filled: the window is maximized.
    if (avail.width() < 1600 || avail.height() < 1000) {
        resize(avail.size());
        move(avail.topLeft());
        setWindowState(Qt::WindowMaximized);
        return;
    }
    // Otherwise nine tenths of each side, centred. An available area of 1920 by 1040, for example,
    // gives a 1728 by 936 window.
    const QSize size(avail.width() * 9 / 10, avail.height() * 9 / 10);
    resize(size);
    move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
}

void StationWindow::chooseMap()
{
    // The system's dialog on Windows, starting where the last map came from, else in Downloads.
    kit::OpenDialog dialog;
    dialog.Filter = QStringLiteral("맵 파일 (*.map)|모든 파일 (*)");
    dialog.FilterIndex = 1;
    // With no map loaded, InitDir is left alone and the dialog picks its own folder.
    if (m_map)
        dialog.InitDir = QFileInfo(m_map->absolutePath).absolutePath();
    dialog.ShowOpen(this);
    // An empty file name means the dialog was cancelled.
    if (!dialog.FileName.isEmpty())
        loadMap(dialog.FileName);
}

// Refused while any port runs. A failed load keeps the previous map. A new map always starts with
// "send anyway" unticked, so an override never carries over to a different file. Returns whether
// the map was taken.
bool StationWindow::loadMap(const QString &path)
{
    if (running()) {
        tell(this, QStringLiteral("맵 열기"),
             QStringLiteral("전송 중에는 맵을 바꿀 수 없습니다. 먼저 중지하십시오."));
        return false;
    }
    tqm::desk::MapPtr map = tqm::desk::LoadedMap::load(path);
    if (!map->ok()) {
        // TooManyLines gets its own message with the line limit. Any other failure names the path
        // in the platform's separators.
        tell(this, QStringLiteral("맵 열기"),
             map->status == tqm::MapReadStatus::TooManyLines
                 ? QStringLiteral("맵 파일이 너무 큽니다. %1줄까지 보낼 수 있습니다.").arg(tqm::kMaxMapLines)
                 : QStringLiteral("맵 파일을 열 수 없습니다: %1").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    m_map = std::move(map);
    m_sendAnyway->setChecked(false);
    kit::OpenDialog::rememberFolder(m_map->absolutePath);
    showMap();
    remember();
    updateGuide();
    updateControls();
    return true;
}

void StationWindow::showMap()
{
    // With no map, m_mapName keeps its prompt, while the facts, the problems and the checkbox go
    // away.
    if (!m_map) {
        m_mapFacts->clear();
        m_mapProblems->clear();
        m_sendAnyway->setVisible(false);
        return;
    }
    const QLocale locale(QLocale::Korean);
    m_mapName->setText(m_map->fileName());
    m_mapName->setToolTip(QDir::toNativeSeparators(m_map->absolutePath));
    // Korean locale for the digit grouping. Only the first 16 characters of the SHA-256 text are
    // shown.
    m_mapFacts->setText(QStringLiteral("프레임 %1개 · 19200 baud로 약 %2 · %3바이트 · SHA-256 %4…")
                            .arg(locale.toString(qlonglong(m_map->totals.frames)))
                            .arg(tqm::desk::durationText(m_map->lineSeconds()))
                            .arg(locale.toString(m_map->size))
                            .arg(m_map->sha256.left(16)));
    QStringList problems = mapProblemSummaryLines(m_map->problems);
    // A map without frames has that named as its first problem.
    if (!m_map->hasFrames())
        problems.prepend(noFramesText());
    m_mapProblems->setText(problems.isEmpty() ? QStringLiteral("맵 검사: 문제 없음")
                                              : QStringLiteral("맵 검사에서 문제를 찾았습니다:\n") +
                                                    problems.join(QLatin1Char('\n')));
    // Nothing to send is never sent: no box to tick for it.
    m_sendAnyway->setVisible(!m_map->problems.empty() && m_map->hasFrames());
}

// Called by the timer every 1.5 s, by tickPort and by the constructor. New settings-file problems
// are added below those already shown, with the heading added only once.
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
    // Assignments are re-read each time, so the COM numbers follow changes to the port settings.
    m_assigned = portAssignments();
    QStringList names;
    QMap<QString, QString> labels;
    for (const FoundPort &p : detectedPorts()) {
        names.append(p.device);
        labels.insert(p.device, portLabel(p, m_assigned));
    }
    // Ports named by hand or restored from settings are listed even when not detected. Detected
    // ports come first, in detection order.
    for (const QString &p : std::as_const(m_extraPorts)) {
        if (!names.contains(p)) {
            names.append(p);
            labels.insert(p, portName(p, m_assigned));
        }
    }
    // Blocks itemChanged while items are built and renamed. Otherwise setting a new item's check
    // state would reach onItemChanged, which adds or removes tiles and saves the choices.
    const QSignalBlocker blocker(m_portList);
    // Drop what went, add what came; ticks stay with their ports, and a ticked port stays listed
    // (its tile tries again until the adapter is back or the port is unticked).
    // A ticked port whose adapter is gone says so, so that the list never shows it as present.
    for (int i = m_portList->count() - 1; i >= 0; --i) {
        QListWidgetItem *item = m_portList->item(i);
        const QString name = item->data(Qt::UserRole).toString();
        if (names.contains(name))
            continue;
        if (m_ports.contains(name))
            item->setText(QStringLiteral("%1 — 포트 없음").arg(portName(name, m_assigned)));
        else
            delete m_portList->takeItem(i);
    }
    for (const QString &name : std::as_const(names)) {
        QListWidgetItem *item = itemOf(m_portList, name);
        if (!item) {
            item = new QListWidgetItem(m_portList);
            item->setData(Qt::UserRole, name);
            // A port whose tile still exists comes back ticked, for example when its adapter is
            // plugged in again.
            item->setCheckState(m_ports.contains(name) ? Qt::Checked : Qt::Unchecked);
        }
        item->setText(labels.value(name));
    }
    // A keyboard user lands on an item, and sees where.
    if (m_portList->currentRow() < 0 && m_portList->count() > 0)
        m_portList->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

// The name joins m_extraPorts, so it stays listed even when undetected. The refresh comes first so
// that its item exists. The check below runs without a signal blocker on purpose.
void StationWindow::tickPort(const QString &name)
{
    if (name.isEmpty())
        return;
    if (!m_extraPorts.contains(name))
        m_extraPorts.append(name);
    refreshPorts();
    if (QListWidgetItem *item = itemOf(m_portList, name))
        item->setCheckState(Qt::Checked); // itemChanged adds its tile
}

// Ports not named are removed without asking. Then each named port is ticked, in the order given.
void StationWindow::tickOnly(const QStringList &names)
{
    for (const QString &port : tickedPorts()) {
        if (!names.contains(port))
            removePort(port, false);
    }
    for (const QString &name : names)
        tickPort(name);
}

void StationWindow::addPortByName()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("포트 추가"),
                              QStringLiteral("목록에 없는 포트의 이름 (예: COM5, /dev/ttyUSB0):"),
                              QLineEdit::Normal, QString(), &ok)
            .trimmed();
    // A cancelled dialog, or a name that is blank after trimming, does nothing.
    if (ok && !name.isEmpty())
        tickPort(name);
}

QStringList StationWindow::tickedPorts() const
{
    QStringList out;
    for (int i = 0; i < m_portList->count(); ++i) {
        if (m_portList->item(i)->checkState() == Qt::Checked)
            out.append(m_portList->item(i)->data(Qt::UserRole).toString());
    }
    return out;
}

// Changes only the box. With signals blocked, no tile is added or removed and nothing is saved.
void StationWindow::setTicked(const QString &port, bool ticked)
{
    const QSignalBlocker blocker(m_portList);
    if (QListWidgetItem *item = itemOf(m_portList, port))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Unticking goes through removePort with a question. If the operator declines, the box is ticked
// again. The choices are saved and the controls updated in every case.
void StationWindow::onItemChanged(QListWidgetItem *item)
{
    const QString port = item->data(Qt::UserRole).toString();
    const bool ticked = item->checkState() == Qt::Checked;
    if (ticked && !m_ports.contains(port))
        addDeskPort(port);
    else if (!ticked && m_ports.contains(port) && !removePort(port, true))
        setTicked(port, true); // the operator kept it sending
    remember();
    updateControls();
}

// The name that listedPortChoice gives for the port, then put in COMn form by portName.
QString StationWindow::portTitle(const QString &port) const
{
    return portName(tqm::desk::listedPortChoice(port).name, m_assigned);
}

// Each tile's handlers capture the port's name, not the DeskPort, and look it up when clicked.
// Once the port is gone, startPort, stopPort and removePort find nothing and return false.
void StationWindow::addDeskPort(const QString &port)
{
    auto *p = new DeskPort(port, portTitle(port), this);
    // The day so far on this port, from the history: its tally and the next receiver's number.
    p->countDay(m_history->records(), m_settings.program);
    PortTile *t = p->tile();
    connect(t, &PortTile::startClicked, this, [this, port] { startPort(port); });
    connect(t, &PortTile::stopClicked, this, [this, port] { stopPort(port, true); });
    connect(t, &PortTile::logClicked, this, [this, port] { showLog(port); });
    connect(t, &PortTile::removeClicked, this, [this, port] { removePort(port, true); });
    connect(p, &DeskPort::runningChanged, this, &StationWindow::updateControls);
    // With the box ticked, each unit's end beeps and asks the system to draw attention to the
    // window.
    connect(p, &DeskPort::unitEnded, this, [this] {
        if (m_alert->isChecked()) {
            QApplication::beep();
            QApplication::alert(this);
        }
    });
    m_ports.insert(port, p);
    // m_order keeps the order in which ports were ticked, and the tiles are laid out in that
    // order.
    m_order.append(port);
    layoutTiles();
    updateGuide();
}

void StationWindow::dropDeskPort(const QString &port)
{
    // The port must leave m_order before layoutTiles, which looks up every name in m_order in
    // m_ports.
    DeskPort *p = m_ports.take(port);
    m_order.removeAll(port);
    delete p; // its tile with it
    layoutTiles();
    updateGuide();
}

void StationWindow::layoutTiles()
{
    QList<QWidget *> tiles;
    for (const QString &port : std::as_const(m_order))
        tiles.append(m_ports.value(port)->tile());
    m_grid->setTiles(tiles);
}

PortTile *StationWindow::tile(const QString &port) const
{
    const DeskPort *p = m_ports.value(port);
    return p ? p->tile() : nullptr;
}

// Copied into m_settings, so only ports started after this call get these times.
void StationWindow::setSessionTimes(int startDelayMs, int quietMs)
{
    m_settings.startDelayMs = startDelayMs;
    m_settings.quietMs = quietMs;
}

// With `say` false, this only checks. With `say` true, the first reason that applies is told, in
// the same order startHint uses.
bool StationWindow::mapAccepted(bool say)
{
    if (m_map && m_map->hasFrames() && (m_map->problems.empty() || m_sendAnyway->isChecked()))
        return true;
    if (say) {
        const QString why = !m_map ? QStringLiteral("먼저 맵 파일을 여십시오.")
                            : !m_map->hasFrames()
                                ? noFramesText()
                                : QStringLiteral("맵 파일에 문제가 있습니다. 그래도 보내려면 \"문제가 있어도 "
                                                 "보내기\"를 선택하십시오.");
        tell(this, QStringLiteral("시작"), why);
    }
    return false;
}

// Only idle ports start, all with the same map and settings; running ports are left alone. Returns
// false when no port is idle or the map is refused.
bool StationWindow::start()
{
    QStringList idle;
    for (const QString &port : std::as_const(m_order)) {
        if (!m_ports.value(port)->running())
            idle.append(port);
    }
    if (idle.isEmpty() || !mapAccepted(true))
        return false;
    for (const QString &port : std::as_const(idle))
        m_ports.value(port)->start(m_map, m_settings);
    updateControls();
    return true;
}

bool StationWindow::startPort(const QString &port)
{
    DeskPort *p = m_ports.value(port);
    if (!p || p->running() || !mapAccepted(true))
        return false;
    p->start(m_map, m_settings);
    updateControls();
    return true;
}

// Counts only sending ports: those are the ones whose upgrade a stop would record as interrupted,
// so the questions give this number.
int StationWindow::sendingCount() const
{
    int n = 0;
    for (const DeskPort *p : m_ports)
        n += p->sending() ? 1 : 0;
    return n;
}

bool StationWindow::running() const
{
    for (const DeskPort *p : m_ports) {
        if (p->running())
            return true;
    }
    return false;
}

// Asks only when asked to and something is sending. Returns false only when the operator declines.
bool StationWindow::stop(bool ask)
{
    const int sending = sendingCount();
    if (ask && sending > 0 &&
        !confirm(this, QStringLiteral("모두 중지"),
                 QStringLiteral("%1개 포트에서 전송 중입니다. 중지하면 그 %1대의 업그레이드는 중단으로 "
                                "기록됩니다. 모두 중지하시겠습니까?")
                     .arg(sending)))
        return false;
    // All at once, then each waited for: no port waits for another's end.
    for (DeskPort *p : std::as_const(m_ports))
        p->stop();
    for (DeskPort *p : std::as_const(m_ports))
        p->stopAndWait();
    // Their last reports (the interrupted records) come through the event loop.
    QCoreApplication::processEvents();
    // Reloaded so the history tab shows the interrupted records just written.
    m_history->reload();
    updateControls();
    return true;
}

// Unlike stop() and removePort(), this does not wait for the port to end.
bool StationWindow::stopPort(const QString &port, bool ask)
{
    DeskPort *p = m_ports.value(port);
    if (!p)
        return false;
    if (ask && p->sending() &&
        !confirm(this, QStringLiteral("%1 중지").arg(portTitle(port)),
                 QStringLiteral("%1에서 전송 중입니다. 중지하면 이 수신기의 업그레이드는 중단으로 "
                                "기록됩니다. 중지하시겠습니까?")
                     .arg(portTitle(port))))
        return false;
    p->stop();
    updateControls();
    return true;
}

// A running port goes through stopPort, which may ask. If the operator declines, the tile stays
// and this returns false. Otherwise the port is waited for and its last reports delivered before
// it is deleted.
bool StationWindow::removePort(const QString &port, bool ask)
{
    DeskPort *p = m_ports.value(port);
    if (!p)
        return false;
    if (p->running() && !stopPort(port, ask))
        return false;
    p->stopAndWait();
    QCoreApplication::processEvents();
    dropDeskPort(port);
    // setTicked blocks signals, so unticking here does not call onItemChanged again.
    setTicked(port, false);
    remember();
    updateControls();
    return true;
}

// Empty when Start can be pressed. The map checks come first, in mapAccepted's order, then whether
// any port is ticked and whether at least one is idle.
QString StationWindow::startHint() const
{
    if (!m_map)
        return QStringLiteral("먼저 맵 파일을 여십시오.");
    if (!m_map->hasFrames())
        return noFramesText();
    if (!m_map->problems.empty() && !m_sendAnyway->isChecked())
        return QStringLiteral("맵 파일에 문제가 있습니다. 그래도 보내려면 \"문제가 있어도 보내기\"를 "
                              "선택하십시오.");
    if (m_order.isEmpty())
        return QStringLiteral("수신기를 연결한 포트를 목록에서 고르십시오.");
    for (const DeskPort *p : m_ports) {
        if (!p->running())
            return {};
    }
    return QStringLiteral("고른 포트가 모두 작업 중입니다.");
}

bool StationWindow::setupFolded() const
{
    return m_setup->isHidden();
}

void StationWindow::updateControls()
{
    // m_userUnfolded holds only for the current run.
    const bool anyRunning = running();
    if (!anyRunning)
        m_userUnfolded = false;
    const bool fold = anyRunning && !m_userUnfolded;
    m_setup->setVisible(!fold);
    m_folded->setVisible(anyRunning);
    m_foldButton->setVisible(anyRunning);
    m_foldButton->setText(fold ? QStringLiteral("맵과 포트 보기(&E)") : QStringLiteral("맵과 포트 접기(&E)"));
    // The folded line counts the ports that are running, whether waiting or sending.
    if (anyRunning && m_map) {
        int working = 0;
        for (const DeskPort *p : std::as_const(m_ports))
            working += p->running() ? 1 : 0;
        m_folded->setText(QStringLiteral("%1 · 프레임 %2개 · 포트 %3개 작업 중")
                              .arg(m_map->fileName())
                              .arg(QLocale(QLocale::Korean).toString(qlonglong(m_map->totals.frames)))
                              .arg(working));
    }
    const QString hint = startHint();
    // Start is enabled exactly when startHint gives no reason.
    m_startButton->setEnabled(hint.isEmpty());
    m_startHint->setText(hint);
    m_startHint->setVisible(!hint.isEmpty());
    m_stopButton->setEnabled(anyRunning);
    m_openButton->setEnabled(!anyRunning);
    m_sendAnyway->setEnabled(!anyRunning);
    m_portHint->setVisible(m_order.isEmpty());
}

void StationWindow::updateGuide()
{
    // Only the first step gets a check mark, once a map is loaded. Each step is HTML-escaped
    // before it is wrapped.
    const QString done = QStringLiteral(" ✔");
    const QStringList steps{
        QStringLiteral("1. 맵 열기: 보낼 맵 파일을 엽니다 (창에 끌어다 놓아도 됩니다).") +
            (m_map ? done : QString()),
        QStringLiteral("2. 포트 선택: 수신기를 연결한 포트를 포트 목록에서 모두 고릅니다. 포트마다 타일이 "
                       "생깁니다."),
        QStringLiteral("3. 시작: 시작을 누르고, 타일에 \"전원을 켜십시오\"가 나오면 수신기를 켭니다."),
    };
    QString html = QStringLiteral("<p><b>%1</b></p>").arg(QStringLiteral("이렇게 시작합니다"));
    for (const QString &step : steps)
        html += QStringLiteral("<p>%1</p>").arg(step.toHtmlEscaped());
    html += QStringLiteral("<p>%1</p>").arg(QStringLiteral("도움말: F1").toHtmlEscaped());
    m_grid->setGuide(html);
}

// The first candidate that is an existing file wins, as a canonical path. Empty when none exists.
QString StationWindow::manualPath()
{
    // Beside the program (Windows), in the package's documents (Linux), or built beside the tree.
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QStringLiteral("tqm5150-manual.html");
    for (const QString &candidate :
         {dir + QLatin1Char('/') + name, dir + QStringLiteral("/../share/doc/tqm5150-upgrade/") + name,
          QStringLiteral("/usr/share/doc/tqm5150-upgrade/") + name,
          dir + QStringLiteral("/../../manual/") + name}) {
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    }
    return {};
}

void StationWindow::openManual()
{
    const QString manual = manualPath();
    if (manual.isEmpty()) {
        tell(this, QStringLiteral("도움말"),
             QStringLiteral("사용 설명서를 찾을 수 없습니다. 프로그램과 함께 설치되는 "
                            "tqm5150-manual.html을 여십시오."));
        return;
    }
    // A page that leads to the station's chapter: the system opens a file without its "#part"
    // (Windows drops it), but follows the page's link.
    QUrl target = QUrl::fromLocalFile(manual);
    target.setFragment(QStringLiteral("station"));
    const QString page = QDir::temp().filePath(QStringLiteral("tqm5150-station-help.html"));
    QSaveFile file(page);
    const QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                            "<meta http-equiv=\"refresh\" content=\"0; url=" +
                            target.toEncoded() + "\"></head><body><a href=\"" + target.toEncoded() +
                            "\">TQM5150</a></body></html>\n";
    if (file.open(QIODevice::WriteOnly) && file.write(html) == html.size() && file.commit())
        QDesktopServices::openUrl(QUrl::fromLocalFile(page));
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(manual));
}

// A new dialog each time; it deletes itself on close and also closes when its DeskPort is
// destroyed.
void StationWindow::showLog(const QString &port)
{
    DeskPort *p = m_ports.value(port);
    if (!p)
        return;
    auto *dialog = new PortLogDialog(*p, portTitle(port), this);
    // The dialog goes with its port.
    connect(p, &QObject::destroyed, dialog, &QWidget::close);
    dialog->show();
}

// Skipped while restoring. With no map, the saved map path is left as it was.
void StationWindow::remember() const
{
    if (m_restoring)
        return;
    QSettings s = settings();
    s.setValue(QStringLiteral("ports"), tickedPorts());
    s.setValue(QStringLiteral("alert"), m_alert->isChecked());
    if (m_map)
        s.setValue(QStringLiteral("map"), m_map->absolutePath);
}

// Asks only if a port is sending. Ports that are only waiting are stopped without a question, and
// stop(false) does not ask a second time. The choices and the window's geometry are saved on every
// close that goes ahead.
void StationWindow::closeEvent(QCloseEvent *event)
{
    const int sending = sendingCount();
    if (sending > 0 && !confirm(this, QStringLiteral("스테이션 닫기"),
                                QStringLiteral("%1개 포트에서 전송 중입니다. 닫으면 그 %1대의 업그레이드는 "
                                               "중단으로 기록됩니다. 닫으시겠습니까?")
                                    .arg(sending))) {
        event->ignore();
        return;
    }
    if (running())
        stop(false);
    remember();
    settings().setValue(QStringLiteral("geometry"), saveGeometry());
    event->accept();
}

void StationWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // A drop is refused while any port runs, so a map cannot be changed that way during a
    // transfer.
    if (event->mimeData()->hasUrls() && !running())
        event->acceptProposedAction();
}

void StationWindow::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts, and only if it is a local file.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        loadMap(urls.first().toLocalFile());
}

} // namespace station
