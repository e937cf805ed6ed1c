// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/historytable.h"

#include "desk/endings.h"
#include "desk/progress.h"
#include "sender/exitcodes.h"
#include "sender/terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace sender
{

namespace
{
// The table shows this many of the latest records; --csv has them all.
constexpr int kTableRows = 30;

// Pads by display width, so wide Hangul cells line up. At least one space always follows: "COM1"
// in a 14 column gets 10 spaces, and a 25-wide map name in a 20 column gets 1, pushing the rest of
// that row right.
QString cell(const QString &text, int width)
{
    return text + QString(std::max(1, width - Terminal::displayWidth(text)), QLatin1Char(' '));
}

} // namespace

QList<tqm::history::Record> filterHistory(const QList<tqm::history::Record> &records, const SenderOptions &o)
{
    // The path and hash of --map are worked out once here, not once for each record.
    QString mapPath, mapSha;
    if (!o.historyMap.isEmpty()) {
        mapPath = QDir::fromNativeSeparators(QFileInfo(o.historyMap).absoluteFilePath());
        mapSha = tqm::history::fingerprint(o.historyMap).sha256;
    }
    QList<tqm::history::Record> out;
    for (const tqm::history::Record &r : records) {
        // Compares the local calendar date of the start, so a record that starts on the --since
        // day is kept.
        if (o.since.isValid() && r.started.toLocalTime().date() < o.since)
            continue;
        // A record is kept when its path matches with separators made alike, or when its stored
        // hash equals the map's. An empty hash leaves the path as the only match.
        if (!mapPath.isEmpty() && QDir::fromNativeSeparators(r.mapPath) != mapPath &&
            (mapSha.isEmpty() || r.mapSha256 != mapSha))
            continue;
        out.append(r);
    }
    return out;
}

QStringList historyTable(const QList<tqm::history::Record> &records)
{
    // The heading uses the same column widths as the rows.
    QStringList lines{cell(QStringLiteral("시작"), 17) + cell(QStringLiteral("프로그램"), 16) +
                      cell(QStringLiteral("포트"), 14) + cell(QStringLiteral("대"), 4) +
                      cell(QStringLiteral("맵"), 20) + cell(QStringLiteral("프레임"), 12) +
                      cell(QStringLiteral("응답"), 6) + cell(QStringLiteral("시간"), 8) +
                      QStringLiteral("결과")};
    for (const tqm::history::Record &r : records) {
        // A unit of zero or less shows as "-", and frames show as sent/total, e.g. "120/480".
        lines.append(cell(r.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), 17) +
                     cell(r.program, 16) + cell(r.port, 14) +
                     cell(r.unit > 0 ? QString::number(r.unit) : QStringLiteral("-"), 4) +
                     cell(QFileInfo(r.mapPath).fileName(), 20) +
                     cell(QStringLiteral("%1/%2").arg(r.framesSent).arg(r.framesTotal), 12) +
                     cell(QString::number(r.charsHeard), 6) + cell(tqm::desk::durationText(r.seconds), 8) +
                     tqm::desk::outcomeText(r.outcome));
    }
    return lines;
}

int showHistory(const SenderOptions &o, Terminal &terminal)
{
    const QString path = tqm::history::defaultPath();
    int skipped = 0;
    // Lines readAll could not parse are only counted; the warning goes through say, apart from the
    // result output.
    const QList<tqm::history::Record> records = filterHistory(tqm::history::readAll(path, &skipped), o);
    if (skipped > 0)
        terminal.say(
            QStringLiteral("기록 파일에서 읽을 수 없는 줄 %1개를 건너뛰었습니다: %2").arg(skipped).arg(path));
    // CSV and JSON ignore the row limit and take every filtered record. When both options are set,
    // CSV wins.
    if (o.csv) {
        terminal.resultRaw(tqm::history::toCsv(records));
        return Success;
    }
    if (o.json) {
        QJsonArray array;
        for (const tqm::history::Record &r : records)
            array.append(r.toJson());
        terminal.resultRaw(QJsonDocument(array).toJson(QJsonDocument::Indented));
        return Success;
    }
    // The no-records message appears only in table mode; CSV and JSON print an empty result.
    if (records.isEmpty()) {
        terminal.say(QStringLiteral("업그레이드 기록이 없습니다 (%1).").arg(path));
        return Success;
    }
    // Keeps the newest kTableRows: with 45 records mid(15) gives records 15..44, and with 10
    // records mid(0) keeps all.
    const QList<tqm::history::Record> latest =
        records.mid(std::max<qsizetype>(0, records.size() - kTableRows));
    for (const QString &line : historyTable(latest))
        terminal.result(line);
    // The note appears only when rows were cut.
    if (latest.size() < records.size())
        terminal.say(QStringLiteral("기록 %1건 중 최근 %2건입니다. 모두 보려면 --csv를 쓰십시오.")
                         .arg(records.size())
                         .arg(latest.size()));
    return Success;
}

} // namespace sender
