// GLock: the kernel's cheapest recursive lock. Spins for a while on
// multi-processor machines, then sleeps on a futex keyed on the owner word.
#pragma once

#include "Gmv/Kernel/GTypes.h"
#include <atomic>

class GLock
{
public:
    // Usable as a static object before any constructor has run: all words start at 0.
    constexpr explicit GLock(unsigned spinCount = 0) : SpinCount(spinCount) {}
    ~GLock() = default;
    GLock(const GLock&) = delete;
    GLock& operator=(const GLock&) = delete;

    void Lock();
    void Unlock();
    bool TryLock();

    // True when the calling thread holds the lock.
    bool IsLockedByCurrentThread() const;

    // Scoped holder.
    class Locker
    {
    public:
        explicit Locker(GLock* lock) : pLock(lock) { pLock->Lock(); }
        ~Locker() { pLock->Unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
    private:
        GLock* pLock;
    };

private:
    unsigned EffectiveSpinCount() const;

    std::atomic<UInt32> OwnerThreadId{0};  // 0 = free
    std::atomic<SInt32> WaiterCount{0};
    unsigned SpinCount;
    UInt32 RecursionCount = 0;             // touched only by the owner
};
