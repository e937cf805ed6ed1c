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
// Runs on a thread of its own that the system starts; posting to the event loop is safe there.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (s_instance)
            QMetaObject::invokeMethod(s_instance, "onInterrupt", Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}
#endif
} // namespace

InterruptWatch::InterruptWatch(QObject *parent) : QObject(parent)
{
    Q_ASSERT(!s_instance);
    s_instance = this;
#ifdef Q_OS_UNIX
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
#endif
    s_instance = nullptr;
}

void InterruptWatch::onInterrupt()
{
    if (m_triggered)
        return;
    m_triggered = true;
    emit interrupted();
}

} // namespace tqm::desk
