// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/loadedmap.h"
#include "desk/portjob.h"
#include "serial/portmap.h"

#include <QMainWindow>
#include <QMap>
#include <QStringList>
#include <array>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;

namespace station
{

class DeskPort;
class HistoryPage;
class PortTile;
class TileGrid;

// The service desk's window: a map, the ports to use, a tile per ticked port, and the history on a
// second page. Each port upgrades one receiver after another until stopped, and is started,
// stopped and removed on its own while the others go on; 시작 and 중지 act on every port. A
// port's trouble shows on its tile and never stops the others. During a run the map and the
// ports fold to one line, leaving the window to the tiles.
class StationWindow : public QMainWindow
{
    Q_OBJECT
  public:
    explicit StationWindow(QWidget *parent = nullptr);
    ~StationWindow() override;

    // Loads a map; false (with the reason shown) when it cannot be read or a port is running.
    bool loadMap(const QString &path);
    // Ticks a port, adding it to the list if the system does not show it (a device path, a COMn).
    void tickPort(const QString &name);
    // Exactly these ports ticked (a shortcut's --port list): the others remembered are unticked.
    void tickOnly(const QStringList &names);
    QStringList tickedPorts() const;
    // Starts every ticked port that is not running; false when none could start (no map, a map
    // with nothing to send or with problems not accepted, no port, every port running already).
    bool start();
    bool startPort(const QString &port);
    // Stops every port (asks first when `ask` and a port is sending); returns when all have ended.
    bool stop(bool ask);
    // Stops one port (asks first when `ask` and it is sending); the others go on.
    bool stopPort(const QString &port, bool ask);
    // Stops the port if it runs (asking as stopPort does), unticks it and closes its tile.
    bool removePort(const QString &port, bool ask);
    // Some port runs (a session, or a retry pending).
    bool running() const;
    // The ports upgrading a receiver now.
    int sendingCount() const;

    // Why 시작 cannot be pressed now; empty when it can.
    QString startHint() const;
    // The map and port area is folded to one line.
    bool setupFolded() const;
    // The manual at the station's chapter, as F1 opens it; empty when no manual is installed.
    static QString manualPath();

    // For tests and benchmarks: shorter delays than a receiver needs.
    void setSessionTimes(int startDelayMs, int quietMs);
    PortTile *tile(const QString &port) const;
    DeskPort *deskPort(const QString &port) const { return m_ports.value(port); }
    HistoryPage *historyPage() const { return m_history; }
    TileGrid *tileGrid() const { return m_grid; }
    const tqm::desk::MapPtr &map() const { return m_map; }

  protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    QWidget *makeDeskPage();
    void chooseMap();
    void showMap();
    void refreshPorts();
    void addPortByName();
    void onItemChanged(QListWidgetItem *item);
    void addDeskPort(const QString &port);
    void dropDeskPort(const QString &port);
    void setTicked(const QString &port, bool ticked);
    bool mapAccepted(bool say);
    void layoutTiles();
    void updateControls();
    void updateGuide();
    void openManual();
    void showLog(const QString &port);
    void restoreChoices();
    void remember() const;
    void placeWindow();
    QString portTitle(const QString &port) const;

    tqm::desk::MapPtr m_map;
    tqm::desk::SessionSettings m_settings;
    QMap<QString, DeskPort *> m_ports; // the ticked ports, each with its tile
    QStringList m_order;               // the ticked ports in the order they were ticked
    QStringList m_extraPorts;          // named by hand, on the command line or remembered, not detected
    std::array<PortAssignment, 4> m_assigned; // the COMn numbers at the last look at the ports
    bool m_restoring = false;
    bool m_userUnfolded = false; // the operator opened the folded area during a run

    QTabWidget *m_tabs;
    QWidget *m_setup; // the map and the ports; folded during a run
    QLabel *m_portProblems;
    QLabel *m_mapName;
    QLabel *m_mapFacts;
    QLabel *m_mapProblems;
    QCheckBox *m_sendAnyway;
    QPushButton *m_openButton;
    QListWidget *m_portList;
    QLabel *m_portHint;
    QPushButton *m_addPortButton;
    QCheckBox *m_alert;
    QPushButton *m_startButton;
    QPushButton *m_stopButton;
    QLabel *m_startHint;
    QLabel *m_folded; // the one line the folded area leaves
    QPushButton *m_foldButton;
    QPushButton *m_helpButton;
    QScrollArea *m_scroll;
    TileGrid *m_grid;
    HistoryPage *m_history;
    QTimer *m_portTimer;
};

} // namespace station
