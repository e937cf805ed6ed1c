// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portjob.h"
#include "desk/portstatus.h"
#include "history/upgradehistory.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

namespace tqm::desk
{
class PortWorker;
}

namespace station
{

class PortTile;

// A line of a port's log: when, and what happened.
struct LogLine {
    QDateTime time;
    QString text;
};

// A ticked port of the desk: its session on a thread of its own (started again by itself 2 s after
// the port's trouble), the day's tally and the next receiver's number, its log of the last 200
// lines, and its tile. Starting and stopping one port never touches another.
class DeskPort : public QObject
{
    Q_OBJECT
  public:
    static constexpr int kRetryMs = 2000;
    static constexpr int kLogLines = 200;

    // `port` as ticked (a device, or COMn); `title` as the desk reads it.
    DeskPort(const QString &port, const QString &title, QObject *parent = nullptr);
    // Ends the session at once (a unit on the line is recorded as interrupted).
    ~DeskPort() override;

    QString port() const { return m_port; }
    // The port as its sessions open it: the ticked device itself.
    tqm::desk::PortChoice choice() const;
    // The port's name in the records (the device as ticked).
    QString recordName() const;
    PortTile *tile() const { return m_tile; }

    // The day so far from the history: this program's records on this port, today. Sets the
    // tally and the next receiver's number (one after the highest of the day).
    void countDay(const QList<tqm::history::Record> &records, const QString &program);

    // Starts the port with this map and these settings; nothing when it runs already.
    void start(const tqm::desk::MapPtr &map, const tqm::desk::SessionSettings &settings);
    // Stops the port: a retry pending is dropped, a session is interrupted (a unit on the line is
    // recorded as interrupted); stopped() follows once the session has ended.
    void stop();
    // Stops and waits for the session's thread; its last reports follow through the event loop.
    void stopAndWait();

    bool running() const { return m_run != Run::Stopped; }
    // A receiver is being upgraded: "y" went out and the unit has not ended.
    bool sending() const;
    const tqm::desk::PortStatus &status() const { return m_status; }
    int succeeded() const { return m_succeeded; }
    int failed() const { return m_failed; }
    int interrupted() const { return m_interrupted; }
    int nextUnit() const { return m_nextUnit; }
    const QList<LogLine> &log() const { return m_log; }

  signals:
    void runningChanged();
    // A receiver that answered has ended its unit (recorded).
    void unitEnded(const tqm::desk::UnitResult &result);
    void logged(const station::LogLine &line);

  private:
    enum class Run { Stopped, Running, Retrying, Stopping };
    void launch();
    void onStatus(const tqm::desk::PortStatus &status);
    void onUnit(const tqm::desk::UnitResult &result);
    void sessionEnded(const tqm::desk::PortWorker *worker);
    void retry();
    void setRun(Run run);
    void addLog(const QString &text);
    void showTally();

    const QString m_port;
    PortTile *m_tile; // its parent is the window's grid, which places it
    tqm::desk::MapPtr m_map;
    tqm::desk::SessionSettings m_settings;
    std::unique_ptr<tqm::desk::PortWorker> m_worker;
    Run m_run = Run::Stopped;
    QTimer m_retry;
    tqm::desk::PortStatus m_status;
    int m_succeeded = 0;
    int m_failed = 0;
    int m_interrupted = 0;
    int m_nextUnit = 1;
    QList<LogLine> m_log;
};

} // namespace station
