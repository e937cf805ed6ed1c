// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/linepacer.h"

#include <algorithm>
#include <cmath>

LinePacer::LinePacer()
{
    m_clock.start();
}

void LinePacer::restart(double charNs)
{
    m_charNs = charNs;
    m_lineFreeAtNs = m_clock.nsecsElapsed();
}

void LinePacer::wrote(qint64 chars)
{
    const qint64 now = m_clock.nsecsElapsed();
    // Characters queue behind those still on the line, or start now if it is idle; at 19200 baud
    // with 10-bit characters (about 520833 ns each), 96 characters add 50 ms.
    m_lineFreeAtNs = std::max(now, m_lineFreeAtNs) + qint64(double(chars) * m_charNs);
}

double LinePacer::pendingByClock() const
{
    // Before restart() the rate is 0 and nothing counts as pending.
    if (m_charNs <= 0)
        return 0;
    return double(std::max<qint64>(0, m_lineFreeAtNs - m_clock.nsecsElapsed())) / m_charNs;
}

int LinePacer::msUntil(double pending, double target) const
{
    // For example, 200 pending with a target of 100 at 520833 ns gives 52.08 ms, rounded up to 53;
    // the minimum of 1 keeps a caller's timer from spinning.
    return std::max(1, int(std::ceil((pending - target) * m_charNs / 1e6)));
}
