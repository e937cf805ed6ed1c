// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class SerialComm;

// Sends a map file's lines to the receiver through a serial port: every data byte in a six-byte
// frame, ";" for each end-of-file record, paced by the port, with the send loop of the transfer
// core. The main window and the command-line sender both upgrade through it.
class MapSender : public QObject
{
    Q_OBJECT
  public:
    using OneByte = std::array<std::uint8_t, 1>;

    // `outByte`, when given, is the one-byte buffer the segment and data bytes pass through on
    // their way to the port; it holds the last such byte afterwards.
    explicit MapSender(SerialComm &port, OneByte *outByte = nullptr, QObject *parent = nullptr);
    ~MapSender() override;

    // Sends lines[0..lineCount-1]; `recLen` takes each data line's count. Returns false as soon as
    // a write fails or stop() was called (nothing more is written), true when every line went out.
    bool send(const std::vector<std::string> &lines, std::int16_t lineCount, std::int16_t &recLen);

    // Asks a running send() to end before its next write; safe from any handler that runs while
    // the port waits for the line (a signal handler's notifier, a timer).
    void stop() { m_stopRequested = true; }

    // What the last or running send() has handed to the port.
    qint64 framesSent() const { return m_frames; }
    qint64 bytesSent() const { return m_bytes; }

  signals:
    // After each processed line, with its index from 0 (ignored lines too).
    void lineSent(int lineIndex);

  private:
    class PortSink;
    friend class PortSink;

    SerialComm &m_port;
    OneByte m_ownByte{};
    OneByte *m_outByte;
    bool m_stopRequested = false;
    qint64 m_frames = 0;
    qint64 m_bytes = 0;
};
