// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "history/upgradehistory.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using tqm::history::Record;
// Needed so Record can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(tqm::history::Record)

namespace
{

// A fully filled record. It has a +09:00 offset with milliseconds, a map path with non-ASCII
// characters and a space, and a 64-character hash, so encoding and time zones are exercised on
// every write.
Record sample()
{
    Record r;
    r.started = QDateTime(QDate(2026, 12, 13), QTime(9, 15, 2, 250), QTimeZone(9 * 3600));
    // ended is 1643 s after started; seconds is a separate field holding 1643.5.
    r.ended = r.started.addSecs(1643);
    r.program = QStringLiteral("tqm5150-send");
    r.version = QStringLiteral("1.2");
    r.host = QStringLiteral("desk-3");
    r.mapPath = QStringLiteral("/srv/maps/서울 2026.map");
    r.mapSize = 1234567;
    r.mapSha256 = QString(64, QLatin1Char('a'));
    r.lines = 32767;
    r.framesTotal = 524128;
    r.framesSent = 524128;
    r.port = QStringLiteral("COM2");
    r.device = QStringLiteral("/dev/ttyUSB1");
    r.charsHeard = 77;
    r.outcome = tqm::history::outcome::success;
    r.exitCode = 0;
    r.seconds = 1643.5;
    return r;
}

// Appends `count` records tagged with `tag` in their port, as a separate process would.
int appendMany(const QString &path, const QString &tag, int count)
{
    // Each record gets the tag as its port and units 1 to count, so a reader can check every
    // process's records are complete and in order. Returns 1, used as the process exit code, at
    // the first append that reports an error.
    Record r = sample();
    for (int i = 0; i < count; ++i) {
        r.port = tag;
        r.unit = i + 1;
        // append returns an empty string on success and an error text otherwise.
        if (!tqm::history::append(r, path).isEmpty())
            return 1;
    }
    return 0;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT
  private slots:
    void recordRoundTrips_data();
    void recordRoundTrips();
    void csvOpensInASpreadsheet();
    void receiverWordsReadAsLines_data();
    void receiverWordsReadAsLines();
    void processesAppendWholeLines();
    void aTornLastRecordSpoilsNoOther();
    void unwritableHistoryIsReported();
    void defaultPathFollowsTheStateFolder();
};

void TestHistory::recordRoundTrips_data()
{
    QTest::addColumn<Record>("record");
    // Each row gives a piece of JSON text that the written line must contain exactly.
    QTest::addColumn<QString>("line"); // fields of the written line that must read so
    Record plain = sample();
    // The offset must be written as +09:00 with milliseconds, not converted to UTC.
    QTest::newRow("success, offset written out") << plain << R"("started":"2026-12-13T09:15:02.250+09:00")";
    Record unit = sample();
    unit.unit = 3;
    unit.outcome = tqm::history::outcome::failedVerdict;
    unit.exitCode = 1;
    unit.charsHeard = 12;
    QTest::newRow("third unit, failed verdict") << unit << R"("outcome":"failed_verdict")";
    Record lost = sample();
    lost.started = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    lost.ended = lost.started.addSecs(10);
    lost.outcome = tqm::history::outcome::lineLost;
    lost.exitCode = 6;
    lost.framesSent = 1957;
    // A size of -1 and an empty hash must also survive the round trip.
    lost.mapSize = -1;
    lost.mapSha256.clear();
    QTest::newRow("line lost, map unreadable afterwards, UTC") << lost << R"("frames_sent":1957)";
}

void TestHistory::recordRoundTrips()
{
    QFETCH(Record, record);
    QFETCH(QString, line);
    QTemporaryDir dir;
    // Subfolder "h" does not exist in the fresh temporary folder, so append must create it.
    const QString path = dir.filePath(QStringLiteral("h/history.jsonl"));
    QCOMPARE(tqm::history::append(record, path), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    QVERIFY(written.endsWith('\n'));
    // Exactly one line break, at the end: one JSON object per line.
    QCOMPARE(written.count('\n'), 1);
    QVERIFY2(QString::fromUtf8(written).contains(line), written.constData());
    QVERIFY(written.contains(R"("map":"/srv/maps/서울 2026.map")"));
    // The "unit" key is written only when unit is positive.
    QCOMPARE(written.contains(R"("unit")"), record.unit > 0);

    // Starting at -1 shows that readAll really set the count.
    int skipped = -1;
    const QList<Record> back = tqm::history::readAll(path, &skipped);
    QCOMPARE(skipped, 0);
    QCOMPARE(back.size(), 1);
    const Record &r = back.first();
    QCOMPARE(r.started, record.started);
    // QDateTime equality compares only the instant, so the offset is checked separately.
    QCOMPARE(r.started.offsetFromUtc(), record.started.offsetFromUtc());
    QCOMPARE(r.ended, record.ended);
    QCOMPARE(r.mapPath, record.mapPath);
    QCOMPARE(r.mapSize, record.mapSize);
    QCOMPARE(r.mapSha256, record.mapSha256);
    QCOMPARE(r.framesSent, record.framesSent);
    QCOMPARE(r.outcome, record.outcome);
    QCOMPARE(r.exitCode, record.exitCode);
    QCOMPARE(r.seconds, record.seconds);
    QCOMPARE(r.unit, record.unit);
}

void TestHistory::csvOpensInASpreadsheet()
{
    Record a = sample();
    Record b = sample();
    b.mapPath = QStringLiteral("C:\\지도\\a,\"b\".map");
    b.port = QStringLiteral("=HYPERLINK(\"x\")");
    b.unit = 2;
    const QByteArray csv = tqm::history::toCsv({a, b});
    // The three marker bytes ahead of the header are dropped with mid(3) before the rows are
    // split.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"
                           "started,ended,program,"));
    // Rows end in CR LF. Splitting on LF leaves CR at the end of each row and one empty element
    // after the last.
    const QList<QByteArray> rows = csv.mid(3).split('\n');
    QCOMPARE(rows.size(), 4); // header, two records, nothing after the last CR LF
    QVERIFY(rows.last().isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(rows[i].endsWith('\r'));
    // A field with a space and non-ASCII characters but no comma or quote is left unquoted.
    QVERIFY(rows[1].contains(",/srv/maps/서울 2026.map,"));
    // Seconds are written with three decimals (1643.5 becomes 1643.500). The last column, unit, is
    // empty for record a, hence the trailing comma before CR; record b's unit 2 is at the end of
    // the next row.
    QVERIFY(rows[1].contains(",success,0,1643.500,\r"));
    // Quotes doubled inside a quoted field; a formula kept as text.
    QVERIFY(rows[2].contains(",\"C:\\지도\\a,\"\"b\"\".map\","));
    // The formula is prefixed with an apostrophe, then quoted with its inner quotes doubled.
    QVERIFY(rows[2].contains(",\"'=HYPERLINK\x28\"\"x\"\"\x29\","));
    QVERIFY(rows[2].endsWith(",2\r"));
    // Record b has commas inside quoted fields, so only record a gives a plain comma count to
    // match the header's column count.
    QCOMPARE(rows[0].count(','), rows[1].count(','));
}

void TestHistory::receiverWordsReadAsLines_data()
{
    QTest::addColumn<QByteArray>("heard");
    QTest::addColumn<QString>("readable");
    QTest::newRow("CR LF lines, none at the end")
        << QByteArray("TQM5150 BOOT V2.10\r\nACK\r\nDONE\r\n") << "TQM5150 BOOT V2.10\nACK\nDONE";
    QTest::newRow("LF alone and CR alone are line breaks too") << QByteArray("a\nb\rc") << "a\nb\nc";
    QTest::newRow("a backslash, a tab, other bytes in brackets")
        << QByteArray("C:\\map\t\x1b[0m\xff") << "C:\\map\t[1B][0m[FF]";
    QTest::newRow("text that looks like an escape stays text") << QByteArray("\\r\\n") << "\\r\\n";
}

void TestHistory::receiverWordsReadAsLines()
{
    // What the history keeps (escaped) read back for people: never an escape on screen.
    QFETCH(QByteArray, heard);
    QFETCH(QString, readable);
    // CR LF, lone LF and lone CR each become one line break, and a trailing break is dropped. The
    // literal backslash-r-backslash-n row shows the escaping must keep a real backslash apart from
    // an escape.
    QCOMPARE(tqm::history::readableText(tqm::history::receivedText(heard)), readable);
}

void TestHistory::processesAppendWholeLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    // 4 processes × 200 records = 800 lines, so splitting on LF gives 801 parts, the last one
    // empty.
    constexpr int kProcesses = 4, kEach = 200;
    QList<QProcess *> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child re-runs this executable with --append, which main() routes to appendMany.
        auto *child = new QProcess(this);
        child->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--append"), path, QStringLiteral("P%1").arg(p), QString::number(kEach)});
        children << child;
    }
    for (QProcess *child : children) {
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), kProcesses * kEach + 1);
    QHash<QString, int> lastUnit;
    for (int i = 0; i < kProcesses * kEach; ++i) {
        // Bytes from two writers mixed within one line would fail to parse here.
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i]);
        QVERIFY2(doc.isObject(), lines[i].constData());
        const std::optional<Record> r = Record::fromJson(doc.object());
        QVERIFY(r);
        // Each process's records in its own order, none lost.
        QCOMPARE(r->unit, lastUnit.value(r->port) + 1);
        lastUnit[r->port] = r->unit;
    }
    // Every process must reach its last unit, 200.
    for (int p = 0; p < kProcesses; ++p)
        QCOMPARE(lastUnit.value(QStringLiteral("P%1").arg(p)), kEach);
}

void TestHistory::aTornLastRecordSpoilsNoOther()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.jsonl"));
    QCOMPARE(tqm::history::append(sample(), path), QString());
    {
        // A process that died in the middle of its write.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write(R"({"started":"2026-12-13T10:00:00+09:00","outc)");
    }
    // For two records to read back, this append must not be merged with the fragment into one
    // line. Only the fragment counts as skipped.
    QCOMPARE(tqm::history::append(sample(), path), QString());
    int skipped = -1;
    QCOMPARE(tqm::history::readAll(path, &skipped).size(), 2);
    QCOMPARE(skipped, 1);
}

void TestHistory::unwritableHistoryIsReported()
{
    QTemporaryDir dir;
    // The history's folder would have to be made where a plain file stands.
    const QString blocker = dir.filePath(QStringLiteral("tqm5150"));
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A plain file stands where the folder must be created, so append must return an error text
    // rather than an empty string.
    QVERIFY(!tqm::history::append(sample(), blocker + QStringLiteral("/history.jsonl")).isEmpty());
    int skipped = -1;
    // A missing file is not an error: the list is empty and nothing is skipped.
    QVERIFY(tqm::history::readAll(dir.filePath(QStringLiteral("missing.jsonl")), &skipped).isEmpty());
    QCOMPARE(skipped, 0);
}

void TestHistory::defaultPathFollowsTheStateFolder()
{
#ifdef Q_OS_WIN
    QSKIP("the state folder is %LOCALAPPDATA% on Windows");
#else
    // qgetenv returns a null array when the variable is unset, which isNull() below tells apart
    // from an empty value.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/var/tmp/state");
    QCOMPARE(tqm::history::defaultPath(), QStringLiteral("/var/tmp/state/tqm5150/history.jsonl"));
    // A relative XDG_STATE_HOME is ignored as the XDG base directory rules require, falling back
    // to ~/.local/state.
    qputenv("XDG_STATE_HOME", "relative/state");
    QCOMPARE(tqm::history::defaultPath(),
             QDir::homePath() + QStringLiteral("/.local/state/tqm5150/history.jsonl"));
    qunsetenv("XDG_STATE_HOME");
    QCOMPARE(tqm::history::defaultPath(),
             QDir::homePath() + QStringLiteral("/.local/state/tqm5150/history.jsonl"));
    // The variable was unset just above, so it stays unset if it was unset at the start.
    if (!saved.isNull())
        qputenv("XDG_STATE_HOME", saved);
#endif
}

// Also the entry point of the child processes. With exactly "--append path tag count", it appends
// and exits with appendMany's result; otherwise it runs the tests.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Re-run as one of the appending processes.
    if (argc == 5 && QByteArray(argv[1]) == "--append")
        return appendMany(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    TestHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_history.moc"
