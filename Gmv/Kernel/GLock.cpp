/*
 * Implements a recursive lock whose one atomic word holds the owner's thread id, with 0 meaning
 * free. Lock and TryLock first check for a nested entry by the owner, then try to swap 0 for the
 * caller's id. If that fails, Lock spins for a bounded number of tries and then sleeps on the word
 * with a Linux futex, counting itself in WaiterCount. The owner must call Unlock once per
 * successful Lock or TryLock. The last call clears the word and wakes one sleeper, but only when
 * WaiterCount shows one.
 */
#include "Gmv/Kernel/GLock.h"
#include "Gmv/Kernel/GThreadId.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define G_CPU_PAUSE() _mm_pause()
#else
#define G_CPU_PAUSE() ((void)0)
#endif

namespace {
// The futex calls below pass the atomic's address to the kernel as a plain 32-bit word, which
// needs the two to have the same size.
static_assert(sizeof(std::atomic<UInt32>) == sizeof(UInt32), "futex word must be plain 32 bits");

void FutexWait(std::atomic<UInt32>* word, UInt32 expected)
{
    syscall(SYS_futex, reinterpret_cast<UInt32*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void FutexWakeOne(std::atomic<UInt32>* word)
{
    syscall(SYS_futex, reinterpret_cast<UInt32*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
} // namespace

unsigned GLock::EffectiveSpinCount() const
{
    // Spinning only pays when another processor can release the lock meanwhile.
    return GThreadId::CpuCount() >= 2 ? SpinCount : 0;
}

bool GLock::IsLockedByCurrentThread() const
{
    return OwnerThreadId.load(std::memory_order_relaxed) == GThreadId::Current();
}

bool GLock::TryLock()
{
    UInt32 self = GThreadId::Current();
    // A relaxed load is enough here: only this thread ever stores its own id, so equality means it
    // already owns the lock and is just nesting.
    if (OwnerThreadId.load(std::memory_order_relaxed) == self) {
        ++RecursionCount;
        return true;
    }
    UInt32 expected = 0;
    if (OwnerThreadId.compare_exchange_strong(expected, self, std::memory_order_acquire)) {
        ++RecursionCount;
        return true;
    }
    return false;
}

void GLock::Lock()
{
    UInt32 self = GThreadId::Current();
    if (OwnerThreadId.load(std::memory_order_relaxed) == self) {
        ++RecursionCount;
        return;
    }
    UInt32 expected = 0;
    if (!OwnerThreadId.compare_exchange_strong(expected, self, std::memory_order_acquire)) {
        bool acquired = false;
        for (unsigned i = EffectiveSpinCount(); i > 0 && !acquired; --i) {
            G_CPU_PAUSE();
            expected = 0;
            acquired = OwnerThreadId.compare_exchange_weak(expected, self, std::memory_order_acquire);
        }
        if (!acquired) {
            // The increment comes before the sleeping loop, so an Unlock that clears the word
            // afterwards sees a waiter and issues a wake; seq_cst orders it against Unlock's store
            // and load.
            WaiterCount.fetch_add(1, std::memory_order_seq_cst);
            for (;;) {
                expected = 0;
                if (OwnerThreadId.compare_exchange_strong(expected, self, std::memory_order_seq_cst))
                    break;
                // Sleeps only while the owner word still names the thread seen above.
                FutexWait(&OwnerThreadId, expected);
            }
            WaiterCount.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    ++RecursionCount;
}

void GLock::Unlock()
{
    if (--RecursionCount == 0) {
        // The word is cleared before the waiter check, so a thread that counted itself too late to
        // be woken still finds the word free on its next compare-exchange, or has its futex wait
        // return at once.
        OwnerThreadId.store(0, std::memory_order_seq_cst);
        if (WaiterCount.load(std::memory_order_seq_cst) > 0)
            FutexWakeOne(&OwnerThreadId);
    }
}
