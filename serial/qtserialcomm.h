// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "serialcomm.h"

#include <QSerialPort>

// The serial port on QSerialPort (Linux and other Unix systems). Bytes are written straight to the
// port's descriptor, which QSerialPort opens non-blocking, so that a full driver never blocks the
// caller; received bytes and errors come through QSerialPort's notifiers.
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
    void onError(QSerialPort::SerialPortError error);
    DeviceResult classifyFailure(const QString &device) const;
    int lineErrorsNow() const;

    QSerialPort m_port;
    int m_fd = -1;               // the open port's descriptor, written to directly
    int m_lineErrorsAtOpen = 0;  // the driver's counters when the port opened
    int m_lineErrorsAtClose = 0; // since the last opening, kept after closing
};
