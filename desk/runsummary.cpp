// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/runsummary.h"

#include "desk/session.h"

#include <QJsonArray>

namespace tqm::desk
{

namespace
{

// Each map problem becomes an object of its line and its kind, the kind spelled by mapProblemName;
// an empty list gives an empty array.
QJsonArray problemsJson(const std::vector<tqm::MapProblem> &problems)
{
    QJsonArray out;
    for (const tqm::MapProblem &p : problems)
        out.append(QJsonObject{{QStringLiteral("line"), p.line},
                               {QStringLiteral("kind"), QLatin1String(tqm::mapProblemName(p.kind))}});
    return out;
}

} // namespace

// Only the port's name, its device as deviceOf gives it, the ending and the exit code are set;
// frames, bytes, seconds, counts and the unit number keep UnitResult's defaults.
UnitResult RunSummary::unopened(const PortChoice &port, Ending ending, int exitCode)
{
    UnitResult unit;
    unit.port = port.name;
    unit.device = deviceOf(port);
    unit.ending = ending;
    unit.exitCode = exitCode;
    return unit;
}

// The map's facts come from `map`, which must be set because it is dereferenced; the run's flags
// come from forced and dryRun; the rest comes from the unit. Seconds are rounded to milliseconds,
// so 12.34567 becomes qRound(12345.67) = 12346, which gives 12.346.
QJsonObject RunSummary::unitJson(const UnitResult &unit) const
{
    QJsonObject o{
        {QStringLiteral("map"), map->path},
        {QStringLiteral("port"), unit.port},
        {QStringLiteral("device"), unit.device},
        {QStringLiteral("lines"), map->lineCount},
        {QStringLiteral("frames"), unit.frames},
        {QStringLiteral("frames_total"), map->totals.frames},
        {QStringLiteral("bytes"), unit.bytes},
        {QStringLiteral("bytes_total"), map->totals.bytes},
        {QStringLiteral("seconds"), qRound(unit.seconds * 1000) / 1000.0},
        {QStringLiteral("chars_heard"), unit.charsHeard},
        {QStringLiteral("line_errors"), unit.lineErrors},
        {QStringLiteral("problems"), problemsJson(map->problems)},
        {QStringLiteral("forced"), forced},
        {QStringLiteral("dry_run"), dryRun},
        {QStringLiteral("verdict"), endingRow(unit.ending).name},
        {QStringLiteral("exit_code"), unit.exitCode},
    };
    // The key is present only when a receiver took a number: a unit without repeat, or one whose
    // receiver never answered, has 0 and leaves it out.
    if (unit.unit > 0)
        o.insert(QStringLiteral("unit"), unit.unit);
    return o;
}

QJsonObject RunSummary::portJson(const PortSession &session) const
{
    const QList<UnitResult> &units = session.units();
    // A port that recorded no unit still reports its port and device in a blank unit; otherwise
    // the last recorded unit replaces it whole.
    UnitResult last;
    last.port = session.port().name;
    last.device = session.device();
    if (!units.isEmpty())
        last = units.last();
    QJsonObject o = unitJson(last);
    // Without repeat the last unit's object is the whole answer, its own exit code included.
    if (!session.job().repeating())
        return o;
    QJsonArray array;
    for (const UnitResult &unit : units)
        array.append(unitJson(unit));
    // The receivers that answered, as the port's tally counts them: a stop is no failure.
    const PortStatus status = session.status();
    o.insert(QStringLiteral("units"), array);
    o.insert(QStringLiteral("succeeded"), status.succeeded);
    o.insert(QStringLiteral("failed"), status.failed);
    o.insert(QStringLiteral("interrupted"), status.interrupted);
    // This overwrites the last unit's exit code with the port's own, which under repeat is the
    // code of the first unit that did not succeed.
    o.insert(QStringLiteral("exit_code"), session.exitCode());
    return o;
}

} // namespace tqm::desk
