// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/serialerrortext.h"

// Builds the Korean text shown when a serial port fails. serialErrorReason picks one fixed
// sentence for each SerialError kind. For ConfigRefused, Lost, Stuck, OpenTimeout and the generic
// fallback it appends the system's own wording through withSystemText. serialErrorMessage then
// puts the port name in front, using a different frame when the failure happened while opening.
// serialSystemNote trims whitespace and every trailing period, so the note ends "(시스템: Broken
// pipe)" rather than "pipe.)", and it returns nothing when nothing remains.
QString serialSystemNote(const QString &systemText)
{
    QString text = systemText.trimmed();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return QStringLiteral(" (시스템: %1)").arg(text);
}

namespace
{
// The Korean sentence whole, then the system's own words (often English, under Wine always) after it.
QString withSystemText(const QString &sentence, const QString &systemText)
{
    return sentence + serialSystemNote(systemText);
}
} // namespace

// None gives an empty reason. Other breaks out of the switch to the generic sentence at the end,
// which is also where any kind the switch does not list ends up.
QString serialErrorReason(SerialError kind, const QString &systemText, const QString &settings)
{
    switch (kind) {
    case SerialError::None:
        return {};
    case SerialError::Missing:
        return QStringLiteral("그런 포트가 없습니다. 어댑터가 꽂혀 있는지, 포트 이름이 맞는지 확인하십시오.");
    case SerialError::Busy:
        return QStringLiteral("다른 프로그램이 쓰고 있습니다. 그 프로그램을 닫고 다시 하십시오.");
    // Only the non-Windows wording names a remedy: joining the dialout group and logging in again.
    case SerialError::NoPermission:
#ifdef Q_OS_WIN
        return QStringLiteral("이 사용자에게는 열 권한이 없습니다. 관리자에게 문의하십시오.");
#else
        return QStringLiteral("이 사용자에게는 열 권한이 없습니다. 사용자를 dialout 그룹에 넣고 "
                              "(sudo adduser $USER dialout) 로그아웃했다가 다시 로그인하십시오.");
#endif
    case SerialError::NotSerial:
        return QStringLiteral("직렬 포트가 아닙니다. 직렬 포트나 USB 직렬 어댑터를 지정하십시오.");
    // settings fills %1 before the system note is appended, so a '%' in systemText is never taken
    // as a placeholder.
    case SerialError::ConfigRefused:
        return withSystemText(QStringLiteral("통신 설정 %1을(를) 드라이버가 받아들이지 않습니다. 어댑터의 "
                                             "드라이버를 확인하십시오.")
                                  .arg(settings),
                              systemText);
    case SerialError::Lost:
        return withSystemText(QStringLiteral("연결이 끊겼습니다. 케이블과 어댑터를 확인하십시오."),
                              systemText);
    // Whole seconds by integer division: a deadline of 2500 ms would read as 2.
    case SerialError::Stalled:
        return QStringLiteral("수신기나 어댑터가 데이터를 받지 않습니다 (%1초 동안 한 바이트도 나가지 "
                              "않았습니다). 수신기의 전원과 케이블, 어댑터를 확인하십시오.")
            .arg(SerialComm::StallTimeoutMs / 1000);
    case SerialError::Aborted:
        return QStringLiteral("중단했습니다.");
    case SerialError::NotOpen:
        return QStringLiteral("포트가 열려 있지 않습니다.");
    case SerialError::Stuck:
        return withSystemText(QStringLiteral("앞서 이 포트를 열거나 닫을 때 드라이버가 끝내지 않은 요청이 "
                                             "남아, 포트가 아직 풀리지 않았습니다. 어댑터를 뽑았다가 다시 "
                                             "꽂거나 프로그램을 다시 시작하십시오."),
                              systemText);
    case SerialError::OpenTimeout:
        return withSystemText(QStringLiteral("드라이버가 10초 안에 포트를 열지 못했습니다. 블루투스 "
                                             "포트라면 상대 장치가 켜져 있는지 확인하고, USB 직렬 어댑터를 "
                                             "쓰십시오."),
                              systemText);
    case SerialError::Other:
        break;
    }
    return withSystemText(QStringLiteral("포트를 쓸 수 없습니다."), systemText);
}
QString serialErrorMessage(SerialError kind, bool opening, const QString &port, const QString &systemText,
                           const QString &settings)
{
    const QString reason = serialErrorReason(kind, systemText, settings);
    if (opening)
        return QStringLiteral("포트 %1을(를) 열 수 없습니다: %2").arg(port, reason);
    return QStringLiteral("포트 %1: %2").arg(port, reason);
}
