// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/jsonoutput.h"

#include "sender/terminal.h"
#include "serial/portmap.h"

#include <QJsonDocument>

namespace sender
{

// The name comes from the ending's row in the desk's ending table.
QString verdictName(Verdict verdict)
{
    return tqm::desk::endingRow(verdict).name;
}

// A copy of the run-wide summary with the unit's fields put in. The map, lines, totals, problems,
// forced and dry-run flags stay those of the run.
RunSummary RunSummary::withUnit(const tqm::desk::UnitResult &u) const
{
    RunSummary s = *this;
    s.port = u.port;
    s.device = u.device;
    s.frames = u.frames;
    s.bytes = u.bytes;
    s.seconds = u.seconds;
    s.charsHeard = u.charsHeard;
    s.lineErrors = u.lineErrors;
    s.verdict = u.ending;
    s.exitCode = u.exitCode;
    s.unit = u.unit;
    return s;
}

QJsonObject RunSummary::toJson() const
{
    // Seconds are rounded to milliseconds: 12.34567 becomes qRound(12345.67) = 12346, then 12.346.
    QJsonObject o{
        {QStringLiteral("map"), map},
        {QStringLiteral("port"), port},
        {QStringLiteral("device"), device},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("frames"), frames},
        {QStringLiteral("frames_total"), framesTotal},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("bytes_total"), bytesTotal},
        {QStringLiteral("seconds"), qRound(seconds * 1000) / 1000.0},
        {QStringLiteral("chars_heard"), charsHeard},
        {QStringLiteral("line_errors"), lineErrors},
        {QStringLiteral("problems"), problems},
        {QStringLiteral("forced"), forced},
        {QStringLiteral("dry_run"), dryRun},
        {QStringLiteral("verdict"), verdictName(verdict)},
        {QStringLiteral("exit_code"), exitCode},
    };
    // The "unit" key is written only for a positive unit number.
    if (unit > 0)
        o.insert(QStringLiteral("unit"), unit);
    return o;
}

QJsonObject portJson(const RunSummary &base, const tqm::desk::PortChoice &port, const QString &device,
                     const QList<tqm::desk::UnitResult> &units, bool repeat, int exitCode)
{
    // With no units, the object shows the run with this port's name and device. Otherwise the last
    // unit is applied to base, so its own port and device replace those two.
    RunSummary last = base;
    last.port = port.name;
    last.device = device;
    if (!units.isEmpty())
        last = base.withUnit(units.last());
    QJsonObject o = last.toJson();
    // A single run gets just the last summary. A repeating port also lists every unit and adds a
    // tally.
    if (!repeat)
        return o;
    QJsonArray array;
    int succeeded = 0, failed = 0, interrupted = 0;
    // Every unit goes into the array, but only attempted ones are counted. Success and Interrupted
    // each have a count; any other ending counts as failed.
    for (const tqm::desk::UnitResult &unit : units) {
        array.append(base.withUnit(unit).toJson());
        // The receivers that answered, as the port's tally counts them.
        if (!unit.attempted)
            continue;
        if (unit.ending == tqm::desk::Ending::Success)
            ++succeeded;
        else if (unit.ending == tqm::desk::Ending::Interrupted)
            ++interrupted;
        else
            ++failed;
    }
    o.insert(QStringLiteral("units"), array);
    o.insert(QStringLiteral("succeeded"), succeeded);
    o.insert(QStringLiteral("failed"), failed);
    o.insert(QStringLiteral("interrupted"), interrupted);
    // This replaces the exit code taken from the last unit with the port's own exit code.
    o.insert(QStringLiteral("exit_code"), exitCode);
    return o;
}

// Each problem becomes an object with its line and the name of its kind.
QJsonArray problemsJson(const std::vector<tqm::MapProblem> &problems)
{
    QJsonArray out;
    for (const tqm::MapProblem &p : problems)
        out.append(QJsonObject{{QStringLiteral("line"), p.line},
                               {QStringLiteral("kind"), QLatin1String(tqm::mapProblemName(p.kind))}});
    return out;
}

QJsonArray portsJson()
{
    QJsonArray ports;
    // Always lists exactly COM1 to COM4, each with the device, name and source that portAssignment
    // gives.
    for (int n = 1; n <= 4; ++n) {
        const PortAssignment a = portAssignment(n);
        ports.append(QJsonObject{{QStringLiteral("port"), QStringLiteral("COM%1").arg(n)},
                                 {QStringLiteral("device"), a.device},
                                 {QStringLiteral("name"), a.description},
                                 {QStringLiteral("source"), portSourceName(a.source)}});
    }
    return ports;
}

void printJson(Terminal &terminal, const QJsonValue &value)
{
    // A value that is not an array is printed as an object; for a value that is neither, toObject
    // gives an empty one.
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    terminal.resultRaw(doc.toJson(QJsonDocument::Indented));
}

} // namespace sender
