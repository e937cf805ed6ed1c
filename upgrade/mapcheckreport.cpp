// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "upgrade/mapcheckreport.h"

using tqm::MapProblemKind;

// Gives each problem kind its Korean phrase; both the summary lines and the per-problem lines use
// these phrases, so a change here shows in both.
QString mapProblemText(MapProblemKind kind)
{
    switch (kind) {
    case MapProblemKind::NoRecordMark:
        return QStringLiteral("':'로 시작하지 않는 줄");
    case MapProblemKind::LoneLineFeed:
        return QStringLiteral("CR 없이 LF로 나뉜 줄(한 줄로 전송됨)");
    case MapProblemKind::NotHex:
        return QStringLiteral("16진수가 아닌 문자가 있는 줄");
    case MapProblemKind::CountMismatch:
        return QStringLiteral("바이트 수와 길이가 맞지 않는 레코드");
    case MapProblemKind::BadChecksum:
        return QStringLiteral("체크섬이 틀린 레코드");
    case MapProblemKind::LinearAddress:
        return QStringLiteral("04 레코드(수신기가 무시하는 선형 주소)");
    case MapProblemKind::UnalignedSegment:
        return QStringLiteral("1000의 배수가 아닌 02 세그먼트(첫 자리만 쓰임)");
    case MapProblemKind::AfterEndOfFile:
        return QStringLiteral("끝 레코드(01) 뒤의 줄");
    case MapProblemKind::Overlap:
        return QStringLiteral("앞의 데이터와 주소가 겹치는 데이터");
    case MapProblemKind::NoEndOfFile:
        return QStringLiteral("끝 레코드(01) 없음");
    }
    // Reached only for a value outside the listed kinds, which then reads as an empty phrase.
    return {};
}

QStringList mapProblemSummaryLines(const std::vector<tqm::MapProblem> &problems)
{
    QStringList out;
    // The kinds, their order, counts and first line numbers all come from summarizeMapProblems;
    // this loop only words each entry.
    for (const tqm::MapProblemSummary &s : tqm::summarizeMapProblems(problems)) {
        if (s.kind == MapProblemKind::NoEndOfFile && s.firstLine == 0)
            out << QStringLiteral("파일 확인: 빈 파일입니다 (보낼 레코드가 없습니다)");
        else if (s.kind == MapProblemKind::NoEndOfFile)
            out << QStringLiteral("파일 확인: 끝 레코드(01)가 없습니다");
        else
            out << QStringLiteral("파일 확인: %1 %2곳 (처음 %3번째 줄)")
                       .arg(mapProblemText(s.kind))
                       .arg(s.count)
                       .arg(s.firstLine);
    }
    return out;
}

QString mapProblemLine(const tqm::MapProblem &problem)
{
    if (problem.line == 0)
        return QStringLiteral("빈 파일: 보낼 레코드가 없습니다");
    return QStringLiteral("%1번째 줄: %2").arg(problem.line).arg(mapProblemText(problem.kind));
}

QString noFramesText()
{
    return QStringLiteral("맵 파일에 보낼 프레임이 없습니다 (프레임 0개). 수신기에 보내지 않습니다.");
}
