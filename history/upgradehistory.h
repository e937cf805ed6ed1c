// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The record of every upgrade attempt, one JSON object a line in a file shared by every program
// and process on the machine (history.jsonl). An attempt starts when the start byte goes out.
namespace tqm::history
{

// How an attempt ended; spelled in snake_case in the file.
namespace outcome
{
inline const QString success = QStringLiteral("success");
inline const QString failedVerdict = QStringLiteral("failed_verdict");
inline const QString lineLost = QStringLiteral("line_lost");
inline const QString interrupted = QStringLiteral("interrupted");
} // namespace outcome

struct Record {
    QDateTime started; // when the start byte went out
    QDateTime ended;
    QString program; // "tqm5150-upgrade", "tqm5150-send"
    QString version;
    QString host;
    QString mapPath; // absolute
    qint64 mapSize = -1;
    QString mapSha256; // hex, of the file's bytes; empty when it could not be read
    int lines = 0;
    qint64 framesTotal = 0;
    qint64 framesSent = 0; // whole frames
    QString port;          // as the user named it: "COM1", "/dev/ttyUSB0"
    QString device;        // what it meant
    int charsHeard = 0;    // what the verdict was judged on
    QString outcome;       // one of outcome::*
    int exitCode = 0;      // the sender's exit code for this outcome
    double seconds = 0;    // from the start byte to the end
    int unit = 0;          // 1, 2, ... for one receiver after another on a port; 0 otherwise
    QString receiverSaid;  // what the receiver said, escaped (receivedText), so a desk sees why

    QJsonObject toJson() const;
    // Nothing for an object that lacks the fields every record has.
    static std::optional<Record> fromJson(const QJsonObject &object);
};

// The size and SHA-256 of a map file's bytes (size -1 and no hash when it cannot be read).
struct MapFingerprint {
    qint64 size = -1;
    QString sha256;
};
MapFingerprint fingerprint(const QString &mapPath);

// $XDG_STATE_HOME/tqm5150/history.jsonl (default ~/.local/state/...); on Windows
// %LOCALAPPDATA%\tqm5150\history.jsonl.
QString defaultPath();

// This machine's name, for the record.
QString hostName();

// What a receiver said, as a record keeps it: printable ASCII as it is, a backslash doubled, CR,
// LF and tab as \r, \n, \t, any other byte as \xHH; at most kReceivedChars characters (an escape
// is never cut in two).
constexpr int kReceivedChars = 256;
QString receivedText(const QByteArray &bytes);
// receivedText() for people: each line ending (CR LF, LF or CR) a line break, a tab a tab, a
// backslash itself, any other byte its hexadecimal value in brackets ("[1B]"); no line break at
// the end. (A Korean Windows shows a backslash as a won sign: escapes are no reading there.)
QString readableText(const QString &escaped);

// Appends one record as one line, under a lock shared by every process and every thread of this
// one, with one write; makes the folder if needed. Empty on success, otherwise why it failed (the caller
// warns; an upgrade never fails for it).
QString append(const Record &record, const QString &path = defaultPath());

// Every readable record, oldest first; lines that are no record are counted in `skipped`.
QList<Record> readAll(const QString &path = defaultPath(), int *skipped = nullptr);

// One attempt from the moment the start byte went out to its outcome; its record is appended when
// it ends. The console, the sender and the station all record through it. begin() takes what is
// known at the start (program, version, map with its size and hash of the bytes read, lines,
// frames, port, device, unit) and fills in the time, the host and a missing version.
class Attempt
{
  public:
    void begin(Record start);
    bool active() const { return m_active; }
    // Ends the attempt and appends its record: empty, or why it could not be written.
    QString end(const QString &outcome, int exitCode, qint64 framesSent, int charsHeard,
                const QByteArray &received = {}, const QString &path = defaultPath());
    // The record as it stands (complete after end()).
    const Record &record() const { return m_record; }

  private:
    Record m_record;
    qint64 m_startedMs = 0;
    bool m_active = false;
};

// Every record as CSV with a header row: UTF-8 with a byte-order mark and CR LF line ends, so
// that spreadsheet programs open it with Hangul intact. Machine-readable: English column names and
// outcomes, times in ISO 8601 with their offset, for scripts.
QByteArray toCsv(const QList<Record> &records);

// One cell of a CSV table: a text (kept a text where a spreadsheet would take it for a formula)
// or a number or time, written as it is.
struct CsvCell {
    QString text;
    bool isText = true;
};
// A table as CSV in the form toCsv() writes: byte-order mark, CR LF, fields quoted where needed
// (a line break inside a field stays inside its quotes).
QByteArray csvTable(const QStringList &header, const QList<QList<CsvCell>> &rows);

} // namespace tqm::history
