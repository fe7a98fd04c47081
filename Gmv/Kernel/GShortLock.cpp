/*
 * Slow paths of a futex lock whose 32-bit state word is 0 when free, 1 when held and 2 when held
 * and waited for: LockContended spins briefly before sleeping in the kernel, and WakeOne wakes one
 * sleeper.
 */
#include "Gmv/Kernel/GShortLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define G_CPU_PAUSE() _mm_pause()
#else
#define G_CPU_PAUSE() ((void)0)
#endif

// The futex calls treat the atomic's storage as a raw 32-bit word.
static_assert(sizeof(std::atomic<UInt32>) == sizeof(UInt32), "futex word must be plain 32 bits");

void GShortLock::LockContended()
{
    // The word is read before the compare-exchange, and it is taken only when it is 0.
    for (int tries = 0; tries < 100; ++tries) {
        G_CPU_PAUSE();
        UInt32 expected = 0;
        if (State.load(std::memory_order_relaxed) == 0 &&
            State.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            return;
    }
    // Marked as waited for; whoever unlocks wakes one sleeper.
    while (State.exchange(2, std::memory_order_acquire) != 0)
        syscall(SYS_futex, reinterpret_cast<UInt32*>(&State), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

void GShortLock::WakeOne()
{
    syscall(SYS_futex, reinterpret_cast<UInt32*>(&State), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
