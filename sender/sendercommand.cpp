// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/sendercommand.h"

#include "desk/loadedmap.h"
#include "sender/exitcodes.h"
#include "sender/historytable.h"
#include "sender/jsonoutput.h"
#include "sender/portsrun.h"
#include "serial/portmap.h"
#include "sender/terminal.h"
#include "upgrade/mapcheckreport.h"
#include "sender/wirelisting.h"

#include <QSaveFile>

namespace sender
{

namespace
{

bool writeWire(const QString &path, const std::vector<std::string> &lines, std::int16_t lineCount)
{
    const std::string wire = tqm::encodeWire(lines, lineCount);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(wire.data(), qint64(wire.size())) == qint64(wire.size()) && file.commit();
}

int listPorts(const SenderOptions &o, Terminal &terminal)
{
    if (o.json) {
        printJson(terminal, portsJson());
        return Success;
    }
    for (int n = 1; n <= 4; ++n) {
        const PortAssignment a = portAssignment(n);
        // The adapter's own name where the system has one (Windows).
        const QString name = a.description.isEmpty() ? QString() : QStringLiteral("  %1").arg(a.description);
        terminal.result(
            QStringLiteral("COM%1  %2%3  (%4)")
                .arg(n)
                .arg(a.device.isEmpty() ? QStringLiteral("-") : a.device, name, portSourceLabel(a.source)));
    }
    return Success;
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

// The modes that take a map: they share its reading, the summary and how it is printed.
class MapRun
{
  public:
    MapRun(const SenderOptions &o, Terminal &terminal) : m_o(o), m_terminal(terminal)
    {
        m_summary.map = o.mapFile;
        m_summary.port = o.ports.first().name;
        m_summary.device =
            o.ports.first().commPort > 0 ? portDevice(o.ports.first().commPort) : o.ports.first().name;
        m_summary.forced = o.force;
        m_summary.dryRun = o.mode == Mode::DryRun;
    }

    int run()
    {
        if (!load())
            return done(UsageOrMap, Verdict::UnreadableMap);
        switch (m_o.mode) {
        case Mode::Check:
            return check();
        case Mode::DryRun:
            return dryRun();
        case Mode::Upgrade:
            return upgrade();
        case Mode::ListPorts:
        case Mode::History:
            break;
        }
        return UsageOrMap;
    }

  private:
    const tqm::desk::LoadedMap &map() const { return *m_map; }

    bool load()
    {
        // Read once: the frames sent and the fingerprint recorded come from the same bytes.
        m_map = tqm::desk::LoadedMap::load(m_o.mapFile);
        switch (m_map->status) {
        case tqm::MapReadStatus::Ok:
            break;
        case tqm::MapReadStatus::CannotOpen:
            m_terminal.say(QStringLiteral("맵 파일을 열 수 없습니다: %1").arg(m_o.mapFile));
            return false;
        case tqm::MapReadStatus::TooManyLines:
            m_terminal.say(QStringLiteral("맵 파일이 너무 큽니다. %1줄까지 보낼 수 있습니다: %2")
                               .arg(tqm::kMaxMapLines)
                               .arg(m_o.mapFile));
            return false;
        }
        m_summary.lines = map().lineCount;
        m_summary.framesTotal = map().totals.frames;
        m_summary.bytesTotal = map().totals.bytes;
        m_summary.problems = problemsJson(map().problems);
        return true;
    }

    int done(int exitCode, Verdict verdict)
    {
        m_summary.verdict = verdict;
        m_summary.exitCode = exitCode;
        if (m_o.json)
            printJson(m_terminal, m_summary.toJson());
        return exitCode;
    }

    int check()
    {
        if (!m_o.json) {
            for (const tqm::MapProblem &p : map().problems)
                m_terminal.result(mapProblemLine(p));
        }
        if (!map().hasFrames()) {
            // What an upgrade would refuse, --check refuses too.
            m_terminal.say(noFramesText());
            return done(MapRefused, Verdict::Checked);
        }
        if (map().problems.empty())
            m_terminal.say(QStringLiteral("문제가 없습니다: %1줄, 프레임 %2개.")
                               .arg(map().lineCount)
                               .arg(map().totals.frames));
        else
            m_terminal.say(QStringLiteral("문제 %1곳을 찾았습니다.").arg(map().problems.size()));
        return done(map().problems.empty() ? Success : MapRefused, Verdict::Checked);
    }

    int dryRun()
    {
        if (!acceptProblems(m_o, map().problems, m_terminal))
            return done(MapRefused, Verdict::MapRefused);
        m_summary.frames = map().totals.frames;
        m_summary.bytes = map().totals.bytes;
        if (!m_o.wireFile.isEmpty()) {
            if (!writeWire(m_o.wireFile, map().lines, map().lineCount)) {
                m_terminal.say(QStringLiteral("파일에 쓸 수 없습니다: %1").arg(m_o.wireFile));
                return done(UsageOrMap, Verdict::DryRun);
            }
            m_terminal.say(
                QStringLiteral("시작 바이트 \"y\" 다음에 보낼 %1바이트 (프레임 %2개, 끝 표시 %3개)를 %4에 "
                               "썼습니다. 포트는 열지 않았습니다.")
                    .arg(map().totals.bytes)
                    .arg(map().totals.frames)
                    .arg(map().totals.endMarkers)
                    .arg(m_o.wireFile));
        } else if (!m_o.json) {
            m_terminal.resultRaw(frameListing(map().lines, map().lineCount));
        }
        return done(Success, Verdict::DryRun);
    }

    int upgrade()
    {
        // Nothing to send is never sent, --force or not: the receiver is not even sent "y".
        const bool nothingToSend = !map().hasFrames();
        if (nothingToSend) {
            for (const QString &line : mapProblemSummaryLines(map().problems))
                m_terminal.say(line);
            m_terminal.say(noFramesText());
        }
        if (nothingToSend || !acceptProblems(m_o, map().problems, m_terminal)) {
            if (m_o.ports.size() == 1)
                return done(MapRefused, Verdict::MapRefused);
            // Several ports: one summary per port, each refused.
            QJsonArray array;
            for (const PortChoice &port : m_o.ports) {
                RunSummary s = m_summary;
                s.port = port.name;
                s.device = port.commPort > 0 ? portDevice(port.commPort) : port.name;
                s.verdict = Verdict::MapRefused;
                s.exitCode = MapRefused;
                array.append(s.toJson());
            }
            if (m_o.json)
                printJson(m_terminal, array);
            return MapRefused;
        }
        QJsonValue json;
        const int exitCode = runPorts(m_o, m_map, m_summary, m_terminal, json);
        if (m_o.json)
            printJson(m_terminal, json);
        return exitCode;
    }

    const SenderOptions &m_o;
    Terminal &m_terminal;
    RunSummary m_summary;
    tqm::desk::MapPtr m_map;
};

} // namespace

int runSender(const SenderOptions &o, Terminal &terminal)
{
    switch (o.mode) {
    case Mode::ListPorts:
        return listPorts(o, terminal);
    case Mode::History:
        return showHistory(o, terminal);
    case Mode::Check:
    case Mode::DryRun:
    case Mode::Upgrade:
        break;
    }
    return MapRun(o, terminal).run();
}

} // namespace sender
