// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace tqm::desk
{

// Turns Ctrl+C (and SIGTERM, SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break and close
// events) into a signal delivered by the event loop, so that a run stops in an orderly way: the
// port is closed and the user is told how far it got. A second Ctrl+C while that happens ends the
// program the usual way. One instance at a time; the previous handling comes back on destruction.
class InterruptWatch : public QObject
{
    Q_OBJECT
  public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

    bool triggered() const { return m_triggered; }

#ifdef Q_OS_WIN
    // What the console's control handler does with a console event, on the thread the system runs
    // it on (public for tests, which play the system): Ctrl+C, Ctrl+Break or the console window's
    // close tell the run to stop; a close returns only once the run has ended (the watch was
    // destroyed) or 4.5 s have passed, as Windows ends the program when it returns. False when the
    // system's own handling, which ends the program at once, is to follow: no run, or a second
    // Ctrl+C while the run stops.
    static bool handleConsoleEvent(unsigned long event);
#endif

  signals:
    void interrupted();

  private:
    // Invoked by name from the Windows console handler's thread.
    Q_INVOKABLE void onInterrupt();

    bool m_triggered = false;
#ifdef Q_OS_UNIX
    std::unique_ptr<QSocketNotifier> m_notifier;
#endif
};

} // namespace tqm::desk
