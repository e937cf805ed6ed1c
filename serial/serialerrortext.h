// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "serial/serialcomm.h"

#include <QString>

// The Korean wording of the port's errors, in one place for the sender and the windows that leave
// the text open. A sentence never consists of the system's own text alone: where that adds
// something (a refused setting, a lost line, an unforeseen error) it follows the whole Korean
// sentence, in parentheses.

// The system's own words for a failure, to follow a Korean sentence: " (시스템: Broken pipe)", or
// nothing when there are none.
QString serialSystemNote(const QString &systemText);

// Why the port failed, without naming it: "다른 프로그램이 쓰고 있습니다. ...".
QString serialErrorReason(SerialError kind, const QString &systemText, const QString &settings);

// The whole sentence, naming the port once: "포트 COM3을(를) 열 수 없습니다: <reason>" for a
// failed opening, "포트 COM3: <reason>" otherwise.
QString serialErrorMessage(SerialError kind, bool opening, const QString &port, const QString &systemText,
                           const QString &settings);
