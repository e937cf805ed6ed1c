// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "history/upgradehistory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <sys/file.h>
#endif

namespace tqm::history
{

namespace
{

// An exclusive lock on the whole open file, shared with every other process that appends; the
// system drops it when its holder ends, even by a crash, so none is ever left behind.
class FileLock
{
  public:
    // Blocks until the lock is granted, since neither branch asks to fail at once: a second
    // process appending waits here for the first to finish its write.
    explicit FileLock(QFile &file)
    {
#ifdef Q_OS_WIN
        // The Windows call needs the system handle behind the C runtime descriptor Qt opened. An
        // invalid handle leaves the lock untaken.
        m_handle = HANDLE(_get_osfhandle(file.handle()));
        OVERLAPPED at{};
        // The zeroed OVERLAPPED puts the start at offset 0, and the two MAXDWORD halves give the
        // largest length, so the range covers the file however long it grows.
        m_locked = m_handle != INVALID_HANDLE_VALUE &&
                   LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &at);
#else
        m_fd = file.handle();
        int rc;
        // A signal arriving during the wait makes flock fail with EINTR; the loop waits again
        // rather than report a lock it could have had.
        do
            rc = ::flock(m_fd, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        m_locked = rc == 0;
#endif
    }
    ~FileLock()
    {
        // Only a lock this object took is released, over the same range it locked.
        if (!m_locked)
            return;
#ifdef Q_OS_WIN
        OVERLAPPED at{};
        UnlockFileEx(m_handle, 0, MAXDWORD, MAXDWORD, &at);
#else
        ::flock(m_fd, LOCK_UN);
#endif
    }
    // Not copyable, because a copy would release the same lock a second time.
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool locked() const
    {
        return m_locked;
    }

  private:
#ifdef Q_OS_WIN
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
    bool m_locked = false;
};

// Converting to its own current offset keeps the wall-clock time and fixes the zone in the text. A
// time taken at UTC+9 ends in "+09:00", milliseconds included.
QString isoTime(const QDateTime &t)
{
    // An invalid time, such as an unset end, is written as an empty string, which fromJson reads
    // back as an invalid time.
    if (!t.isValid())
        return {};
    // With the offset written out, so that records from machines in other zones still compare.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

// Every field is written, even when empty or zero, except unit and receiver_said, which appear
// only when set. fromJson reads a missing one as 0 or empty.
QJsonObject Record::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("started"), isoTime(started));
    o.insert(QStringLiteral("ended"), isoTime(ended));
    o.insert(QStringLiteral("program"), program);
    o.insert(QStringLiteral("version"), version);
    o.insert(QStringLiteral("host"), host);
    o.insert(QStringLiteral("map"), mapPath);
    o.insert(QStringLiteral("map_size"), double(mapSize));
    o.insert(QStringLiteral("map_sha256"), mapSha256);
    o.insert(QStringLiteral("lines"), lines);
    o.insert(QStringLiteral("frames_total"), double(framesTotal));
    o.insert(QStringLiteral("frames_sent"), double(framesSent));
    o.insert(QStringLiteral("port"), port);
    o.insert(QStringLiteral("device"), device);
    o.insert(QStringLiteral("chars_heard"), charsHeard);
    o.insert(QStringLiteral("outcome"), outcome);
    o.insert(QStringLiteral("exit_code"), exitCode);
    // Rounded to the millisecond: 12.34567 s becomes qRound(12345.67) = 12346, written as 12.346.
    o.insert(QStringLiteral("seconds"), qRound(seconds * 1000) / 1000.0);
    if (unit > 0)
        o.insert(QStringLiteral("unit"), unit);
    if (!receiverSaid.isEmpty())
        o.insert(QStringLiteral("receiver_said"), receiverSaid);
    return o;
}

std::optional<Record> Record::fromJson(const QJsonObject &o)
{
    const QDateTime started =
        QDateTime::fromString(o.value(QStringLiteral("started")).toString(), Qt::ISODate);
    const QString outcome = o.value(QStringLiteral("outcome")).toString();
    // Only started and outcome are required. An unparsable start time or an empty outcome rejects
    // the whole object, and readAll counts it as skipped.
    if (!started.isValid() || outcome.isEmpty())
        return std::nullopt;
    Record r;
    r.started = started;
    r.ended = QDateTime::fromString(o.value(QStringLiteral("ended")).toString(), Qt::ISODate);
    r.program = o.value(QStringLiteral("program")).toString();
    r.version = o.value(QStringLiteral("version")).toString();
    r.host = o.value(QStringLiteral("host")).toString();
    r.mapPath = o.value(QStringLiteral("map")).toString();
    // A missing size reads as -1, the same unknown a Record starts with, while the other numbers
    // default to 0.
    r.mapSize = qint64(o.value(QStringLiteral("map_size")).toDouble(-1));
    r.mapSha256 = o.value(QStringLiteral("map_sha256")).toString();
    r.lines = o.value(QStringLiteral("lines")).toInt();
    r.framesTotal = qint64(o.value(QStringLiteral("frames_total")).toDouble());
    r.framesSent = qint64(o.value(QStringLiteral("frames_sent")).toDouble());
    r.port = o.value(QStringLiteral("port")).toString();
    r.device = o.value(QStringLiteral("device")).toString();
    r.charsHeard = o.value(QStringLiteral("chars_heard")).toInt();
    r.outcome = outcome;
    r.exitCode = o.value(QStringLiteral("exit_code")).toInt();
    r.seconds = o.value(QStringLiteral("seconds")).toDouble();
    r.unit = o.value(QStringLiteral("unit")).toInt();
    r.receiverSaid = o.value(QStringLiteral("receiver_said")).toString();
    return r;
}

// Hashes by streaming the open file into QCryptographicHash. A file that cannot be opened or read
// to its end leaves both fields at their defaults, so no partial hash is returned.
MapFingerprint fingerprint(const QString &mapPath)
{
    MapFingerprint f;
    QFile file(mapPath);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return f;
    f.size = file.size();
    f.sha256 = QString::fromLatin1(hash.result().toHex());
    return f;
}

QString defaultPath()
{
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/AppData/Local");
#else
    // Only an absolute XDG_STATE_HOME counts; a relative one is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    // cleanPath collapses the doubled slash from a base that ends in one: "/s/" + "/tqm5150/..."
    // gives "/s/tqm5150/...".
    return QDir::toNativeSeparators(QDir::cleanPath(base + QStringLiteral("/tqm5150/history.jsonl")));
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

// Escapes byte by byte, so the text is ASCII whatever the receiver sent. Bytes are taken unsigned,
// so 0x80 and above become \x80 to \xff, in lowercase.
QString receivedText(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        QString piece;
        if (u == '\\')
            piece = QStringLiteral("\\\\");
        else if (u == '\r')
            piece = QStringLiteral("\\r");
        else if (u == '\n')
            piece = QStringLiteral("\\n");
        else if (u == '\t')
            piece = QStringLiteral("\\t");
        else if (u >= 0x20 && u < 0x7f)
            piece = QChar(u);
        else
            piece = QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        // The limit checks the whole piece, so an escape is dropped rather than cut, and the loop
        // stops there. With 254 characters kept, a 4-character \x07 would make 258, so the text
        // ends at 254 even if a printable byte follows.
        if (out.size() + piece.size() > kReceivedChars)
            break;
        out += piece;
    }
    return out;
}

// Walks the escapes receivedText writes; a lone backslash at the very end is kept as it is.
QString readableText(const QString &escaped)
{
    QString out;
    out.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= escaped.size()) {
            out += c;
            continue;
        }
        const QChar e = escaped.at(++i);
        if (e == QLatin1Char('r')) {
            out += QLatin1Char('\n');
            // CR LF is one line break.
            if (escaped.mid(i + 1, 2) == QLatin1String("\\n"))
                i += 2;
        } else if (e == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (e == QLatin1Char('t')) {
            out += QLatin1Char('\t');
        } else if (e == QLatin1Char('x') && i + 2 < escaped.size()) {
            // A hex escape needs both digits present, so \x1b becomes [1B]. With fewer than two
            // left, the final branch keeps just the x.
            out += QStringLiteral("[%1]").arg(escaped.mid(i + 1, 2).toUpper());
            i += 2;
        } else {
            out += e; // a doubled backslash
        }
    }
    // Trailing line breaks are removed, so a receiver's final CR LF adds no empty line.
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString append(const Record &record, const QString &path)
{
    // The file lock is between processes; threads of this one (ports of a desk) take turns here.
    static QMutex oneAtATime;
    const QMutexLocker locker(&oneAtATime);
    const QFileInfo info(path);
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // fails here.
    if (!QDir().mkpath(info.absolutePath()))
        return QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(info.absolutePath()));
    QFile file(path);
    // Unbuffered: the line goes to the file in one write, after whatever is there already.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    // The lock is declared after the file, so it is destroyed first and releases before the file
    // closes on every return path.
    const FileLock lock(file);
    if (!lock.locked())
        return QStringLiteral("cannot lock %1").arg(QDir::toNativeSeparators(path));
    // Compact JSON escapes line breaks inside strings, so the trailing newline is the only one in
    // the line and readAll can split on it.
    QByteArray line = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact) + '\n';
    // A record cut short by a crash has no line end: start on a line of our own.
    if (file.size() > 0) {
        // The file is opened for reading as well, so the last byte can be checked under the lock.
        // A torn record then stays one bad line that readAll skips, instead of swallowing this
        // one.
        char last = '\n';
        if (file.seek(file.size() - 1) && file.read(&last, 1) == 1 && last != '\n')
            line.prepend('\n');
        file.seek(file.size());
    }
    // A short write counts as failure; a partial line left behind is separated by the check above
    // on the next append.
    if (file.write(line) != line.size())
        return file.errorString();
    return {};
}

void Attempt::begin(Record start)
{
    m_record = std::move(start);
    // The map path is stored absolute in native form, so records of the same file compare whatever
    // folder the program ran from.
    m_record.mapPath = QDir::toNativeSeparators(QFileInfo(m_record.mapPath).absoluteFilePath());
    m_record.started = QDateTime::currentDateTime();
    if (m_record.host.isEmpty())
        m_record.host = hostName();
    if (m_record.version.isEmpty())
        m_record.version = QStringLiteral(TQM_VERSION);
    m_startedMs = QDateTime::currentMSecsSinceEpoch();
    m_active = true;
}

QString Attempt::end(const QString &outcome, int exitCode, qint64 framesSent, int charsHeard,
                     const QByteArray &received, const QString &path)
{
    if (!m_active)
        return {};
    // Cleared first, so a second end() returns empty without appending a duplicate record.
    m_active = false;
    m_record.ended = QDateTime::currentDateTime();
    m_record.seconds = (QDateTime::currentMSecsSinceEpoch() - m_startedMs) / 1000.0;
    m_record.outcome = outcome;
    m_record.exitCode = exitCode;
    m_record.framesSent = framesSent;
    m_record.charsHeard = charsHeard;
    // The raw bytes are escaped and capped at kReceivedChars here, before the record is written.
    m_record.receiverSaid = receivedText(received);
    return append(m_record, path);
}

// A missing or unreadable file gives an empty list and zero skipped.
QList<Record> readAll(const QString &path, int *skipped)
{
    QList<Record> out;
    int bad = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            // trimmed() drops the CR of a CR LF ending and any surrounding spaces. Blank lines are
            // neither records nor skipped.
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            // Valid JSON that is not an object, or an object fromJson rejects, counts as skipped
            // like malformed text.
            std::optional<Record> r = doc.isObject() ? Record::fromJson(doc.object()) : std::nullopt;
            if (r)
                out.append(*r);
            else
                ++bad;
        }
    }
    if (skipped)
        *skipped = bad;
    return out;
}

namespace
{

// A false isText marks numbers and times, which skip the formula guard, so a map_size of -1 stays
// -1 instead of becoming '-1.
QByteArray csvField(const QString &text, bool isText)
{
    QString t = text;
    // A text starting like a formula would be run by a spreadsheet: keep it text.
    if (isText && !t.isEmpty() && QStringLiteral("=+-@\t\r").contains(t.front()))
        t.prepend(QLatin1Char('\''));
    // The apostrophe is in the quoting test, so a guarded field is also quoted: =SUM(A1) is
    // written as "'=SUM(A1)", quotes included.
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\''))) {
        t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t.toUtf8();
}

} // namespace

QByteArray csvTable(const QStringList &header, const QList<QList<CsvCell>> &rows)
{
    QByteArray out("\xEF\xBB\xBF");
    QList<QByteArray> fields;
    for (const QString &h : header)
        fields.append(csvField(h, true));
    out += fields.join(',') + "\r\n";
    // Rows are written as given; a row shorter or longer than the header is neither padded nor
    // cut.
    for (const QList<CsvCell> &row : rows) {
        fields.clear();
        for (const CsvCell &cell : row)
            fields.append(csvField(cell.text, cell.isText));
        out += fields.join(',') + "\r\n";
    }
    return out;
}

// One row per record, in the given order; receiver_said is not among the columns.
QByteArray toCsv(const QList<Record> &records)
{
    const QStringList header =
        QStringLiteral("started,ended,program,version,host,map,map_size,map_sha256,lines,frames_total,"
                       "frames_sent,port,device,chars_heard,outcome,exit_code,seconds,unit")
            .split(QLatin1Char(','));
    QList<QList<CsvCell>> rows;
    for (const Record &r : records) {
        const auto number = [](qint64 n) { return CsvCell{QString::number(n), false}; };
        // Cells follow the header's order. Times, numbers, seconds (three decimals) and unit
        // (empty when 0) are non-text cells, while a brace holding only a string is a text cell
        // through CsvCell's default.
        rows.append({
            {isoTime(r.started), false},
            {isoTime(r.ended), false},
            {r.program},
            {r.version},
            {r.host},
            {r.mapPath},
            number(r.mapSize),
            {r.mapSha256},
            number(r.lines),
            number(r.framesTotal),
            number(r.framesSent),
            {r.port},
            {r.device},
            number(r.charsHeard),
            {r.outcome},
            number(r.exitCode),
            {QString::number(r.seconds, 'f', 3), false},
            {r.unit > 0 ? QString::number(r.unit) : QString(), false},
        });
    }
    return csvTable(header, rows);
}

} // namespace tqm::history
