// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial/portlock.h"

#include <windows.h>

// The lock and condition are stored as bare pointers and cast in place, so both system types must
// be exactly one pointer wide; a null pointer is their initial free state.
static_assert(sizeof(SRWLOCK) == sizeof(void *) && sizeof(CONDITION_VARIABLE) == sizeof(void *));

namespace
{
PSRWLOCK srw(void *&p)
{
    return reinterpret_cast<PSRWLOCK>(&p);
}
} // namespace

void PortLock::lock()
{
    ::AcquireSRWLockExclusive(srw(m_srw));
}

bool PortLock::try_lock()
{
    return ::TryAcquireSRWLockExclusive(srw(m_srw)) != 0;
}

void PortLock::unlock()
{
    ::ReleaseSRWLockExclusive(srw(m_srw));
}

void PortCondition::notify_one()
{
    ::WakeConditionVariable(reinterpret_cast<PCONDITION_VARIABLE>(&m_cv));
}

void PortCondition::wait(std::unique_lock<PortLock> &lock)
{
    waitMs(lock, -1);
}

void PortCondition::waitMs(std::unique_lock<PortLock> &lock, long long ms)
{
    // A negative wait is infinite; a finite one is capped just below INFINITE so a very long wait
    // never becomes endless. Timeouts and spurious wakes both return, so callers recheck their
    // condition.
    const DWORD timeout = ms < 0 ? INFINITE : DWORD(std::min<long long>(ms, INFINITE - 1));
    ::SleepConditionVariableSRW(reinterpret_cast<PCONDITION_VARIABLE>(&m_cv), srw(lock.mutex()->m_srw),
                                timeout, 0);
}
