// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/portsrun.h"

#include "desk/interruptwatch.h"
#include "desk/portworker.h"
#include "sender/exitcodes.h"
#include "history/upgradehistory.h"
#include "sender/livetable.h"
#include "sender/terminal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

namespace sender
{

namespace
{
constexpr int kRedrawMs = 250;         // the live table, a terminal's progress line
constexpr int kPlainProgressMs = 5000; // progress lines into a file or pipe

using tqm::desk::InterruptWatch;
using tqm::desk::PortSession;
using tqm::desk::PortWorker;

int firstFailure(const QList<int> &codes)
{
    for (int code : codes) {
        if (code != Success)
            return code;
    }
    return Success;
}

// One port in the same thread: the messages and the progress line exactly as a single run has
// always shown them.
int runOnePort(const SenderOptions &o, const tqm::desk::MapPtr &map, const RunSummary &base,
               Terminal &terminal, QJsonValue &json)
{
    const bool repeat = o.repeat != 0;
    PortSession session(o.ports.first(), map,
                        sessionSettings(o, terminal.interactive() ? kRedrawMs : kPlainProgressMs));
    InterruptWatch watch;
    QEventLoop loop;
    QObject::connect(&session, &PortSession::said, &loop, [&](const QString &line) { terminal.say(line); });
    QObject::connect(&session, &PortSession::progressed, &loop,
                     [&](const QString &line) { terminal.progress(line); });
    QObject::connect(&watch, &InterruptWatch::interrupted, &loop, [&] {
        terminal.afterInterrupt();
        session.interrupt();
    });
    QObject::connect(&session, &PortSession::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(0, &session, &PortSession::start);
    loop.exec();
    if (repeat)
        terminal.say(summaryRow(session.status(), session.units(), true, session.exitCode()));
    json = portJson(base, session.port(), session.device(), session.units(), repeat, session.exitCode());
    return session.exitCode();
}

} // namespace

tqm::desk::SessionSettings sessionSettings(const SenderOptions &o, int progressIntervalMs)
{
    tqm::desk::SessionSettings s;
    s.firstWaitMs = o.waitSeconds * 1000;
    // Under --repeat the wait for the units after the first has no limit unless --wait says so.
    s.nextWaitMs = o.waitGiven ? o.waitSeconds * 1000 : 0;
    s.startDelayMs = o.startDelayMs;
    s.repeat = o.repeat;
    s.quietMs = o.quietSeconds * 1000;
    s.progressIntervalMs = progressIntervalMs;
    s.program = QStringLiteral("tqm5150-send");
    s.version = QCoreApplication::applicationVersion();
    s.historyPath = tqm::history::defaultPath();
    return s;
}

int runPorts(const SenderOptions &o, const tqm::desk::MapPtr &map, const RunSummary &base, Terminal &terminal,
             QJsonValue &json)
{
    if (o.ports.size() == 1)
        return runOnePort(o, map, base, terminal, json);

    const bool live = terminal.interactive();
    const bool repeat = o.repeat != 0;
    const tqm::desk::SessionSettings settings = sessionSettings(o, live ? kRedrawMs : kPlainProgressMs);
    QEventLoop loop;
    std::vector<std::unique_ptr<PortWorker>> ports;
    qsizetype running = o.ports.size();

    const auto statuses = [&ports] {
        QList<tqm::desk::PortStatus> out;
        for (const auto &p : ports)
            out.append(p->status());
        return out;
    };

    for (const PortChoice &choice : o.ports) {
        ports.push_back(std::make_unique<PortWorker>(choice, map, settings));
        PortWorker *p = ports.back().get();
        const QString name = choice.name;
        QObject::connect(p, &PortWorker::said, &loop, [&terminal, name](const QString &line) {
            terminal.say(QStringLiteral("%1: %2").arg(name, line));
        });
        // Into a file or pipe: the countdown and a progress line every few seconds, as a single run
        // writes them; on a terminal the table shows them.
        QObject::connect(p, &PortWorker::progressed, &loop, [&terminal, name, live](const QString &line) {
            if (!live)
                terminal.say(QStringLiteral("%1: %2").arg(name, line));
        });
        QObject::connect(p, &PortWorker::finished, &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
        p->start();
    }

    InterruptWatch watch;
    QObject::connect(&watch, &InterruptWatch::interrupted, &loop, [&] {
        terminal.afterInterrupt();
        for (const auto &p : ports)
            p->interrupt();
    });
    QTimer redraw;
    if (live) {
        QObject::connect(&redraw, &QTimer::timeout, &loop,
                         [&] { terminal.block(liveTable(statuses(), repeat)); });
        redraw.start(kRedrawMs);
        terminal.block(liveTable(statuses(), repeat));
    }
    loop.exec();
    redraw.stop();
    for (const auto &p : ports)
        p->wait();
    if (live) {
        terminal.block(liveTable(statuses(), repeat));
        terminal.endBlock();
    }

    QJsonArray array;
    QList<int> codes;
    for (const auto &p : ports) {
        terminal.say(summaryRow(p->status(), p->units(), repeat, p->exitCode()));
        array.append(portJson(base, p->port(), base.device, p->units(), repeat, p->exitCode()));
        codes.append(p->exitCode());
    }
    json = array;
    return firstFailure(codes);
}

} // namespace sender
