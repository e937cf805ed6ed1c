// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "serial/linepacer.h"
#include "serial/linesettings.h"
#include "serial/portlock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QEventLoop;
class QTimer;

// What kind of failure the port's last error was. The Korean sentence for each is in
// serialerrortext.h.
enum class SerialError {
    None,
    Missing,       // no such device, or no port behind the number
    Busy,          // another program holds it
    NoPermission,  // the user may not open it
    NotSerial,     // it exists but is no serial port (a plain file, /dev/null)
    ConfigRefused, // the driver refused the line settings
    Lost,          // it went away while open (adapter pulled, line hung up)
    Stalled,       // open, but nothing left the port for SerialComm::StallTimeoutMs: the receiver or
                   // the adapter stopped taking data (flow control held, adapter hung)
    Aborted,       // abort() ended it (Ctrl+C, a window closed)
    NotOpen,       // a read or write on a closed port, or the port was already open
    Other,
    Stuck,       // refused after this program gave up on a request the driver never completed
    OpenTimeout, // the driver did not finish opening in time (a Bluetooth port whose far side is off)
};

// The program's one serial port, in the manner of a communications control: line settings, a port
// number 1..4, an open state, a receive buffer read one character at a time, text and byte writes,
// and a receive event. Every call is made on the user-interface thread.
//
// This class is the whole component but the device: a backend (makeSerialComm() gives the
// platform's) only opens and closes a device, hands bytes to its driver, reports the driver's queue
// and delivers received bytes.
//
// Pacing: the port keeps a line clock from the baud rate of the settings and lets a write wait
// (running the event loop, so that windows keep painting and received characters keep being
// counted) until the characters still on their way, by that clock or by what the driver reports
// queued, leave room for it under the 512-character transmit buffer. The driver's queue is asked
// only when the clock and the driver's last answer (plus what was written since) leave no room.
//
// Gathering: a transmitter writes a byte at a time, far faster than the line carries them, so a
// write that finds room only joins the bytes gathered so far; they go to the driver in one call
// before any wait, while the line's lead by the clock is below a quarter of the buffer, and on
// close. Should the writer not come back (a caller that blocks without writing), a feeder thread
// hands them over when the lead falls to that quarter: the line never idles for bytes held back.
//
// Deadlines: a write that waits for room while no byte at all leaves the port (the driver takes
// nothing and its queue does not fall) for StallTimeoutMs gives up: the port closes as Stalled and
// portLost() comes. Closing drains for at most 1.5 s. abort() ends every wait at once.
class SerialComm : public QObject
{
    Q_OBJECT
  public:
    static constexpr int InBufferSize = 1024;
    static constexpr int OutBufferSize = 512;
    // How long a waiting write trusts a line on which nothing moves: far above any driver's or
    // adapter's hiccup (a USB adapter resets within a second), short enough that a user does not
    // take the program for frozen. At 19200 baud the whole transmit buffer leaves in 0.27 s.
    static constexpr int StallTimeoutMs = 5000;

    explicit SerialComm(QObject *parent = nullptr);
    ~SerialComm() override;

    virtual QString Settings() const { return m_settings; }
    // Applied whenever the port is opened later. False when the text cannot be understood.
    virtual bool setSettings(const QString &settings);

    virtual int CommPort() const { return m_commPort; }
    // False while the port is open or for a number outside 1..4.
    virtual bool setCommPort(int port);

    virtual bool PortOpen() const { return m_open; }
    // Opening fails (false, port stays closed) when the device is missing, busy, not accessible,
    // no serial port or refuses the line settings; errorKind() tells which.
    virtual bool setPortOpen(bool open);

    // Received characters waiting to be read.
    virtual int InBufferCount() const;
    // Takes the oldest waiting character; nothing when the port is closed or nothing waits.
    virtual std::optional<char> Input();
    // Writes the bytes in order, each character one byte. Waits while the transmit buffer cannot
    // take them. False when the port is closed or the write failed.
    virtual bool Output(const QByteArray &bytes);

    // What went wrong last, for diagnostics: the system's own text where there is one.
    virtual QString errorString() const { return m_error; }
    SerialError errorKind() const { return m_errorKind; }
    // The last error as a Korean sentence for the user, naming the port once.
    QString errorMessage() const;

    // A device to open instead of the one the port number maps to (a path such as /dev/ttyUSB0, or
    // a port name such as COM7); empty goes back to the mapping. Takes effect at the next opening.
    void setDeviceName(const QString &device)
    {
        m_device = device;
        m_keptDevice.clear();
    }
    // What the next opening opens (empty: nothing behind the number). Once the port has opened the
    // device its number maps to, later openings open that same device (a transfer repeated for
    // the next receiver must not land on another adapter that took the number meanwhile) until
    // the number is set again.
    QString deviceName() const;

    // Characters written but, by the line clock or the driver, not yet on the wire (gathered ones
    // included).
    double pendingChars() const;
    // Characters accepted by Output but not yet handed to the driver.
    int gatheredChars() const;
    // The stall deadline of waiting writes (StallTimeoutMs unless a test shortens it).
    void setStallTimeoutMs(int ms) { m_stallMs = ms; }

    // Ends what the port does at once, whatever it is waiting for: a waiting write returns false,
    // gathered bytes and the driver's queue are thrown away and the port closes with errorKind()
    // Aborted (no portLost()); an opening under way gives up and fails as Aborted. No byte goes to
    // the driver once abort() has returned. Safe from any thread and from handlers that run during a
    // wait; on another thread the port closes from its own thread's event loop, and until that
    // thread has taken the abort in (it returned to its event loop, or made any call on the port)
    // an opening fails as Aborted too, so that an abort is never lost to an opening that raced it.
    // An opening after that starts afresh.
    void abort();
    // Line errors (framing, parity, overrun, receive overflow) the driver reported since the last
    // opening, where the driver counts them.
    int lineErrorCount() const;

  signals:
    // Raised through the event loop whenever received characters are waiting, and for the port's
    // other events (such as the port going away).
    void OnComm();
    // The port closed itself because the device went away or failed.
    void portLost();

  protected:
    struct DeviceResult {
        SerialError kind = SerialError::None;
        QString systemText; // the system's own words, may be empty
    };
    // The device operations of a backend. The defaults are those of a port with no device.
    virtual DeviceResult openDevice(const QString &device, const LineSettings &line);
    // Closes the device; bytes already handed over may take up to `flushMs` to leave (0: a fault,
    // they go with the port).
    virtual void closeDevice(int flushMs);
    // Hands bytes to the driver without waiting; returns how many it took (0 when it is full), or
    // -1 with `errorCode` set when the device failed. Called with the port's lock held, from the
    // user-interface thread or the feeder thread.
    virtual qint64 writeDevice(const char *data, qint64 size, int &errorCode);
    // Characters the driver still holds. Called with the port's lock held.
    virtual double deviceQueued() const;
    virtual int deviceAvailable() const;
    virtual std::optional<char> readDevice();
    virtual int deviceLineErrors() const;
    virtual QString deviceErrorText(int errorCode) const;
    // Called by abort() on the calling thread, at any time (the port may be closed or opening):
    // makes a device call that blocks return at once (an openDevice() under way returns with
    // SerialError::Aborted), and hands nothing more to the driver. The port then closes with
    // closeDevice(0). Nothing blocks in a backend that only makes non-blocking calls.
    virtual void abortDevice() {}
    // Whether an abort() has come that the port's thread has not yet taken in: a backend's
    // openDevice() waiting on another thread gives up when it turns true. Safe from any thread.
    bool abortPending() const { return m_abortCount.load() != m_abortTaken.load(); }

    // For backends, on the user-interface thread: the device failed or went away. The port closes
    // from the event loop (at once if a write is waiting) and portLost() comes.
    void deviceFailed(SerialError kind, const QString &systemText);
    // For backend destructors: closes the port while the backend still exists.
    void releasePort();
    void setError(SerialError kind, const QString &text);

  private:
    // The port as the user knows it, for its messages: "COM3", "COM3 (/dev/ttyUSB0)" or a device.
    QString portLabel() const;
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
    void closeAfterFault();
    void closeAfterAbort();
    void dropAndClose();
    bool checkStallLocked(double queued);
    double askDriverLocked();
    double leadLocked(double pendingByClock) const;

    QString m_settings = QStringLiteral("9600,n,8,1");
    LineSettings m_line;
    int m_commPort = 1;
    QString m_device;
    QString m_keptDevice;  // the device the number mapped to at the last opening
    QString m_openedLabel; // the port label at the last opening, for messages after it
    QString m_error;
    SerialError m_errorKind = SerialError::None;
    bool m_errorFromOpening = false;
    bool m_open = false;
    bool m_faultPending = false;
    std::unique_ptr<QEventLoop> m_waitLoop; // one loop and timer for every wait
    std::unique_ptr<QTimer> m_wakeTimer;
    bool m_waiting = false;
    std::vector<QEventLoop *> m_activeLoops; // every wait running now, for abort()
    int m_waitsEnded = 0;                    // counts up when every wait must end (abort, a fault)
    int m_stallMs = StallTimeoutMs;
    // abort() counts up; the port's thread notes the count it has taken in (closeAfterAbort).
    std::atomic<int> m_abortCount{0};
    std::atomic<int> m_abortTaken{0};

    // Shared with the feeder thread, under m_lock.
    mutable PortLock m_lock;
    PortCondition m_feederWake;
    LinePacer m_pacer;
    std::array<char, OutBufferSize> m_gathered{}; // accepted, not yet with the driver
    int m_gatheredCount = 0;
    using Clock = std::chrono::steady_clock;
    double m_driverBound = 0; // the driver's queue at most: its last answer plus writes since
    // Some drivers count whole buffers in their queue, not bytes (Linux's cdc-acm reports 1280 for
    // a 60-byte write in flight): one that holds more than it was handed counts no bytes, and the
    // clock alone paces that opening.
    bool m_queueCoarse = false;
    qint64 m_handedTotal = 0;     // bytes the driver took since the opening
    double m_leftSeen = 0;        // the most that had left the driver's queue at a look
    Clock::time_point m_lastMove; // when bytes were last seen leaving, or nothing waited
    int m_feedError = 0;          // why a hand-over failed
    bool m_feederIdle = false;
    bool m_stopFeeder = false;
    std::atomic<bool> m_feedFailed{false};
    std::thread m_feeder;
};

// The serial port of the platform the program is built for.
std::unique_ptr<SerialComm> makeSerialComm(QObject *parent = nullptr);
