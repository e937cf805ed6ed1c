#pragma once

#include "linepacer.h"
#include "linesettings.h"
#include "serialcomm.h"

#include <QSerialPort>

// The serial port on QSerialPort.
//
// Pacing: the port keeps a line clock from the baud rate of the settings and lets a write wait
// (running the event loop, so that windows keep painting and received characters keep being
// counted) until the characters still on their way, by that clock or by what the driver reports
// queued, leave room for it under the 512-character transmit buffer.
class QtSerialComm : public SerialComm
{
    Q_OBJECT
  public:
    explicit QtSerialComm(QObject *parent = nullptr);
    ~QtSerialComm() override;

    QString Settings() const override { return m_settings; }
    bool setSettings(const QString &settings) override;
    int CommPort() const override { return m_commPort; }
    bool setCommPort(int port) override;
    bool PortOpen() const override { return m_port.isOpen(); }
    bool setPortOpen(bool open) override;
    int InBufferCount() const override;
    std::optional<char> Input() override;
    bool Output(const QByteArray &bytes) override;
    QString errorString() const override { return m_error; }

    // A device to open instead of the one the port number maps to (a path such as /dev/ttyUSB0, or
    // a port name); empty goes back to the mapping. Takes effect at the next opening.
    void setDeviceName(const QString &device) { m_device = device; }
    // What the next opening opens.
    QString deviceName() const;

    // Characters written but, by the line clock or the driver, not yet on the wire.
    double pendingChars() const;
    // How many port faults closed the port since it was made (for diagnostics and tests).
    int faultCount() const { return m_faults; }

  signals:
    // The port closed itself because the device went away or failed.
    void portLost();

  private:
    bool open();
    void close();
    bool waitForRoom(qint64 chars);
    void onError(QSerialPort::SerialPortError error);
    void closeAfterFault();
    double driverQueued() const;

    QSerialPort m_port;
    QString m_settings = QStringLiteral("9600,n,8,1");
    LineSettings m_line;
    int m_commPort = 1;
    QString m_device;
    QString m_error;
    int m_faults = 0;
    bool m_faultPending = false;
    LinePacer m_pacer;
};
