#include "sendercommand.h"

#include "receiverprotocol.h"

#include "exitcodes.h"
#include "interruptwatch.h"
#include "mapcheck.h"
#include "mapcheckreport.h"
#include "maplines.h"
#include "portmap.h"
#include "records.h"
#include "runsummary.h"
#include "terminal.h"
#include "upgraderun.h"
#include "wirelisting.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>

namespace sender
{

namespace
{

void listPorts(Terminal &terminal)
{
    for (int n = 1; n <= 4; ++n) {
        const PortAssignment a = portAssignment(n);
        const QString name = a.description.isEmpty() ? QString() : QStringLiteral("  %1").arg(a.description);
        terminal.result(
            QStringLiteral("COM%1  %2%3  (%4)")
                .arg(n)
                .arg(a.device.isEmpty() ? QStringLiteral("-") : a.device, name, portSourceName(a.source)));
    }
}

QJsonArray problemsJson(const std::vector<tqm::MapProblem> &problems)
{
    QJsonArray out;
    for (const tqm::MapProblem &p : problems)
        out.append(QJsonObject{{QStringLiteral("line"), p.line},
                               {QStringLiteral("kind"), QLatin1String(tqm::mapProblemName(p.kind))}});
    return out;
}

bool writeWire(const QString &path, const std::vector<std::string> &lines, std::int16_t lineCount)
{
    const std::string wire = tqm::encodeWire(lines, lineCount);
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(wire.data(), qint64(wire.size())) == qint64(wire.size()) && file.commit();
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

} // namespace

int runSender(const SenderOptions &o, Terminal &terminal)
{
    if (o.listPorts) {
        listPorts(terminal);
        return Success;
    }

    RunSummary summary;
    summary.map = o.mapFile;
    summary.port = o.port;
    summary.device = o.commPort > 0 ? portDevice(o.commPort) : o.port;
    summary.forced = o.force;
    summary.dryRun = o.dryRun;
    const auto done = [&](int exitCode, const QString &verdict) {
        if (summary.verdict.isEmpty())
            summary.verdict = verdict;
        summary.exitCode = exitCode;
        if (o.json)
            terminal.resultRaw(QJsonDocument(summary.toJson()).toJson(QJsonDocument::Indented));
        return exitCode;
    };

    std::vector<std::string> lines(tqm::kMapLinesCapacity);
    std::int16_t lineCount = 0;
    switch (tqm::readMapFile(tqm::protocol::mapFilePath(o.mapFile), lines, lineCount)) {
    case tqm::MapReadStatus::Ok:
        break;
    case tqm::MapReadStatus::CannotOpen:
        terminal.say(QStringLiteral("맵 파일을 열 수 없습니다: %1").arg(o.mapFile));
        return done(UsageOrMap, QStringLiteral("unreadable map"));
    case tqm::MapReadStatus::TooManyLines:
        terminal.say(QStringLiteral("맵 파일이 너무 큽니다. %1줄까지 보낼 수 있습니다: %2")
                         .arg(tqm::kMaxMapLines)
                         .arg(o.mapFile));
        return done(UsageOrMap, QStringLiteral("unreadable map"));
    }
    lines.resize(std::size_t(lineCount));
    summary.lines = lineCount;
    const WireTotals totals = wireTotals(lines, lineCount);
    summary.framesTotal = totals.frames;
    summary.bytesTotal = totals.bytes;

    const std::vector<tqm::MapProblem> problems = tqm::checkMap(lines, lineCount);
    summary.problems = problemsJson(problems);

    if (o.check) {
        if (!o.json) {
            for (const tqm::MapProblem &p : problems)
                terminal.result(mapProblemLine(p));
        }
        if (problems.empty())
            terminal.say(
                QStringLiteral("문제가 없습니다: %1줄, 프레임 %2개.").arg(lineCount).arg(totals.frames));
        else
            terminal.say(QStringLiteral("문제 %1곳을 찾았습니다.").arg(problems.size()));
        return done(problems.empty() ? Success : MapRefused, QStringLiteral("checked"));
    }

    if (!acceptProblems(o, problems, terminal))
        return done(MapRefused, QStringLiteral("map refused"));

    if (o.dryRun) {
        summary.frames = totals.frames;
        summary.bytes = totals.bytes;
        if (!o.wireFile.isEmpty()) {
            if (!writeWire(o.wireFile, lines, lineCount)) {
                terminal.say(QStringLiteral("파일에 쓸 수 없습니다: %1").arg(o.wireFile));
                return done(UsageOrMap, QStringLiteral("dry run"));
            }
            terminal.say(
                QStringLiteral("시작 바이트 \"y\" 다음에 보낼 %1바이트 (프레임 %2개, 끝 표시 %3개)를 %4에 "
                               "썼습니다. 포트는 열지 않았습니다.")
                    .arg(totals.bytes)
                    .arg(totals.frames)
                    .arg(totals.endMarkers)
                    .arg(o.wireFile));
        } else if (!o.json) {
            terminal.resultRaw(frameListing(lines, lineCount));
        }
        return done(Success, QStringLiteral("dry run"));
    }

    int exitCode = Interrupted;
    {
        InterruptWatch watch;
        UpgradeRun run(o, lines, lineCount, terminal, summary);
        QEventLoop loop;
        QObject::connect(&watch, &InterruptWatch::interrupted, &run, &UpgradeRun::interrupt);
        QObject::connect(&run, &UpgradeRun::finished, &loop, [&](int code) {
            exitCode = code;
            loop.quit();
        });
        QTimer::singleShot(0, &run, &UpgradeRun::start);
        loop.exec();
    }
    return done(exitCode, summary.verdict);
}

} // namespace sender
