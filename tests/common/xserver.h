// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A private X server for tests that go through the window system: Xvfb on a display of its own
// (it picks a free number and tells it through -displayfd) with openbox managing the windows, so
// that focus, activation and window-manager hints behave as on a desktop. Start it before the
// QApplication; DISPLAY points at it afterwards. Nothing of the developer's own display is used.

#include <QString>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class XServer
{
  public:
    enum class Result { Started, NoXvfb, Failed };

    XServer() = default;
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    ~XServer()
    {
        stop(m_wm);
        stop(m_xvfb);
    }

    Result start()
    {
        if (!onPath("Xvfb")) {
            m_why = QStringLiteral("Xvfb is not installed");
            return Result::NoXvfb;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            m_why = QStringLiteral("pipe failed");
            return Result::Failed;
        }
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        m_xvfb = spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (m_xvfb < 0 || number.empty()) {
            m_why = QStringLiteral("Xvfb did not start");
            return Result::Failed;
        }
        m_display = QStringLiteral(":") + QString::fromStdString(number);
        ::setenv("DISPLAY", m_display.toLocal8Bit().constData(), 1);
        ::unsetenv("WAYLAND_DISPLAY");

        if (!onPath("openbox")) {
            m_why = QStringLiteral("openbox is not installed");
            return Result::Failed;
        }
        m_wm = spawn({"openbox", "--sm-disable"});
        // Ready once it has announced itself on the root window.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (capture("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                std::string::npos)
                return Result::Started;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_why = QStringLiteral("openbox did not come up on ") + m_display;
        return Result::Failed;
    }

    QString why() const { return m_why; }
    QString display() const { return m_display; }

    // A command's standard output.
    static std::string capture(const std::string &command)
    {
        std::string out;
        if (FILE *f = ::popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                out.append(buf, n);
            ::pclose(f);
        }
        return out;
    }

  private:
    static bool onPath(const char *program)
    {
        return capture(std::string("command -v ") + program + " 2>/dev/null").size() > 0;
    }

    static pid_t spawn(const std::vector<std::string> &args)
    {
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Gone with the test even when it crashes, so no server is left behind on a CI machine.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Their chatter is not the test's output.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    static void stop(pid_t &pid)
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t m_xvfb = -1;
    pid_t m_wm = -1;
    QString m_display;
    QString m_why;
};
