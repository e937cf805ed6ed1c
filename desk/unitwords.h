// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "desk/portstatus.h"

#include <QString>

// How a unit ended in a desk's words: the one word read from across the room and the reason
// beside it. The station's tiles and the sender's lines read them from here.
namespace tqm::desk
{

// 성공, 실패, 연결 끊김, 데이터를 받지 않음 (a line that stopped taking bytes), 중단; for a port that
// ended before a receiver answered, what is wrong with it (포트 없음, 포트 사용 중, ...).
QString verdictWord(const UnitResult &result);

// Why, in a line or two of plain Korean: the characters heard against 77 or 78 and the end of
// what the receiver said, the frames sent before a line was lost or stalled, the port's problem.
QString verdictReason(const UnitResult &result);

// The last `chars` characters of what a receiver said (`escaped` as the history keeps it), read as
// the history page reads it but on one line: each line break a " | ", runs of blanks one blank,
// "…" in front when cut. (Escapes are no reading where a backslash shows as a won sign.)
QString heardTail(const QString &escaped, int chars = 48);

} // namespace tqm::desk
