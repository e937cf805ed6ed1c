// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/interruptwatch.h"

#include <QMetaObject>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <mutex>
#include <windows.h>
#endif

namespace tqm::desk
{

namespace
{
InterruptWatch *s_instance = nullptr;

#ifdef Q_OS_UNIX
// The handler may only do async-signal-safe things: it writes one byte into a pipe that the event
// loop watches, and hands the next such signal back to the default action.
int s_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction s_previous[3];

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    struct sigaction dfl {
    };
    dfl.sa_handler = SIG_DFL;
    ::sigaction(signal, &dfl, nullptr);
    errno = saved;
}
#endif

#ifdef Q_OS_WIN
// The handler runs on a thread that the system starts for each event, while the watch lives and
// dies on the program's: the watch and the state of the run are shared under this lock.
std::mutex s_lock;
bool s_fired = false; // the run was told to stop
// Set once the run has ended after being told (the watch is destroyed then): its records are
// written. Made once and never closed, so that a handler may wait on it whenever it runs.
HANDLE runEnded()
{
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}
// Windows ends the program about 5 s after a console window was closed, or as soon as the handler
// returns: the handler waits that long at most for the run to end.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    return InterruptWatch::handleConsoleEvent(event) ? TRUE : FALSE;
}
#endif
} // namespace

InterruptWatch::InterruptWatch(QObject *parent) : QObject(parent)
{
    Q_ASSERT(!s_instance);
#ifdef Q_OS_UNIX
    s_instance = this;
    if (::pipe(s_pipe) == 0) {
        for (int fd : s_pipe) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (::read(s_pipe[0], bytes, sizeof bytes) > 0) {
            }
            onInterrupt();
        });
        struct sigaction sa {
        };
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &sa, &s_previous[i]);
    }
#endif
#ifdef Q_OS_WIN
    {
        const std::lock_guard lock(s_lock);
        s_instance = this;
        s_fired = false;
        ::ResetEvent(runEnded());
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#endif
}

InterruptWatch::~InterruptWatch()
{
#ifdef Q_OS_UNIX
    if (s_pipe[0] >= 0) {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &s_previous[i], nullptr);
        m_notifier.reset();
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
        s_pipe[0] = s_pipe[1] = -1;
    }
#endif
#ifdef Q_OS_WIN
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    {
        const std::lock_guard lock(s_lock);
        s_instance = nullptr;
    }
    ::SetEvent(runEnded()); // a handler waiting for the end of the run returns now
#else
    s_instance = nullptr;
#endif
}

#ifdef Q_OS_WIN
bool InterruptWatch::handleConsoleEvent(unsigned long event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return false;
    {
        const std::lock_guard lock(s_lock);
        // No run, or a second Ctrl+C while the run stops: the system's own handling ends the program
        // at once, as the second Ctrl+C does on Unix.
        if (!s_instance || (s_fired && event != CTRL_CLOSE_EVENT))
            return false;
        if (!s_fired) {
            s_fired = true;
            // Under the lock: the watch cannot go away before the call is queued; a queued call to
            // a watch that went away is dropped.
            QMetaObject::invokeMethod(s_instance, "onInterrupt", Qt::QueuedConnection);
        }
    }
    // A closed console window: the program ends as this returns, so the run is given the time to
    // end first (its unit recorded as interrupted), within what Windows allows.
    if (event == CTRL_CLOSE_EVENT)
        ::WaitForSingleObject(runEnded(), kCloseWaitMs);
    return true;
}
#endif

void InterruptWatch::onInterrupt()
{
    if (m_triggered)
        return;
    m_triggered = true;
    emit interrupted();
}

} // namespace tqm::desk
