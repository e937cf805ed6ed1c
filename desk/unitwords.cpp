// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/unitwords.h"

#include "core/verdict.h"

namespace tqm::desk
{

namespace
{
// Frames sent against the total, e.g. 12 of 40 gives "프레임 12/40개를 보냄"; quoted where a transfer
// stopped partway.
QString framesSent(const UnitResult &r)
{
    return QStringLiteral("프레임 %1/%2개를 보냄").arg(r.frames).arg(r.framesTotal);
}
} // namespace

// A stalled line, and the three port errors that keep a port from opening, get their own word;
// every other case takes the ending's word from endingRow.
QString verdictWord(const UnitResult &r)
{
    if (r.ending == Ending::LineLost && r.portError == SerialError::Stalled)
        return QStringLiteral("데이터를 받지 않음");
    if (r.ending == Ending::PortNotOpened) {
        switch (r.portError) {
        case SerialError::Missing:
            return QStringLiteral("포트 없음");
        case SerialError::Busy:
            return QStringLiteral("포트 사용 중");
        case SerialError::NoPermission:
            return QStringLiteral("포트 권한 없음");
        // Any other port error keeps PortNotOpened's general word.
        default:
            break;
        }
    }
    return endingRow(r.ending).word;
}

QString heardTail(const QString &escaped, int chars)
{
    QString line = tqm::history::readableText(escaped);
    line.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // Runs after the replacements, so the blanks around each " | " and repeated tabs collapse to
    // one blank and the ends are trimmed.
    line = line.simplified();
    if (line.size() <= chars)
        return line;
    qsizetype from = line.size() - chars;
    // A byte's value in brackets ("[1B]") stays whole.
    const qsizetype open = line.lastIndexOf(QLatin1Char('['), from);
    // Pulls the cut back to a "[" at most three characters before it whose "]" lies at or after
    // the cut: for "abc[1B]def" and 5 characters, the cut at 5 moves to 3, giving "…[1B]def".
    if (open >= 0 && open >= from - 3 && line.indexOf(QLatin1Char(']'), open) >= from)
        from = open;
    return QStringLiteral("…") + line.mid(from);
}

QString verdictReason(const UnitResult &r)
{
    switch (r.ending) {
    case Ending::Success:
        return QStringLiteral("수신기의 응답 %1자").arg(r.charsHeard);
    case Ending::Failure: {
        // Names the two counts a success would have heard and, if the receiver said anything, the
        // end of it.
        QString why = QStringLiteral("수신기의 응답 %1자 (성공이면 %2자 또는 %3자)")
                          .arg(r.charsHeard)
                          .arg(tqm::kSuccessLow)
                          .arg(tqm::kSuccessHigh);
        if (!r.receiverSaid.isEmpty())
            why += QStringLiteral("\n수신기: %1").arg(heardTail(r.receiverSaid));
        return why;
    }
    case Ending::LineLost:
        // A stall is named before the stage; StallTimeoutMs is shown in whole seconds, dropping
        // any remainder.
        if (r.portError == SerialError::Stalled)
            return QStringLiteral("수신기나 어댑터가 %1초 동안 한 바이트도 받지 않았습니다 (%2)")
                .arg(SerialComm::StallTimeoutMs / 1000)
                .arg(framesSent(r));
        if (r.stage == Stage::Sending)
            return QStringLiteral("전송 중에 케이블이나 어댑터가 빠졌습니다 (%1)").arg(framesSent(r));
        if (r.stage == Stage::StartDelay)
            return QStringLiteral("시작 신호 뒤, 프레임을 보내기 전에 케이블이나 어댑터가 빠졌습니다");
        if (r.stage == Stage::Verdict)
            return QStringLiteral("모든 프레임을 보낸 뒤 판정 전에 케이블이나 어댑터가 빠졌습니다");
        // In any other stage, the port's own problem text wins over the general sentence.
        return r.portProblem.isEmpty() ? QStringLiteral("케이블이나 어댑터가 빠졌습니다") : r.portProblem;
    case Ending::Interrupted:
        if (r.stage == Stage::Sending)
            return QStringLiteral("중지하여 멈췄습니다 (%1)").arg(framesSent(r));
        if (r.stage == Stage::StartDelay)
            return QStringLiteral("중지하여 프레임을 보내기 전에 멈췄습니다");
        if (r.stage == Stage::Verdict)
            return QStringLiteral("중지하여 판정 전에 멈췄습니다");
        return r.message; // stopped before a receiver answered: no unit, its sentence says so
    case Ending::PortNotOpened:
        return r.portProblem.isEmpty() ? r.message : r.portProblem;
    default:
        return r.message;
    }
}

} // namespace tqm::desk
