// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "serial/serialcomm.h"

#include <QByteArray>
#include <QSerialPort>
#include <QStringList>
#include <memory>

class QSocketNotifier;

// The serial port on QSerialPort (Linux and other Unix systems). QSerialPort opens, locks and sets
// up the device and restores its settings on close; the port's descriptor, which it opens
// non-blocking, is read and written here directly: a full driver never blocks the caller, and a
// hang-up (read() giving 0 with POLLHUP, or EIO) is seen here, the same whatever Qt's own reader
// makes of it (older Qt reports it as an error, newer Qt not at all).
class QtSerialComm : public SerialComm
{
    Q_OBJECT
  public:
    explicit QtSerialComm(QObject *parent = nullptr);
    ~QtSerialComm() override;

  protected:
    DeviceResult openDevice(const QString &device, const LineSettings &line) override;
    void closeDevice(int flushMs) override;
    qint64 writeDevice(const char *data, qint64 size, int &errorCode) override;
    double deviceQueued() const override;
    int deviceAvailable() const override;
    std::optional<char> readDevice() override;
    int deviceLineErrors() const override;
    QString deviceErrorText(int errorCode) const override;

  private:
    void onReadable();
    DeviceResult classifyFailure(const QString &device) const;
    QStringList keptLineDiffers(const LineSettings &line) const;
    int lineErrorsNow() const;

    QSerialPort m_port;
    int m_fd = -1; // the open port's descriptor, written to directly
    std::unique_ptr<QSocketNotifier> m_reader;
    QByteArray m_received;       // the receive buffer, at most InBufferSize characters
    int m_lineErrorsAtOpen = 0;  // the driver's counters when the port opened
    int m_lineErrorsAtClose = 0; // since the last opening, kept after closing
};
