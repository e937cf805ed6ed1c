#pragma once

#include "linepacer.h"
#include "linesettings.h"
#include "serialcomm.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The serial port on QSerialPort.
//
// Pacing: the port keeps a line clock from the baud rate of the settings and lets a write wait
// (running the event loop, so that windows keep painting and received characters keep being
// counted) until the characters still on their way, by that clock or by what the driver reports
// queued, leave room for it under the 512-character transmit buffer.
//
// Gathering: a transmitter writes a byte at a time, far faster than the line carries them, so a
// write that finds room only joins the bytes gathered so far; they go to the driver in one system
// call before any wait, while the line's lead by the clock is below a quarter of the buffer, and
// on close. Should the writer not come back (a caller that blocks without writing), a feeder
// thread hands them over 20 ms after they were gathered, or sooner if the lead falls below that
// quarter, so the line never idles for bytes held here. Order, the lead and the line rate are
// those of one driver write per call. The driver's queue is asked only when the clock and the
// driver's last answer (plus what was written since) no longer leave room.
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

    // Characters written but, by the line clock or the driver, not yet on the wire (gathered
    // ones included).
    double pendingChars() const;
    // Characters accepted by Output but not yet handed to the driver.
    int gatheredChars() const;
    // How many port faults closed the port since it was made (for diagnostics and tests).
    int faultCount() const { return m_faults; }

  signals:
    // The port closed itself because the device went away or failed.
    void portLost();

  private:
    bool open();
    void close();
    bool waitForRoom(qint64 chars);
    void waitMs(int ms);
    bool hasRoomFor(double pendingByClock, qint64 chars) const;
    bool handOver();
    bool handOverLocked();
    void startFeeder();
    void stopFeeder();
    void feed();
    bool noteFeedFailure();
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
    std::unique_ptr<QEventLoop> m_waitLoop; // one loop and timer for every wait
    QTimer m_wakeTimer;
    bool m_waiting = false;

    // Shared with the feeder thread, under m_lock.
    mutable std::mutex m_lock;
    std::condition_variable m_feederWake;
    LinePacer m_pacer;
    std::array<char, OutBufferSize> m_gathered{}; // accepted, not yet with the driver
    int m_gatheredCount = 0;
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_gatheredSince; // when the first of the gathered bytes came
    double m_driverBound = 0;          // the driver's queue at most: its last answer plus writes since
    int m_fd = -1;                     // the open port's descriptor, written to directly
    int m_feedErrno = 0;               // why a hand-over failed
    bool m_feederIdle = false;
    bool m_stopFeeder = false;
    std::atomic<bool> m_feedFailed{false};
    std::thread m_feeder;
};
