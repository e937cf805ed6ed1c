// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sender/terminal.h"

#include "base/textout.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX // std::max below
#endif
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Defined only when older Windows headers lack this console mode flag.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#endif

namespace sender
{

// Interactivity is judged from the error stream alone, so progress can redraw in place even when
// results go to a pipe.
Terminal::Terminal(std::FILE *out, std::FILE *err)
    : m_out(out), m_err(err), m_interactive(base::isConsole(err))
{
}

// Finishes any progress line so that later output starts on a fresh line.
Terminal::~Terminal()
{
    endProgress();
}

// Counts UTF-16 units, each one or two columns. For example, "수신기 COM1" has three syllables at 2,
// one blank and four letters: 11.
int Terminal::displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Hangul jamo, compatibility jamo, syllables and CJK take two columns.
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFF00 && u <= 0xFF60);
        width += wide ? 2 : 1;
    }
    return width;
}

// `widths` needs an entry for every cell but the last. For example, cells {"COM1","대기","x"} with
// widths {6,6} and gap 2 pad "COM1" with max(2,2)=2 blanks and "대기" (width 4) with 2 blanks.
QString Terminal::columns(const QStringList &cells, const QList<int> &widths, int gap)
{
    QString line;
    for (qsizetype i = 0; i + 1 < cells.size(); ++i)
        line += cells[i] + QString(std::max(gap, widths[i] - displayWidth(cells[i])), QLatin1Char(' '));
    return cells.isEmpty() ? line : line + cells.last();
}

// With a block showing, the block is erased, the message written, and the block redrawn below it.
void Terminal::say(const QString &line)
{
    endProgress();
    if (m_block.isEmpty()) {
        base::writeText(m_err, line + QLatin1Char('\n'));
        return;
    }
    const QStringList block = m_block;
    eraseBlock();
    base::writeText(m_err, line + QLatin1Char('\n'));
    this->block(block);
}

// Writes nothing when not interactive.
void Terminal::afterInterrupt()
{
    if (!m_interactive)
        return;
    if (m_progressWidth >= 0)
        endProgress();
    else
        base::writeText(m_err, QStringLiteral("\n"));
}

// Not interactive: every call appends the lines again, with nothing erased. Each line ends in
// ESC[K so that a shorter line leaves no old text behind.
void Terminal::block(const QStringList &lines)
{
    endProgress();
    if (!m_interactive) {
        base::writeText(m_err, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return;
    }
#ifdef Q_OS_WIN
    // Cursor movement needs the console's escape sequences switched on.
    static const bool sequences = [] {
        const HANDLE h = ::GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        return ::GetConsoleMode(h, &mode) && ::SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }();
    Q_UNUSED(sequences);
#endif
    // Moves back up and clears the previous block so that the new one is drawn over it.
    eraseBlock();
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\x1b[K\n");
    base::writeText(m_err, text);
    m_block = lines;
}

// Forgets the block without erasing it, so the next block is drawn below it.
void Terminal::endBlock()
{
    m_block.clear();
}

void Terminal::eraseBlock()
{
    // Back to the block's first line, and clear from there down.
    if (!m_block.isEmpty())
        base::writeText(m_err, QStringLiteral("\x1b[%1A\r\x1b[J").arg(m_block.size()));
    m_block.clear();
}

void Terminal::progress(const QString &line)
{
    if (!m_interactive) {
        base::writeText(m_err, line + QLatin1Char('\n'));
        return;
    }
    // Blanks over whatever the previous, longer line left.
    const int width = displayWidth(line);
    // For example, a previous width of 20 and a new line of 12 give 8 blanks. No newline is
    // written; endProgress adds it later.
    const int pad = std::max(0, m_progressWidth - width);
    base::writeText(m_err, QLatin1Char('\r') + line + QString(pad, QLatin1Char(' ')));
    m_progressWidth = width;
}

void Terminal::endProgress()
{
    if (m_progressWidth < 0)
        return;
    base::writeText(m_err, QStringLiteral("\n"));
    m_progressWidth = -1;
}

void Terminal::result(const QString &line)
{
    // Progress on standard error is finished first, as both streams may share one terminal.
    endProgress();
    base::writeText(m_out, line + QLatin1Char('\n'));
}

void Terminal::resultRaw(const QByteArray &bytes)
{
    base::writeRaw(m_out, bytes);
}

void Terminal::json(const QJsonValue &value)
{
    // Anything but an array is written as an object; a non-object value becomes {}.
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    resultRaw(doc.toJson(QJsonDocument::Indented));
}

} // namespace sender
