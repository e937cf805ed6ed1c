#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

// The program's one serial port, in the manner of a communications control: line settings,
// a port number 1..4, an open state, a receive buffer read one character at a time, text and
// byte writes, and a receive event. Every call is made on the user-interface thread.
class SerialComm : public QObject
{
    Q_OBJECT
  public:
    static constexpr int InBufferSize = 1024;
    static constexpr int OutBufferSize = 512;

    using QObject::QObject;
    ~SerialComm() override = default;

    virtual QString Settings() const = 0;
    // Applied whenever the port is opened later. False when the text cannot be understood.
    virtual bool setSettings(const QString &settings) = 0;

    virtual int CommPort() const = 0;
    // False while the port is open or for a number outside 1..4.
    virtual bool setCommPort(int port) = 0;

    virtual bool PortOpen() const = 0;
    // Opening fails (false, port stays closed) when the device is missing, busy or not accessible.
    virtual bool setPortOpen(bool open) = 0;

    // Received characters waiting to be read.
    virtual int InBufferCount() const = 0;
    // Takes the oldest waiting character; nothing when the port is closed or nothing waits.
    virtual std::optional<char> Input() = 0;
    // Writes the bytes in order, each character one byte. Waits while the transmit buffer cannot
    // take them. False when the port is closed or the write failed.
    virtual bool Output(const QByteArray &bytes) = 0;

    // What went wrong last, for diagnostics.
    virtual QString errorString() const = 0;

  signals:
    // Raised through the event loop whenever received characters are waiting, and for the port's
    // other events (such as the port going away).
    void OnComm();
};
