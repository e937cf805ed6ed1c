// SPDX-FileCopyrightText: 2026 TQM5150 upgrade developers <tqm5150-upgrade@corvane.example.com>
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The lock of a port's state shared with its feeder thread, and the condition the feeder sleeps
// on. On Windows they are the system's slim reader/writer lock and condition variable: the C++
// library of the Windows build (winpthreads) makes std::condition_variable of semaphores, every
// wait and wake a kernel object's round trip (under Wine one to its server each), where these
// wait on an address.
#ifdef _WIN32
class PortLock
{
  public:
    PortLock() = default;
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;
    void lock();
    bool try_lock();
    void unlock();

  private:
    friend class PortCondition;
    void *m_srw = nullptr; // an SRWLOCK: one pointer, zero when free
};

class PortCondition
{
  public:
    PortCondition() = default;
    PortCondition(const PortCondition &) = delete;
    PortCondition &operator=(const PortCondition &) = delete;
    void notify_one();
    void wait(std::unique_lock<PortLock> &lock);
    template <class Rep, class Period>
    void wait_for(std::unique_lock<PortLock> &lock, std::chrono::duration<Rep, Period> timeout)
    {
        waitMs(lock, std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
    }
    template <class Predicate> void wait(std::unique_lock<PortLock> &lock, Predicate done)
    {
        while (!done())
            wait(lock);
    }

  private:
    void waitMs(std::unique_lock<PortLock> &lock, long long ms);
    void *m_cv = nullptr; // a CONDITION_VARIABLE: one pointer, zero when nobody waits
};
#else
using PortLock = std::mutex;
using PortCondition = std::condition_variable;
#endif
