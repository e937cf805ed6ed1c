// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/session.h"

#include <QObject>
#include <QThread>
#include <memory>

namespace tqm::desk
{

// A port's session on a thread of its own, so that several ports send side by side and a window
// stays responsive. The worker is made, used and destroyed in its owner's thread. The session is
// made here and runs in the worker's thread: connect to session()'s signals before start(), and
// its reports arrive queued in the receiver's thread. Once finished() has come, the session is
// back in the owner's thread and may be read directly (its units, exit code and device).
class PortWorker : public QObject
{
    Q_OBJECT
  public:
    explicit PortWorker(PortJob job, QObject *parent = nullptr);
    // Stops the session if it still runs and waits for its thread.
    ~PortWorker() override;

    void start();
    // Stops the session at once: its port's waits end now, the unit ends as interrupted in its own
    // thread; finished() follows.
    void interrupt();
    // Waits until the thread has ended (after finished() or interrupt()).
    void wait();

    const PortSession &session() const { return *m_session; }
    // The session's latest status, in the owner's thread.
    const PortStatus &status() const { return m_status; }

  signals:
    void finished();

  private:
    QThread m_thread;
    std::unique_ptr<PortSession> m_session;
    PortStatus m_status;
};

} // namespace tqm::desk
