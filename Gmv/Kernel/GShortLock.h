// GShortLock: a lock around a few instructions (the block depots' lists).
// Taking it free costs one exchange; a thread that finds it taken spins a
// little, then sleeps on a futex until the holder lets go, so that on a busy
// machine waiters never burn the processor a preempted holder needs.
// Not recursive. Usable as a static object: the word starts at 0.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include <atomic>

class GShortLock
{
public:
    constexpr GShortLock() = default;
    GShortLock(const GShortLock&) = delete;
    GShortLock& operator=(const GShortLock&) = delete;

    void Lock()
    {
        UInt32 expected = 0;
        if (!State.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            LockContended();
    }
    void Unlock()
    {
        if (State.exchange(0, std::memory_order_release) == 2)
            WakeOne();
    }

private:
    void LockContended();
    void WakeOne();

    std::atomic<UInt32> State{0};  // 0 free, 1 taken, 2 taken and maybe waited for
};
