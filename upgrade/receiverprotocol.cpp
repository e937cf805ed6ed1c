// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "upgrade/receiverprotocol.h"

#include "core/verdict.h"
#include "serial/serialcomm.h"

namespace tqm::protocol
{

void drainInto(SerialComm &port, std::int16_t &rxCount, QByteArray *heard)
{
    // Only consecutive failures count toward the limit: a successful read resets this to zero, so
    // with kMaxFailedReads at 3, fail, fail, read, fail keeps draining.
    int failedInARow = 0;
    while (port.InBufferCount() > 0) {
        const std::optional<char> c = port.Input();
        const bool read = c.has_value();
        // Once heard holds kKeepHeard characters, later ones are still read and counted but not
        // appended.
        if (read && heard && heard->size() < kKeepHeard)
            heard->append(*c);
        // Runs on every attempt, failed or not.
        rxCount = tqm::countRead(rxCount);
        failedInARow = read ? 0 : failedInARow + 1;
        if (failedInARow >= kMaxFailedReads)
            break;
    }
}

} // namespace tqm::protocol
