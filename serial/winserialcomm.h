// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "serial/serialcomm.h"

#include <memory>
#include <mutex>

// The serial port on the Win32 communications API, for the Windows build (which has no Qt Serial
// Port).
//
// Everything that may wait on the driver (opening, configuring, reading, writing, cancelling,
// closing) happens on a thread of the port's own with overlapped requests and finite waits, so a
// driver that never completes a request cannot freeze the windows: the user-interface thread only
// waits for that thread, and never longer than a close allows. The thread's state (handle, events,
// buffers of the requests in flight) lives on the heap; a request the driver never completes
// keeps it alive rather than be waited for. Received characters are collected there into the
// 1024-character receive buffer and announced through the event loop.
//
// A pulled adapter is noticed within about a second: the driver's error state is polled while
// idle and the errors that mean removal end the port. A write the driver never completes (flow
// control held, an adapter that hung) ends the port as stalled after its line time plus the stall
// deadline; a driver that completes writes but whose queue never falls is found by the common
// stall deadline. A line error (framing, overrun) is counted and
// cleared, and the request it aborted is issued again.
class WinSerialComm : public SerialComm
{
    Q_OBJECT
  public:
    explicit WinSerialComm(QObject *parent = nullptr);
    ~WinSerialComm() override;

    struct Io;

  protected:
    DeviceResult openDevice(const QString &device, const LineSettings &line) override;
    void closeDevice(int flushMs) override;
    qint64 writeDevice(const char *data, qint64 size, int &errorCode) override;
    double deviceQueued() const override;
    int deviceAvailable() const override;
    std::optional<char> readDevice() override;
    int deviceLineErrors() const override;
    QString deviceErrorText(int errorCode) const override;
    void abortDevice() override;

  private:
    void onReceived(const std::shared_ptr<Io> &io);
    void onFailed(const std::shared_ptr<Io> &io);

    std::shared_ptr<Io> m_io; // the open (or opening) port's thread state, on the port's thread
    std::mutex m_sharedLock;  // the same for abortDevice() on other threads
    std::shared_ptr<Io> m_shared;
    int m_lineErrorsAtClose = 0;
};
