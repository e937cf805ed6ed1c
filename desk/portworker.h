// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/session.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>

namespace tqm::desk
{

// A port's session on a thread of its own, so that several ports send side by side and a window
// stays responsive. Made, used and destroyed in one thread (the owner's); the session itself is
// made, run and destroyed in the worker's thread, and its reports arrive here as queued signals.
class PortWorker : public QObject
{
    Q_OBJECT
  public:
    PortWorker(const PortChoice &port, MapPtr map, const SessionSettings &settings,
               QObject *parent = nullptr);
    // Stops the session if it still runs and waits for its thread.
    ~PortWorker() override;

    void start();
    // Stops the session at once: its port's waits end now, the unit ends as interrupted in its own
    // thread; finished() follows.
    void interrupt();
    bool running() const { return m_started && !m_done; }
    bool done() const { return m_done; }
    // Waits until the thread has ended (after finished() or interrupt()).
    void wait();

    const PortChoice &port() const { return m_port; }
    // The latest reports, in the owner's thread.
    const PortStatus &status() const { return m_status; }
    const QList<UnitResult> &units() const { return m_units; }
    int exitCode() const { return m_exitCode; }

  signals:
    void said(const QString &line);
    void progressed(const QString &line);
    void statusChanged(const tqm::desk::PortStatus &status);
    void unitFinished(const tqm::desk::UnitResult &result);
    void finished();

  private:
    const PortChoice m_port;
    const MapPtr m_map;
    const SessionSettings m_settings;
    QThread m_thread;
    std::unique_ptr<QObject> m_anchor = std::make_unique<QObject>(); // lives in m_thread
    QMutex m_sessionLock;                                            // m_session, for abortPort()
    PortSession *m_session = nullptr;                                // made and run in m_thread
    std::atomic<int> m_threadExitCode{0};
    PortStatus m_status;
    QList<UnitResult> m_units;
    int m_exitCode = 0;
    bool m_started = false;
    bool m_done = false;
};

} // namespace tqm::desk
