// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

// The line clock of a serial port. Operating systems buffer far more than a serial line carries
// in a moment (a UART driver 4 KiB, a pseudo-terminal about 20 KB, USB adapters more), so a write
// that is merely handed to the driver would run minutes ahead of the line. The clock tells when
// everything written so far has left the line at the nominal rate; a port lets a write wait until
// the characters still on their way leave room for it under its lead.
class LinePacer
{
  public:
    LinePacer();

    // Starts the clock afresh for a line that carries one character in `charNs` nanoseconds.
    void restart(double charNs);
    // Counts `chars` characters just handed to the driver.
    void wrote(qint64 chars);

    // Characters written but, by the clock, not yet on the wire.
    double pendingByClock() const;
    // Milliseconds (at least 1) until `pending` characters have drained to `target`.
    int msUntil(double pending, double target) const;
    double charNs() const { return m_charNs; }

  private:
    QElapsedTimer m_clock;
    qint64 m_lineFreeAtNs = 0; // when everything written so far has left the line
    double m_charNs = 0;
};
