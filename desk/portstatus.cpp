// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/portstatus.h"

namespace tqm::desk
{

QString stageText(Stage stage)
{
    switch (stage) {
    case Stage::Opening:
        return QStringLiteral("여는 중");
    case Stage::Waiting:
        return QStringLiteral("수신기 대기");
    case Stage::StartDelay:
        return QStringLiteral("시작 대기");
    case Stage::Sending:
        return QStringLiteral("전송 중");
    case Stage::Verdict:
        return QStringLiteral("판정 대기");
    case Stage::Quiet:
        return QStringLiteral("조용해지기 대기");
    case Stage::Talking:
        return QStringLiteral("수신기를 분리하십시오");
    case Stage::Done:
        return QStringLiteral("끝");
    }
    return {};
}

} // namespace tqm::desk
