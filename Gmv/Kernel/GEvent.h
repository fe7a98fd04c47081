// GEvent: manual-reset event with pulse; GSemaphore: counting semaphore.
#pragma once

#include "Gmv/Kernel/GMutex.h"
#include "Gmv/Kernel/GPtr.h"

// Acquiring an event only tests it. TryAcquireCommit then consumes a pulse, and cancelling has
// nothing to undo.
class GEvent : public GWaitable, public GAcquireInterface
{
public:
    explicit GEvent(bool signaled = false, bool multiWait = false);
    ~GEvent() override {}

    // Waits until signalled (delay 0: only tests). A pulse releases one waiter.
    bool Wait(unsigned delay = Infinite);
    void SetEvent();
    void ResetEvent();
    void PulseEvent();

    bool IsSignaled() const override;
    GAcquireInterface* GetAcquireInterface() override { return this; }
    bool CanAcquire() override;
    bool TryAcquire() override;
    bool TryAcquireCommit() override;
    bool TryAcquireCancel() override { return true; }

private:
    void UpdateState(bool signaled, bool pulse, bool notifyAll);

    bool Signaled;
    // Set by PulseEvent; cleared by ResetEvent or by the first Wait or commit that sees it.
    bool Pulse = false;
    // Mutable so the const IsSignaled can lock it.
    mutable GMutex StateMutex{true, false};
    GWaitCondition StateCondition;
};

class GSemaphoreWaitableIncrement;

// Value is the number of units taken, from 0 up to MaxValue; the free units, MaxValue - Value,
// decide IsSignaled and CanAcquire.
class GSemaphore : public GWaitable, public GAcquireInterface
{
public:
    explicit GSemaphore(int maxValue = 1, bool multiWait = false);
    ~GSemaphore() override {}

    int GetMaxValue() const { return MaxValue; }
    int GetValue() const;
    int GetAvailable() const;

    // Fails at once for a count that is negative or above MaxValue; a delay of 0 only tries.
    bool ObtainSemaphore(int count = 1, unsigned delay = Infinite);
    bool ReleaseSemaphore(int count = 1);
    // The operators block until the units are taken (++, +=) or release them (--, -=), then return
    // the resulting Value.
    int operator++();
    int operator+=(int count);
    int operator--();
    int operator-=(int count);
    // A waitable that is signalled while count units are available.
    GSemaphoreWaitableIncrement* CreateWaitableIncrement(int count);

    bool IsSignaled() const override;
    GAcquireInterface* GetAcquireInterface() override { return this; }
    bool CanAcquire() override;
    bool TryAcquire() override;
    bool TryAcquireCommit() override { return true; }
    bool TryAcquireCancel() override;

private:
    int ReleaseUnits(int count, bool wakeAll);

    int MaxValue;
    int Value = 0;
    mutable GMutex ValueMutex{true, false};
    GWaitCondition ValueCondition;
};

class GSemaphoreWaitableIncrement : public GWaitable, public GAcquireInterface
{
public:
    GSemaphoreWaitableIncrement(GSemaphore* semaphore, int count);
    ~GSemaphoreWaitableIncrement() override;

    bool IsSignaled() const override;
    GAcquireInterface* GetAcquireInterface() override { return this; }
    bool CanAcquire() override;
    bool TryAcquire() override;
    // Commit only needs a semaphore; TryAcquire already took the units.
    bool TryAcquireCommit() override { return pSemaphore != nullptr; }
    bool TryAcquireCancel() override;

private:
    static void OnSemaphoreChange(void* self);
    // Keeps the semaphore alive while this object's handler is registered on it.
    GPtr<GSemaphore> pSemaphore;
    int Count;
};
