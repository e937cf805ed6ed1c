// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desk/endings.h"

#include "history/upgradehistory.h"

#include <QList>
#include <array>

namespace tqm::desk
{

namespace
{
namespace outcome = tqm::history::outcome;

// Built once on first use as a function-local static; one row per Ending in enum order. Only
// Success, Failure, LineLost and Interrupted carry a history outcome, so only these four can be
// recorded or looked up by outcome.
const std::array<EndingRow, 11> &table()
{
    static const std::array<EndingRow, 11> rows{{
        {Ending::None, QStringLiteral("none"), {}, Success, QStringLiteral("-"), QStringLiteral("-")},
        {Ending::Success, QStringLiteral("success"), outcome::success, Success, QStringLiteral("성공"),
         QStringLiteral("성공")},
        {Ending::Failure, QStringLiteral("failure"), outcome::failedVerdict, UpgradeFailed,
         QStringLiteral("업그레이드 실패"), QStringLiteral("실패")},
        {Ending::UnreadableMap,
         QStringLiteral("unreadable_map"),
         {},
         UsageOrMap,
         QStringLiteral("맵 파일을 읽을 수 없음"),
         QStringLiteral("맵 파일을 읽을 수 없음")},
        {Ending::MapRefused,
         QStringLiteral("map_refused"),
         {},
         MapRefused,
         QStringLiteral("맵 파일 문제"),
         QStringLiteral("맵 파일 문제")},
        {Ending::Checked,
         QStringLiteral("checked"),
         {},
         Success,
         QStringLiteral("검사함"),
         QStringLiteral("검사함")},
        {Ending::DryRun,
         QStringLiteral("dry_run"),
         {},
         Success,
         QStringLiteral("시험 실행"),
         QStringLiteral("시험 실행")},
        {Ending::PortNotOpened,
         QStringLiteral("port_not_opened"),
         {},
         PortNotOpened,
         QStringLiteral("포트를 열 수 없음"),
         QStringLiteral("포트를 열 수 없음")},
        {Ending::NotReady,
         QStringLiteral("not_ready"),
         {},
         NotReady,
         QStringLiteral("수신기 응답 없음"),
         QStringLiteral("응답 없음")},
        {Ending::LineLost, QStringLiteral("line_lost"), outcome::lineLost, LineLost,
         QStringLiteral("연결 끊김"), QStringLiteral("연결 끊김")},
        {Ending::Interrupted, QStringLiteral("interrupted"), outcome::interrupted, Interrupted,
         QStringLiteral("중단됨"), QStringLiteral("중단")},
    }};
    return rows;
}
} // namespace

const EndingRow &endingRow(Ending ending)
{
    // Linear search; an ending absent from the table falls back to the first row, the None row.
    for (const EndingRow &row : table()) {
        if (row.ending == ending)
            return row;
    }
    return table().front();
}

Ending endingOfOutcome(const QString &outcome)
{
    for (const EndingRow &row : table()) {
        // Rows without an outcome are skipped, so an empty query can never match them and ends as
        // None.
        if (!row.outcome.isEmpty() && row.outcome == outcome)
            return row.ending;
    }
    return Ending::None;
}

QString outcomeText(const QString &outcome)
{
    const Ending ending = endingOfOutcome(outcome);
    // An unknown or empty outcome comes back as given; a known one becomes its row's text.
    return ending == Ending::None ? outcome : endingRow(ending).text;
}

QList<Ending> recordedEndings()
{
    QList<Ending> out;
    // Picks exactly the rows that have an outcome, keeping the table's order.
    for (const EndingRow &row : table()) {
        if (!row.outcome.isEmpty())
            out.append(row.ending);
    }
    return out;
}

} // namespace tqm::desk
