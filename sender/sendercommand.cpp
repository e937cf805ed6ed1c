// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/sendercommand.h"

#include "core/records.h"
#include "desk/portrun.h"
#include "desk/runsummary.h"
#include "desk/statustext.h"
#include "history/recordfilter.h"
#include "sender/terminal.h"
#include "serial/portmap.h"
#include "upgrade/mapcheckreport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimer>

namespace sender
{

namespace
{
using tqm::desk::Ending;
using tqm::desk::MapPtr;
using tqm::desk::RunSummary;
using tqm::desk::UnitResult;

constexpr int kHistoryRows = 30;       // the table shows this many of the latest records; --csv all
constexpr int kRedrawMs = 250;         // the live table, a terminal's progress line
constexpr int kPlainProgressMs = 5000; // progress lines into a file or pipe

// A map mode's end that opened no port: its summary with --json, and its exit code.
int finish(const SenderOptions &o, Terminal &terminal, const RunSummary &summary, const UnitResult &unit)
{
    if (o.json)
        terminal.json(summary.unitJson(unit));
    return unit.exitCode;
}

// The map of a map mode, read once: the frames sent and the fingerprint recorded come from the
// same bytes. Null when it cannot be read, after saying why (and the summary with --json).
MapPtr readMap(const SenderOptions &o, Terminal &terminal)
{
    MapPtr map = tqm::desk::LoadedMap::load(o.mapFile);
    if (map->ok())
        return map;
    terminal.say(map->failureText());
    finish(o, terminal, RunSummary{map, o.force, o.mode == Mode::DryRun},
           RunSummary::unopened(o.ports.first(), Ending::UnreadableMap, tqm::desk::UsageOrMap));
    return nullptr;
}

// The map check's findings when sending: refused without --force, warnings with it.
bool acceptProblems(const SenderOptions &o, const std::vector<tqm::MapProblem> &problems, Terminal &terminal)
{
    if (problems.empty())
        return true;
    for (const QString &line : mapProblemSummaryLines(problems))
        terminal.say(line);
    if (o.force) {
        terminal.say(QStringLiteral("--force: 문제가 있지만 그대로 보냅니다."));
        return true;
    }
    terminal.say(QStringLiteral(
        "맵 파일에 문제가 있어 보내지 않습니다. 모두 보려면 --check, 그래도 보내려면 --force를 "
        "쓰십시오."));
    return false;
}

// The live table of several ports: a heading and a row per port.
QStringList liveTable(const tqm::desk::PortRun &run, bool repeat)
{
    int portWidth = 8;
    for (const auto &p : run.ports())
        portWidth = std::max(portWidth, Terminal::displayWidth(p->status().port) + 2);
    QList<int> widths{portWidth};
    if (repeat)
        widths << 7;
    widths << 22 << 6 << 12 << 10 << 8;
    QStringList lines{Terminal::columns(tqm::desk::statusHeadings(repeat), widths)};
    for (const auto &p : run.ports())
        lines.append(Terminal::columns(tqm::desk::statusCells(p->status(), repeat), widths));
    return lines;
}

} // namespace

int listPorts(const SenderOptions &o, Terminal &terminal)
{
    QJsonArray ports;
    for (const PortAssignment &a : portAssignments()) {
        ports.append(a.toJson());
        if (!o.json)
            terminal.result(a.line());
    }
    if (o.json)
        terminal.json(ports);
    return tqm::desk::Success;
}

int showHistory(const SenderOptions &o, Terminal &terminal)
{
    const QString path = tqm::history::defaultPath();
    int skipped = 0;
    const QList<tqm::history::Record> records =
        tqm::history::filterRecords(tqm::history::readAll(path, &skipped), o.since, o.historyMap);
    if (skipped > 0)
        terminal.say(
            QStringLiteral("기록 파일에서 읽을 수 없는 줄 %1개를 건너뛰었습니다: %2").arg(skipped).arg(path));
    if (o.csv) {
        terminal.resultRaw(tqm::history::toCsv(records));
    } else if (o.json) {
        QJsonArray array;
        for (const tqm::history::Record &r : records)
            array.append(r.toJson());
        terminal.json(array);
    } else if (records.isEmpty()) {
        terminal.say(QStringLiteral("업그레이드 기록이 없습니다 (%1).").arg(path));
    } else {
        const QList<int> widths{17, 16, 14, 4, 20, 12, 6, 8};
        const qsizetype first = std::max<qsizetype>(0, records.size() - kHistoryRows);
        terminal.result(Terminal::columns(tqm::desk::historyHeadings(), widths, 1));
        for (qsizetype i = first; i < records.size(); ++i)
            terminal.result(Terminal::columns(
                tqm::desk::historyCells(records[i], QStringLiteral("yyyy-MM-dd HH:mm")), widths, 1));
        if (first > 0)
            terminal.say(QStringLiteral("기록 %1건 중 최근 %2건입니다. 모두 보려면 --csv를 쓰십시오.")
                             .arg(records.size())
                             .arg(records.size() - first));
    }
    return tqm::desk::Success;
}

int checkMap(const SenderOptions &o, Terminal &terminal)
{
    const MapPtr map = readMap(o, terminal);
    if (!map)
        return tqm::desk::UsageOrMap;
    if (!o.json) {
        for (const tqm::MapProblem &p : map->problems)
            terminal.result(mapProblemLine(p));
    }
    if (!map->hasFrames()) {
        // What an upgrade would refuse, --check refuses too.
        terminal.say(noFramesText());
        return finish(o, terminal, RunSummary{map, o.force, false},
                      RunSummary::unopened(o.ports.first(), Ending::Checked, tqm::desk::MapRefused));
    }
    if (map->problems.empty())
        terminal.say(QStringLiteral("문제가 없습니다: %1줄, 프레임 %2개.")
                         .arg(map->lineCount)
                         .arg(map->totals.frames));
    else
        terminal.say(QStringLiteral("문제 %1곳을 찾았습니다.").arg(map->problems.size()));
    return finish(o, terminal, RunSummary{map, o.force, false},
                  RunSummary::unopened(o.ports.first(), Ending::Checked,
                                       map->problems.empty() ? tqm::desk::Success : tqm::desk::MapRefused));
}

int dryRun(const SenderOptions &o, Terminal &terminal)
{
    const MapPtr map = readMap(o, terminal);
    if (!map)
        return tqm::desk::UsageOrMap;
    const RunSummary summary{map, o.force, true};
    if (!acceptProblems(o, map->problems, terminal))
        return finish(o, terminal, summary,
                      RunSummary::unopened(o.ports.first(), Ending::MapRefused, tqm::desk::MapRefused));
    UnitResult unit = RunSummary::unopened(o.ports.first(), Ending::DryRun, tqm::desk::Success);
    unit.frames = map->totals.frames;
    unit.bytes = map->totals.bytes;
    if (o.wireFile.isEmpty()) {
        if (!o.json)
            terminal.resultRaw(QByteArray::fromStdString(tqm::frameListing(map->lines, map->lineCount)));
    } else if (map->writeWire(o.wireFile)) {
        terminal.say(
            QStringLiteral("시작 바이트 \"y\" 다음에 보낼 %1바이트 (프레임 %2개, 끝 표시 %3개)를 %4에 "
                           "썼습니다. 포트는 열지 않았습니다.")
                .arg(map->totals.bytes)
                .arg(map->totals.frames)
                .arg(map->totals.endMarkers)
                .arg(o.wireFile));
    } else {
        terminal.say(QStringLiteral("파일에 쓸 수 없습니다: %1").arg(o.wireFile));
        unit.exitCode = tqm::desk::UsageOrMap;
    }
    return finish(o, terminal, summary, unit);
}

int upgrade(const SenderOptions &o, Terminal &terminal)
{
    const MapPtr map = readMap(o, terminal);
    if (!map)
        return tqm::desk::UsageOrMap;
    const RunSummary summary{map, o.force, false};
    // One port speaks as a single run always has: its lines as they are, its progress in place, one
    // summary object. Several prefix their lines with the port, on a terminal share a live table,
    // and sum up in an array.
    const bool one = o.ports.size() == 1;
    const bool table = terminal.interactive() && !one;
    const bool repeat = o.session.repeat != 0;
    QJsonArray summaries;
    int exitCode = tqm::desk::MapRefused;
    // Nothing to send is never sent, --force or not: the receiver is not even sent "y".
    const bool nothingToSend = !map->hasFrames();
    if (nothingToSend) {
        for (const QString &line : mapProblemSummaryLines(map->problems))
            terminal.say(line);
        terminal.say(noFramesText());
    }
    if (nothingToSend || !acceptProblems(o, map->problems, terminal)) {
        for (const PortChoice &port : o.ports)
            summaries.append(
                summary.unitJson(RunSummary::unopened(port, Ending::MapRefused, tqm::desk::MapRefused)));
    } else {
        tqm::desk::SessionSettings settings = o.session;
        settings.progressIntervalMs = terminal.interactive() ? kRedrawMs : kPlainProgressMs;
        settings.program = QStringLiteral("tqm5150-send");
        settings.version = QCoreApplication::applicationVersion();
        settings.historyPath = tqm::history::defaultPath();
        tqm::desk::PortRun run(o.ports, map, settings);
        const auto prefixed = [one](const QString &port, const QString &line) {
            return one ? line : QStringLiteral("%1: %2").arg(port, line);
        };
        QObject::connect(
            &run, &tqm::desk::PortRun::said, &run,
            [&](const QString &port, const QString &line) { terminal.say(prefixed(port, line)); });
        // Into a file or pipe: the countdown and a progress line every few seconds, as a single run
        // writes them; on a terminal the table shows them, or the progress line in place.
        QObject::connect(&run, &tqm::desk::PortRun::progressed, &run,
                         [&](const QString &port, const QString &line) {
                             if (one)
                                 terminal.progress(line);
                             else if (!table)
                                 terminal.say(prefixed(port, line));
                         });
        for (const auto &p : run.ports())
            p->start();
        QObject::connect(&run, &tqm::desk::PortRun::interrupted, &run,
                         [&terminal] { terminal.afterInterrupt(); });
        QTimer redraw;
        if (table) {
            QObject::connect(&redraw, &QTimer::timeout, &run,
                             [&] { terminal.block(liveTable(run, repeat)); });
            redraw.start(kRedrawMs);
            terminal.block(liveTable(run, repeat));
        }
        run.exec();
        redraw.stop();
        if (table) {
            terminal.block(liveTable(run, repeat));
            terminal.endBlock();
        }
        for (const auto &p : run.ports()) {
            const tqm::desk::PortSession &s = p->session();
            if (repeat || !one)
                terminal.say(tqm::desk::portEndText(s.status(), s.units(), repeat));
            summaries.append(summary.portJson(s));
        }
        exitCode = run.exitCode();
    }
    if (o.json)
        terminal.json(one ? QJsonValue(summaries.first()) : QJsonValue(summaries));
    return exitCode;
}

} // namespace sender
