// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace sender
{

// Where the sender talks: messages and progress on standard error, results (listings, JSON) on
// standard output, through the programs' one writer (base/textout.h: the code page a Windows console,
// file or pipe expects; JSON and CSV, written raw, stay UTF-8). On a terminal the progress is one
// line redrawn in place; the terminal's own modes are never touched.
class Terminal
{
  public:
    explicit Terminal(std::FILE *out = stdout, std::FILE *err = stderr);
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
    ~Terminal();

    // Whether standard error is a terminal (progress redrawn in place) or a file or pipe.
    bool interactive() const { return m_interactive; }

    // A message line on standard error; a progress line being shown is finished first.
    void say(const QString &line);
    // Progress: redrawn in place on a terminal, else a line of its own.
    void progress(const QString &line);
    // Ends a progress line shown in place, so that what follows starts on a fresh line.
    void endProgress();
    // After Ctrl+C: the terminal echoed "^C" where the cursor was; what follows starts below it.
    void afterInterrupt();
    // A block of lines (the live table of several ports) redrawn in place on a terminal; messages
    // said meanwhile appear above it. Lines of their own into a file or pipe.
    void block(const QStringList &lines);
    // Leaves the block where it is; what follows starts below it.
    void endBlock();
    // A result line on standard output.
    void result(const QString &line);
    void resultRaw(const QByteArray &bytes);
    // A JSON object or array on standard output, indented.
    void json(const QJsonValue &value);

    // Columns a text takes on a terminal (Hangul and other wide characters take two).
    static int displayWidth(const QString &text);
    // Cells left-aligned in columns `widths` wide, each followed by at least `gap` blanks; the last
    // cell as it is.
    static QString columns(const QStringList &cells, const QList<int> &widths, int gap = 0);

  private:
    std::FILE *m_out;
    std::FILE *m_err;
    bool m_interactive = false;
    int m_progressWidth = -1; // width of the line drawn in place, -1 when none is showing
    QStringList m_block;      // the block shown in place
    void eraseBlock();
};

} // namespace sender
