// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/livetable.h"

#include "desk/progress.h"
#include "sender/jsonoutput.h"
#include "sender/terminal.h"

namespace sender
{

namespace
{
using tqm::desk::PortStatus;
using tqm::desk::Stage;

// Left-aligned in `width` terminal columns (Hangul takes two).
QString cell(const QString &text, int width)
{
    // Pads by display width from Terminal::displayWidth rather than character count, so Hangul
    // cells line up. Text already as wide as `width` gets no padding at all (the max with 0) and
    // pushes the rest of the row to the right.
    return text + QString(std::max(0, width - Terminal::displayWidth(text)), QLatin1Char(' '));
}

// Builds one port's row with the same column widths, in the same order, as the heading liveTable
// builds; the result column comes last and is not padded.
QString tableRow(const PortStatus &s, bool repeat, int portWidth)
{
    // Percent, frames, speed and time left only mean something while frames go out or the verdict
    // is awaited; every other stage shows dashes in those columns.
    const bool moving = s.stage == Stage::Sending || s.stage == Stage::Verdict;
    QString row = cell(s.port, portWidth);
    if (repeat)
        row += cell(QStringLiteral("%1대째").arg(s.unit), 7);
    row += cell(tqm::desk::stageText(s.stage), 22);
    // The field width of 3 right-aligns the number, so 7 becomes "  7%", which lines up with the "
    // -" placeholder and the "  %" heading.
    row += cell(moving ? QStringLiteral("%1%").arg(s.percent, 3) : QStringLiteral("   -"), 6);
    row += cell(moving ? QStringLiteral("%1/%2").arg(s.frames).arg(s.framesTotal) : QStringLiteral("-"), 12);
    row += cell(moving ? QStringLiteral("%1 B/s").arg(qRound64(s.bytesPerSecond)) : QStringLiteral("-"), 10);
    row += cell(moving ? tqm::desk::durationText(s.secondsLeft) : QStringLiteral("-"), 8);
    // Under repeat the last column is the running tally of endings; otherwise it shows the text of
    // the port's last ending.
    if (repeat)
        row += QStringLiteral("성공 %1 실패 %2 중단 %3").arg(s.succeeded).arg(s.failed).arg(s.interrupted);
    else
        row += tqm::desk::endingRow(s.lastEnding).text;
    return row;
}
} // namespace

QStringList liveTable(const QList<PortStatus> &statuses, bool repeat)
{
    // The port column is at least 8 wide, else the widest port name plus a two-column gap; a name
    // 12 columns wide makes it 14.
    int portWidth = 8;
    for (const PortStatus &s : statuses)
        portWidth = std::max(portWidth, Terminal::displayWidth(s.port) + 2);
    // These widths must stay equal to tableRow's, or the rows drift out from under the heading.
    QString head = cell(QStringLiteral("포트"), portWidth);
    if (repeat)
        head += cell(QStringLiteral("수신기"), 7);
    head += cell(QStringLiteral("단계"), 22) + cell(QStringLiteral("  %"), 6) +
            cell(QStringLiteral("프레임"), 12) + cell(QStringLiteral("속도"), 10) +
            cell(QStringLiteral("남은"), 8) + QStringLiteral("결과");
    QStringList lines{head};
    for (const PortStatus &s : statuses)
        lines.append(tableRow(s, repeat, portWidth));
    return lines;
}

QString summaryRow(const PortStatus &s, const QList<tqm::desk::UnitResult> &units, bool repeat, int exitCode)
{
    if (!repeat)
        return QStringLiteral("%1: %2 (종료 코드 %3)")
            .arg(s.port, tqm::desk::endingRow(s.lastEnding).text)
            .arg(exitCode);
    // The receivers that answered, by how they ended; a stop is no failure.
    QString row = QStringLiteral("%1: 수신기 %2대, 성공 %3대, 실패 %4대, 중단 %5대")
                      .arg(s.port)
                      .arg(s.succeeded + s.failed + s.interrupted)
                      .arg(s.succeeded)
                      .arg(s.failed)
                      .arg(s.interrupted);
    // Names only the first unit in list order that neither succeeded nor was interrupted; the
    // break stops after it, so later failures go unmentioned.
    for (const tqm::desk::UnitResult &unit : units) {
        if (unit.ending == tqm::desk::Ending::Success || unit.ending == tqm::desk::Ending::Interrupted)
            continue;
        // A port that ended before a receiver answered has no number to name.
        row += unit.unit > 0
                   ? QStringLiteral(" (처음 실패: %1대째, %2)").arg(unit.unit).arg(verdictName(unit.ending))
                   : QStringLiteral(" (%1)").arg(verdictName(unit.ending));
        break;
    }
    // The exit code ends the line in both the single and the repeat form.
    return row + QStringLiteral(" (종료 코드 %1)").arg(exitCode);
}

} // namespace sender
