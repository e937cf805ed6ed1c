// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The far end of a serial line for the tests that hold for every backend: on Linux a
// pseudo-terminal pair (the port opens the slave, the test plays the receiver on the master); on
// Windows a second COM port wired to the first (under Wine two pseudo-terminals joined by socat:
// TQM_TEST_PORT is the port under test, TQM_TEST_FAR_PORT its partner).

#include "serial/serialcomm.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#ifdef _WIN32
#include <QElapsedTimer>
#include <windows.h>

class FarEnd
{
  public:
    FarEnd()
    {
        m_near = qEnvironmentVariable("TQM_TEST_PORT");
        const QString peer = qEnvironmentVariable("TQM_TEST_FAR_PORT");
        if (m_near.isEmpty() || peer.isEmpty())
            return;
        m_handle = ::CreateFileW(QStringLiteral("\\\\.\\%1").arg(peer).toStdWString().c_str(),
                                 GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_handle == INVALID_HANDLE_VALUE)
            return;
        // Reads return what came within 50 ms.
        COMMTIMEOUTS t{};
        t.ReadTotalTimeoutConstant = 50;
        ::SetCommTimeouts(m_handle, &t);
        ::PurgeComm(m_handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    }
    ~FarEnd()
    {
        if (valid())
            ::CloseHandle(m_handle);
    }
    FarEnd(const FarEnd &) = delete;
    FarEnd &operator=(const FarEnd &) = delete;

    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    // What the port under test opens.
    QString deviceName() const { return m_near; }
    // Points COMn at the port under test.
    void bindAs(int port) const
    {
        qputenv(("TQM5150_COM" + QByteArray::number(port)).constData(), m_near.toUtf8());
    }

    bool write(const QByteArray &bytes) const
    {
        DWORD n = 0;
        return ::WriteFile(m_handle, bytes.constData(), DWORD(bytes.size()), &n, nullptr) &&
               n == DWORD(bytes.size());
    }
    QByteArray read(int timeoutMs, qsizetype want = -1) const
    {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while ((want < 0 || out.size() < want) && clock.elapsed() < timeoutMs) {
            char buf[4096];
            DWORD n = 0;
            const DWORD ask =
                want < 0 ? DWORD(sizeof buf) : DWORD(std::min<qsizetype>(sizeof buf, want - out.size()));
            if (!::ReadFile(m_handle, buf, ask, &n, nullptr))
                break;
            out.append(buf, qsizetype(n));
        }
        return out;
    }

  private:
    QString m_near;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

#else
#include "tests/common/ptypair.h"

class FarEnd : public PtyPair
{
  public:
    bool valid() const { return true; }
    QString deviceName() const { return slavePath(); }
};
#endif

// Writes one byte at a time, well past the first buffer's worth, until the port holds some back
// when the call returns (at once unless the machine stalls); returns what was written.
inline QByteArray writeUntilGathered(SerialComm &comm, const QByteArray &bytes, int atLeast)
{
    for (int i = 0; i < bytes.size(); ++i) {
        if (!comm.Output(bytes.mid(i, 1)))
            return {};
        if (i + 1 >= atLeast && comm.gatheredChars() > 0)
            return bytes.left(i + 1);
    }
    return {};
}
