// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/textout.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace base
{

namespace
{
#ifdef Q_OS_WIN
// The console window behind a stream; null for a file, a pipe or NUL (which the C library also
// calls a terminal).
HANDLE consoleOf(std::FILE *stream)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}
#endif
} // namespace

bool isConsole(std::FILE *stream)
{
#ifdef Q_OS_UNIX
    return ::isatty(::fileno(stream)) == 1;
#elif defined(Q_OS_WIN)
    return consoleOf(stream) != nullptr;
#else
    Q_UNUSED(stream);
    return false;
#endif
}

void writeText(std::FILE *stream, const QString &text)
{
#ifdef Q_OS_WIN
    // A console shows bytes in its own code page (rarely UTF-8): it gets the text as UTF-16.
    if (HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        DWORD written = 0;
        ::WriteConsoleW(console, text.utf16(), DWORD(text.size()), &written, nullptr);
        return;
    }
    // Into a file or a pipe in the console's code page; UTF-8 only where that is the code page.
    const UINT codePage = ::GetConsoleOutputCP() ? ::GetConsoleOutputCP() : ::GetOEMCP();
    const auto wide = reinterpret_cast<const wchar_t *>(text.utf16());
    QByteArray bytes(::WideCharToMultiByte(codePage, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr),
                     Qt::Uninitialized);
    ::WideCharToMultiByte(codePage, 0, wide, int(text.size()), bytes.data(), int(bytes.size()), nullptr,
                          nullptr);
#else
    const QByteArray bytes = text.toUtf8();
#endif
    writeRaw(stream, bytes);
}

void writeRaw(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace base
