// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/statustext.h"

#include "desk/endings.h"
#include "desk/progress.h"

#include <QFileInfo>

namespace tqm::desk
{

QStringList statusHeadings(bool repeat)
{
    // The order must match statusCells(). The receiver column exists only under repeat, giving 8
    // headings instead of 7.
    QStringList out{QStringLiteral("포트")};
    if (repeat)
        out << QStringLiteral("수신기");
    return out << QStringLiteral("단계") << QStringLiteral("  %") << QStringLiteral("프레임")
               << QStringLiteral("속도") << QStringLiteral("남은") << QStringLiteral("결과");
}

QStringList statusCells(const PortStatus &s, bool repeat)
{
    // The figures of a transfer only while there is one.
    const bool moving = s.stage == Stage::Sending || s.stage == Stage::Verdict;
    QStringList out{s.port};
    // Under repeat this is the unit being served now, taken from the status.
    if (repeat)
        out << QStringLiteral("%1대째").arg(s.unit);
    out << stageText(s.stage);
    if (moving)
        out << QStringLiteral("%1%").arg(s.percent, 3)
            << QStringLiteral("%1/%2").arg(s.frames).arg(s.framesTotal)
            << QStringLiteral("%1 B/s").arg(qRound64(s.bytesPerSecond)) << durationText(s.secondsLeft);
    else
        out << QStringLiteral("   -") << QStringLiteral("-") << QStringLiteral("-") << QStringLiteral("-");
    // The last column is the port's tally under repeat, or else the text of the last ending.
    return out << (repeat ? QStringLiteral("성공 %1 실패 %2 중단 %3")
                                .arg(s.succeeded)
                                .arg(s.failed)
                                .arg(s.interrupted)
                          : endingRow(s.lastEnding).text);
}

QString portEndText(const PortStatus &s, const QList<UnitResult> &units, bool repeat)
{
    // Without repeat the line names the last unit's ending and the port's exit code.
    if (!repeat)
        return QStringLiteral("%1: %2 (종료 코드 %3)")
            .arg(s.port, endingRow(s.lastEnding).text)
            .arg(s.exitCode);
    // The receivers that answered, by how they ended; a stop is no failure.
    QString row = QStringLiteral("%1: 수신기 %2대, 성공 %3대, 실패 %4대, 중단 %5대")
                      .arg(s.port)
                      .arg(s.succeeded + s.failed + s.interrupted)
                      .arg(s.succeeded)
                      .arg(s.failed)
                      .arg(s.interrupted);
    for (const UnitResult &unit : units) {
        // The first unit that neither succeeded nor was interrupted names the day's failure. If
        // there is none, no parenthesis is added.
        if (unit.exitCode == Success || unit.ending == Ending::Interrupted)
            continue;
        // A port that ended before a receiver answered has no number to name.
        row +=
            unit.unit > 0
                ? QStringLiteral(" (처음 실패: %1대째, %2)").arg(unit.unit).arg(endingRow(unit.ending).name)
                : QStringLiteral(" (%1)").arg(endingRow(unit.ending).name);
        // Only the first such unit is named, even when later ones failed too.
        break;
    }
    return row + QStringLiteral(" (종료 코드 %1)").arg(s.exitCode);
}

QStringList historyHeadings()
{
    return {QStringLiteral("시작"), QStringLiteral("프로그램"), QStringLiteral("포트"),
            QStringLiteral("대"),   QStringLiteral("맵"),       QStringLiteral("프레임"),
            QStringLiteral("응답"), QStringLiteral("시간"),     QStringLiteral("결과")};
}

QStringList historyCells(const tqm::history::Record &r, const QString &timeFormat)
{
    // The start time is turned to local time before formatting. Unit 0 shows "-". The map shows
    // only its file name, so "/maps/a.map" gives "a.map".
    return {r.started.toLocalTime().toString(timeFormat),
            r.program,
            r.port,
            r.unit > 0 ? QString::number(r.unit) : QStringLiteral("-"),
            QFileInfo(r.mapPath).fileName(),
            QStringLiteral("%1/%2").arg(r.framesSent).arg(r.framesTotal),
            QString::number(r.charsHeard),
            durationText(r.seconds),
            outcomeText(r.outcome)};
}

} // namespace tqm::desk
