// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Several processes append records to one upgrade history at once, as several senders and a
// console on one desk do; afterwards every line must be one whole record and every process's
// records must all be there, in its own order.
//
//   bench_history [PROCESSES [RECORDS]]      (default 8 processes, 1000 records each)

#include "history/upgradehistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

// The child's work: `count` records under one port tag with units 1 to count, stopping at the
// first error with exit code 1.
int appendMany(const QString &path, const QString &tag, int count)
{
    tqm::history::Record r;
    r.started = QDateTime::currentDateTime();
    r.ended = r.started;
    r.program = QStringLiteral("bench_history");
    r.mapPath = QStringLiteral("/srv/maps/서울.map");
    r.mapSize = 1234567;
    r.mapSha256 = QString(64, QLatin1Char('0'));
    r.port = tag;
    r.outcome = tqm::history::outcome::success;
    for (int i = 0; i < count; ++i) {
        // Units count up from 1, so the reader can check each process's own order.
        r.unit = i + 1;
        const QString error = tqm::history::append(r, path);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(tag), qPrintable(error));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program starts itself as each child, told apart by these exact four arguments.
    if (argc == 5 && QByteArray(argv[1]) == "--append")
        return appendMany(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));

    // A non-number gives atoi's 0.
    const int processes = argc > 1 ? atoi(argv[1]) : 8;
    const int each = argc > 2 ? atoi(argv[2]) : 1000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));

    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> children;
    for (int p = 0; p < processes; ++p) {
        children.push_back(std::make_unique<QProcess>());
        // The children's error messages reach this program's standard error.
        children.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Every child is started before any is waited for, so all append to the same file at once;
        // tags are P0, P1 and so on.
        children.back()->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--append"), path, QStringLiteral("P%1").arg(p), QString::number(each)});
    }
    bool ok = true;
    for (auto &child : children)
        ok = child->waitForFinished(-1) && child->exitCode() == 0 && ok;
    const double seconds = clock.elapsed() / 1000.0;

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    // A file ending in a newline leaves one empty element after the split, hence size minus one as
    // the line count below.
    const QList<QByteArray> lines = f.readAll().split('\n');
    int valid = 0, inOrder = 0;
    QHash<QString, int> last;
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const auto r = doc.isObject() ? tqm::history::Record::fromJson(doc.object()) : std::nullopt;
        // A line that is not a JSON object or does not make a record is not counted as valid.
        if (!r)
            continue;
        ++valid;
        // An unseen port gives 0, so its first record must be unit 1; after P3's unit 41 only 42
        // counts as in order.
        if (r->unit == last.value(r->port) + 1)
            ++inOrder;
        last[r->port] = r->unit;
    }
    const int expected = processes * each;
    std::printf("%d processes x %d records: %lld lines, %d valid JSON records, %d in each process's order, "
                "%.2f s (%.0f records/s)\n",
                processes, each, (long long)(lines.size() - 1), valid, inOrder, seconds, expected / seconds);
    // Passes only when every record is whole, each follows its process's previous one and no extra
    // line exists: a torn or merged line fails the valid or line count.
    ok = ok && valid == expected && inOrder == expected && lines.size() - 1 == expected;
    std::printf("%s\n", ok ? "every record whole and present" : "RECORDS LOST OR MIXED");
    return ok ? 0 : 1;
}
