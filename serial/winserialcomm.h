#pragma once

#include "linepacer.h"
#include "linesettings.h"
#include "serialcomm.h"

#include <atomic>
#include <mutex>
#include <thread>

// The serial port on the Win32 communications API, for the Windows build (which has no Qt Serial
// Port).
//
// All port I/O happens on one thread of the port's own with overlapped reads and writes, so the
// user-interface thread never waits on the device: a COM port with nothing attached (or a driver
// that never completes a request) cannot freeze the windows. Received characters are collected
// there into the 1024-character receive buffer and announced through the event loop; writes are
// handed over in order and written in that order. Pacing is as on the other platforms: a write
// waits (running the event loop) until the characters still on their way, by the line clock or by
// the driver's queue (ClearCommError), leave room for it under the 512-character transmit buffer.
class WinSerialComm : public SerialComm
{
    Q_OBJECT
  public:
    explicit WinSerialComm(QObject *parent = nullptr);
    ~WinSerialComm() override;

    QString Settings() const override { return m_settings; }
    bool setSettings(const QString &settings) override;
    int CommPort() const override { return m_commPort; }
    bool setCommPort(int port) override;
    bool PortOpen() const override { return m_handle != nullptr; }
    bool setPortOpen(bool open) override;
    int InBufferCount() const override;
    std::optional<char> Input() override;
    bool Output(const QByteArray &bytes) override;
    QString errorString() const override { return m_error; }

    // A device to open instead of the one the port number maps to (a port name such as COM7, or a
    // device path); empty goes back to the mapping. Takes effect at the next opening.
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
    void closeAfterFault();
    double driverQueued() const;
    void ioLoop();
    void announce(bool fault);

    QString m_settings = QStringLiteral("9600,n,8,1");
    LineSettings m_line;
    int m_commPort = 1;
    QString m_device;
    QString m_error;
    int m_faults = 0;

    void *m_handle = nullptr; // HANDLE of the open port; windows.h stays out of this header
    void *m_wake = nullptr;   // event: new bytes to write, room to read, or stop
    std::thread m_io;

    // Shared with the I/O thread.
    mutable std::mutex m_mutex;
    QByteArray m_rx;         // received, not yet taken by Input()
    QByteArray m_tx;         // handed over by Output(), not yet given to the driver
    qint64 m_txInFlight = 0; // in the write the driver has not completed
    bool m_stop = false;
    bool m_failed = false;
    unsigned long m_failure = 0; // the system error that ended the I/O
    std::atomic<bool> m_announced{false};
    LinePacer m_pacer;
};
