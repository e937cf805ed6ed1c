// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/portsrun.h"

#include "desk/interruptwatch.h"
#include "desk/portworker.h"
#include "desk/session.h"
#include "history/upgradehistory.h"
#include "sender/exitcodes.h"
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
using tqm::desk::PortWorker;

int firstFailure(const QList<int> &codes)
{
    for (int code : codes) {
        if (code != Success)
            return code;
    }
    return Success;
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
    // One port speaks as a single run always has: its lines as they are, its progress in place.
    // Several prefix their lines with the port and, on a terminal, share a live table.
    const bool one = o.ports.size() == 1;
    const bool live = terminal.interactive();
    const bool table = live && !one;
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
        ports.push_back(std::make_unique<PortWorker>(tqm::desk::PortJob{choice, map, settings}));
        PortWorker *p = ports.back().get();
        const tqm::desk::PortSession *session = &p->session();
        const QString prefix = one ? QString() : choice.name + QStringLiteral(": ");
        QObject::connect(session, &tqm::desk::PortSession::said, &loop,
                         [&terminal, prefix](const QString &line) { terminal.say(prefix + line); });
        // Into a file or pipe: the countdown and a progress line every few seconds, as a single run
        // writes them; on a terminal the table shows them, or the progress line in place.
        QObject::connect(session, &tqm::desk::PortSession::progressed, &loop,
                         [&terminal, prefix, one, table](const QString &line) {
                             if (one)
                                 terminal.progress(line);
                             else if (!table)
                                 terminal.say(prefix + line);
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
    if (table) {
        QObject::connect(&redraw, &QTimer::timeout, &loop,
                         [&] { terminal.block(liveTable(statuses(), repeat)); });
        redraw.start(kRedrawMs);
        terminal.block(liveTable(statuses(), repeat));
    }
    loop.exec();
    redraw.stop();
    for (const auto &p : ports)
        p->wait();
    if (table) {
        terminal.block(liveTable(statuses(), repeat));
        terminal.endBlock();
    }

    QJsonArray array;
    QList<int> codes;
    for (const auto &p : ports) {
        const tqm::desk::PortSession &s = p->session();
        if (repeat || !one)
            terminal.say(summaryRow(s.status(), s.units(), repeat, s.exitCode()));
        const QJsonObject port =
            portJson(base, s.port(), one ? s.device() : base.device, s.units(), repeat, s.exitCode());
        if (one)
            json = port;
        else
            array.append(port);
        codes.append(s.exitCode());
    }
    if (!one)
        json = array;
    return firstFailure(codes);
}

} // namespace sender
