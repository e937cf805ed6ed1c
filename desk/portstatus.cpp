// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/portstatus.h"

#include <array>

namespace tqm::desk
{

namespace
{
// Every stage in the words of a terminal's table, of a tile, and what the desk does meanwhile.
struct StageRow {
    Stage stage;
    QString text;        // a few words
    QString words;       // a tile's; %1: the seconds to the first frame
    QString advice;      // for the first receiver, or while a unit goes on
    QString adviceAfter; // once a receiver was upgraded on the port
};

const std::array<StageRow, 8> &table()
{
    static const std::array<StageRow, 8> rows{{
        {Stage::Opening, QStringLiteral("여는 중"), QStringLiteral("포트를 여는 중"), {}, {}},
        {Stage::Waiting, QStringLiteral("수신기 대기"), QStringLiteral("수신기를 기다리는 중"),
         QStringLiteral("수신기의 DOWN LOAD 스위치를 ON으로 하고 전원을 켜십시오"),
         QStringLiteral("다음 수신기를 연결하고 전원을 켜십시오")},
        {Stage::StartDelay,
         QStringLiteral("시작 대기"),
         QStringLiteral("수신기가 응답함: %1초 후 시작"),
         QStringLiteral("끝날 때까지 수신기와 케이블을 건드리지 마십시오"),
         {}},
        {Stage::Sending,
         QStringLiteral("전송 중"),
         QStringLiteral("전송 중"),
         QStringLiteral("끝날 때까지 수신기와 케이블을 건드리지 마십시오"),
         {}},
        {Stage::Verdict,
         QStringLiteral("판정 대기"),
         QStringLiteral("수신기의 응답을 기다리는 중"),
         QStringLiteral("끝날 때까지 수신기와 케이블을 건드리지 마십시오"),
         {}},
        // Between receivers the next one is connected, but switched on only once the port waits.
        {Stage::Quiet,
         QStringLiteral("조용해지기 대기"),
         QStringLiteral("다음 수신기 준비"),
         QStringLiteral("다음 수신기를 연결하십시오 (전원은 아직 켜지 마십시오)"),
         {}},
        {Stage::Talking,
         QStringLiteral("수신기를 분리하십시오"),
         QStringLiteral("끝난 수신기가 아직 말하는 중"),
         QStringLiteral("끝난 수신기의 연결을 끊으십시오"),
         {}},
        {Stage::Done, QStringLiteral("끝"), QStringLiteral("끝"), {}, {}},
    }};
    return rows;
}

const StageRow &row(Stage stage)
{
    for (const StageRow &r : table()) {
        if (r.stage == stage)
            return r;
    }
    return table().back();
}
} // namespace

QString stageText(Stage stage)
{
    return row(stage).text;
}

QString stageWords(const PortStatus &status)
{
    const StageRow &r = row(status.stage);
    return status.stage == Stage::StartDelay ? r.words.arg(status.countdown) : r.words;
}

QString stageAdvice(Stage stage, bool afterUnit)
{
    const StageRow &r = row(stage);
    return afterUnit && !r.adviceAfter.isEmpty() ? r.adviceAfter : r.advice;
}

} // namespace tqm::desk
