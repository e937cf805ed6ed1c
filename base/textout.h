// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

// The one writer of every program's text on standard output and error. On Unix, UTF-8. On Windows
// a console gets wide text, which it shows whatever its code page; a file or a pipe gets the
// console's code page (the system's OEM code page without a console), as Windows console programs
// write there, so that "| more" and Notepad read it. Bytes that must stay as they are (JSON, CSV)
// go through writeRaw.
namespace base
{

// Whether the stream is a terminal or console window (not a file, a pipe or NUL).
bool isConsole(std::FILE *stream);
void writeText(std::FILE *stream, const QString &text);
void writeRaw(std::FILE *stream, const QByteArray &bytes);

} // namespace base
