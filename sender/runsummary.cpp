// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "runsummary.h"

namespace sender
{

// Maps each ending to its snake_case --json name; a value outside the listed enumerators yields an
// empty string.
QString verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::None:
        return QStringLiteral("none");
    case Verdict::Success:
        return QStringLiteral("success");
    case Verdict::Failure:
        return QStringLiteral("failure");
    case Verdict::UnreadableMap:
        return QStringLiteral("unreadable_map");
    case Verdict::MapRefused:
        return QStringLiteral("map_refused");
    case Verdict::Checked:
        return QStringLiteral("checked");
    case Verdict::DryRun:
        return QStringLiteral("dry_run");
    case Verdict::PortNotOpened:
        return QStringLiteral("port_not_opened");
    case Verdict::NotReady:
        return QStringLiteral("not_ready");
    case Verdict::LineLost:
        return QStringLiteral("line_lost");
    case Verdict::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}

QJsonObject RunSummary::toJson() const
{
    // Keys are snake_case; seconds is rounded to milliseconds, so 12.34567 becomes 12.346.
    QJsonObject o{
        {QStringLiteral("map"), map},
        {QStringLiteral("port"), port},
        {QStringLiteral("device"), device},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("frames"), frames},
        {QStringLiteral("frames_total"), framesTotal},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("bytes_total"), bytesTotal},
        {QStringLiteral("seconds"), qRound(seconds * 1000) / 1000.0},
        {QStringLiteral("chars_heard"), charsHeard},
        {QStringLiteral("line_errors"), lineErrors},
        {QStringLiteral("problems"), problems},
        {QStringLiteral("forced"), forced},
        {QStringLiteral("dry_run"), dryRun},
        {QStringLiteral("verdict"), verdictName(verdict)},
        {QStringLiteral("exit_code"), exitCode},
    };
    // A single run has unit 0, so its object carries no "unit" key at all.
    if (unit > 0)
        o.insert(QStringLiteral("unit"), unit);
    return o;
}

} // namespace sender
