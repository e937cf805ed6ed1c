// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/processend.h"
#include "base/translations.h"
#include "desk/endings.h"
#include "sender/sendercommand.h"
#include "sender/senderoptions.h"
#include "sender/terminal.h"
#include "serial/portmap.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

namespace
{
// Builds the application, wires up where settings-file problems are reported, parses the command
// line and hands off to one mode; the code it returns goes to base::endProcess in main.
int run(int argc, char *argv[])
{
    // The application must exist before the reporter below captures it and before arguments() is
    // read.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tqm5150-send"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TQM_VERSION));
    base::installQtTranslations(app);

    sender::Terminal terminal;
    // The settings file's problems through the same writer as every other message, from whichever
    // thread looks a port up: a port's own thread hands them to this one.
    setPortSettingsReporter([&terminal, &app](const QString &problem) {
        // The reporter can run on a port's own thread; only the main thread writes to the
        // terminal. Other threads queue the call to the application's thread, and the queued
        // lambda takes `problem` by value because the caller's string may be gone by then.
        if (QThread::currentThread() == app.thread())
            terminal.say(problem);
        else
            QMetaObject::invokeMethod(
                &app, [&terminal, problem] { terminal.say(problem); }, Qt::QueuedConnection);
    });
    // Declared after `terminal`, so it is destroyed first and clears the reporter on every return
    // path before the terminal goes away.
    const auto noReporter = qScopeGuard([] { setPortSettingsReporter({}); });
    sender::SenderCommandLine commandLine;
    // Help and Version print through result() and succeed; Error prints the message plus a pointer
    // to --help and returns UsageOrMap; only Run falls through.
    switch (commandLine.parse(QCoreApplication::arguments())) {
    case sender::SenderCommandLine::Action::Help:
        terminal.result(commandLine.helpText());
        return tqm::desk::Success;
    case sender::SenderCommandLine::Action::Version:
        terminal.result(QStringLiteral("tqm5150-send %1").arg(QCoreApplication::applicationVersion()));
        return tqm::desk::Success;
    case sender::SenderCommandLine::Action::Error:
        terminal.say(commandLine.error());
        terminal.say(QStringLiteral("사용법은 tqm5150-send --help를 보십시오."));
        return tqm::desk::UsageOrMap;
    case sender::SenderCommandLine::Action::Run:
        break;
    }
    // This is a reference into commandLine, valid for as long as commandLine lives in this
    // function.
    const sender::SenderOptions &o = commandLine.options();
    switch (o.mode) {
    case sender::Mode::ListPorts:
        return sender::listPorts(o, terminal);
    case sender::Mode::History:
        return sender::showHistory(o, terminal);
    case sender::Mode::Check:
        return sender::checkMap(o, terminal);
    case sender::Mode::DryRun:
        return sender::dryRun(o, terminal);
    // Upgrade leaves the switch so that every enumerator is handled in it and the upgrade call
    // sits last.
    case sender::Mode::Upgrade:
        break;
    }
    return sender::upgrade(o, terminal);
}
} // namespace

int main(int argc, char *argv[])
{
    return base::endProcess(run(argc, argv));
}
