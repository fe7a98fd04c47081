// GMutex: recursive (default) or plain mutex, waitable; GWaitCondition: a
// condition variable over a GMutex. Time-outs use the monotonic clock.
#pragma once

#include "Gmv/Kernel/GWaitable.h"
#include <condition_variable>
#include <mutex>

class GMutex;

// Acquire interface of a mutex the calling thread already holds.
class GMutex_AreadyLockedAcquireInterface : public GAcquireInterface
{
public:
    explicit GMutex_AreadyLockedAcquireInterface(GMutex* mutex) : pMutex(mutex) {}
    bool CanAcquire() override { return true; }
    bool TryAcquire() override;
    bool TryAcquireCommit() override;
    bool TryAcquireCancel() override;

private:
    GMutex* pMutex;
};

class GMutex : public GWaitable, public GAcquireInterface
{
public:
    explicit GMutex(bool recursive = true, bool multiWait = false);
    ~GMutex() override;

    void Lock();
    bool TryLock();
    void Unlock();
    // True when another thread holds it (a plain mutex held by the caller counts too).
    bool IsLockedByAnotherThread();
    unsigned GetLockCount() const;

    bool IsSignaled() const override;
    GAcquireInterface* GetAcquireInterface() override;
    bool CanAcquire() override;
    bool TryAcquire() override;
    bool TryAcquireCommit() override;
    bool TryAcquireCancel() override;

    class Locker
    {
    public:
        explicit Locker(GMutex* m) : pMutex(m) { pMutex->Lock(); }
        ~Locker() { pMutex->Unlock(); }
        Locker(const Locker&) = delete;
        Locker& operator=(const Locker&) = delete;
    private:
        GMutex* pMutex;
    };

private:
    friend class GWaitCondition;
    // Releases every level held by the caller; returns how many.
    unsigned ReleaseAll();
    void RelockAll(unsigned count);
    bool LockImpl(bool wait);

    mutable std::mutex StateMutex;
    std::condition_variable Released;
    UInt32 Owner = 0;
    unsigned LockCount = 0;
    bool Recursive;
    GMutex_AreadyLockedAcquireInterface LockedInterface;
};

class GWaitCondition
{
public:
    GWaitCondition();
    ~GWaitCondition();
    GWaitCondition(const GWaitCondition&) = delete;
    GWaitCondition& operator=(const GWaitCondition&) = delete;

    // Releases the mutex completely while waiting, then takes it again as
    // often as before. False on time-out or when the caller does not hold it.
    bool Wait(GMutex* mutex, unsigned delay = GWaitable::Infinite);
    void Notify();
    void NotifyAll();

private:
    struct WaitRecord;
    void Unlink(WaitRecord* record);

    std::mutex QueueLock;
    WaitRecord* pHead = nullptr;
    WaitRecord* pTail = nullptr;
};
