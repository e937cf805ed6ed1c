// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/loadedmap.h"
#include "desk/portworker.h"
#include "serial/portmap.h"

#include <QMainWindow>
#include <QMap>
#include <QStringList>
#include <array>
#include <memory>

class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;

namespace station
{

class HistoryPage;
class PortTile;

// The service desk's window: a map, the ports to use, a tile per port, one start and one stop,
// and the history on a second page. Each ticked port upgrades one receiver after another until
// stopped; a port's trouble shows on its tile and never stops the others.
class StationWindow : public QMainWindow
{
    Q_OBJECT
  public:
    explicit StationWindow(QWidget *parent = nullptr);
    ~StationWindow() override;

    // Loads a map; false (with the reason shown) when it cannot be read.
    bool loadMap(const QString &path);
    // Ticks a port, adding it to the list if the system does not show it (a device path).
    void tickPort(const QString &name);
    QStringList tickedPorts() const;
    // Starts every ticked port; false when there is nothing to start or the map's problems were not
    // accepted.
    bool start();
    // Stops every port (asks first when `ask` and a port is sending); returns when all have ended.
    bool stop(bool ask);
    bool running() const;

    // For tests and benchmarks: shorter delays than a receiver needs.
    void setSessionTimes(int startDelayMs, int quietMs);
    PortTile *tile(const QString &port) const { return m_tiles.value(port); }
    HistoryPage *historyPage() const { return m_history; }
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
    void startPort(const QString &port, int firstUnit);
    void onPortFinished(const QString &port);
    void updateButtons();
    void remember() const;
    bool anySending() const;

    tqm::desk::MapPtr m_map;
    tqm::desk::SessionSettings m_settings;
    QMap<QString, std::shared_ptr<tqm::desk::PortWorker>> m_workers;
    QMap<QString, PortTile *> m_tiles;
    QStringList m_extraPorts;                 // named on the command line or remembered, not detected
    std::array<PortAssignment, 4> m_assigned; // the COMn numbers at the last look at the ports
    bool m_stopping = false;
    bool m_running = false; // from start() to stop(), ports retrying included

    QTabWidget *m_tabs;
    QLabel *m_portProblems; // what ports.ini holds that cannot be understood
    QLabel *m_mapName;
    QLabel *m_mapFacts;
    QLabel *m_mapProblems;
    QCheckBox *m_sendAnyway;
    QPushButton *m_openButton;
    QListWidget *m_ports;
    QCheckBox *m_alert;
    QPushButton *m_startButton;
    QPushButton *m_stopButton;
    QGridLayout *m_tileGrid;
    QWidget *m_tileArea;
    HistoryPage *m_history;
    QTimer *m_portTimer;
};

} // namespace station
