/*
 * Implements a manual-reset event and a counting semaphore, each built on a mutex and a wait
 * condition, plus a waitable that watches a semaphore for a number of free units. Each state
 * change in UpdateState and ReleaseUnits is made under the object's mutex and notifies its
 * condition. The registered wait handlers then run after the mutex is released. The acquire
 * interface lets a multi-object wait test and take either object without blocking, then commit or
 * cancel.
 */
#include "Gmv/Kernel/GEvent.h"
#include "Gmv/Kernel/GTimer.h"

GEvent::GEvent(bool signaled, bool multiWait) : GWaitable(multiWait), Signaled(signaled) {}

bool GEvent::Wait(unsigned delay)
{
    GMutex::Locker lock(&StateMutex);
    // A delay of 0 only reports the current state.
    if (!Signaled && delay != 0) {
        if (delay == Infinite) {
            while (!Signaled)
                StateCondition.Wait(&StateMutex, Infinite);
        } else {
            // A timed wait waits once and then reports whatever Signaled holds, without retrying.
            StateCondition.Wait(&StateMutex, delay);
        }
    }
    bool result = Signaled;
    if (Pulse) {
        // A pulse releases exactly one waiter.
        Signaled = false;
        Pulse = false;
    }
    return result;
}

void GEvent::UpdateState(bool signaled, bool pulse, bool notifyAll)
{
    StateMutex.Lock();
    Signaled = signaled;
    Pulse = pulse;
    if (notifyAll)
        StateCondition.NotifyAll();
    else
        StateCondition.Notify();
    // Handlers are taken with a reference under the lock and run after it is released. A handler
    // that queries this object then takes the mutex afresh, and the array outlives the call.
    HandlerArray* handlers = GetHandlerArrayAddRef();
    StateMutex.Unlock();
    if (handlers) {
        handlers->CallWaitHandlers();
        handlers->Release();
    }
}

void GEvent::SetEvent() { UpdateState(true, false, true); }
// Notifies a single waiter; the first Wait or TryAcquireCommit that sees the pulse clears it.
void GEvent::PulseEvent() { UpdateState(true, true, false); }

void GEvent::ResetEvent()
{
    GMutex::Locker lock(&StateMutex);
    Signaled = false;
    Pulse = false;
}

bool GEvent::IsSignaled() const
{
    GMutex::Locker lock(&StateMutex);
    return Signaled;
}

bool GEvent::CanAcquire() { return IsSignaled(); }
bool GEvent::TryAcquire() { return IsSignaled(); }

// Only a pulse is consumed; a set event stays signalled for the other waiters.
bool GEvent::TryAcquireCommit()
{
    GMutex::Locker lock(&StateMutex);
    if (Pulse) {
        Signaled = false;
        Pulse = false;
    }
    return true;
}

GSemaphore::GSemaphore(int maxValue, bool multiWait) : GWaitable(multiWait), MaxValue(maxValue) {}

int GSemaphore::GetValue() const
{
    GMutex::Locker lock(&ValueMutex);
    return Value;
}

int GSemaphore::GetAvailable() const
{
    GMutex::Locker lock(&ValueMutex);
    return MaxValue - Value;
}

// Value counts units taken, so obtaining raises it and waits while Value + count would exceed
// MaxValue.
bool GSemaphore::ObtainSemaphore(int count, unsigned delay)
{
    if (count > MaxValue || count < 0)
        return false;
    GMutex::Locker lock(&ValueMutex);
    UInt64 start = GTimer::GetTicks();
    while (Value + count > MaxValue) {
        if (delay == 0)
            return false;
        if (delay == Infinite) {
            ValueCondition.Wait(&ValueMutex, Infinite);
            continue;
        }
        // Elapsed ticks over 1000 come off the delay so repeated wakeups don't extend it: a delay
        // of 50 with 20 used waits at most 30 more.
        UInt64 used = (GTimer::GetTicks() - start) / 1000;
        if (used >= delay)
            return false;
        // A false return from the condition ends the wait as failed.
        if (!ValueCondition.Wait(&ValueMutex, delay - (unsigned)used))
            return false;
    }
    Value += count;
    return true;
}

int GSemaphore::ReleaseUnits(int count, bool wakeAll)
{
    ValueMutex.Lock();
    // Releasing more than was taken clamps Value at 0.
    Value = Value - count < 0 ? 0 : Value - count;
    if (wakeAll)
        ValueCondition.NotifyAll();
    else
        ValueCondition.Notify();
    HandlerArray* handlers = GetHandlerArrayAddRef();
    ValueMutex.Unlock();
    if (handlers) {
        handlers->CallWaitHandlers();
        handlers->Release();
    }
    // Read again under the lock, so it may already reflect other threads.
    return GetValue();
}

bool GSemaphore::ReleaseSemaphore(int count)
{
    if (count == 0)
        return true;
    // More than one unit wakes every waiter, since several may now fit.
    ReleaseUnits(count, count != 1);
    return true;
}

int GSemaphore::operator++()
{
    ObtainSemaphore(1, Infinite);
    return GetValue();
}

int GSemaphore::operator+=(int count)
{
    ObtainSemaphore(count, Infinite);
    return GetValue();
}

int GSemaphore::operator--() { return ReleaseUnits(1, false); }
int GSemaphore::operator-=(int count) { return ReleaseUnits(count, true); }

GSemaphoreWaitableIncrement* GSemaphore::CreateWaitableIncrement(int count)
{
    return new GSemaphoreWaitableIncrement(this, count);
}

bool GSemaphore::IsSignaled() const { return GetAvailable() > 0; }
bool GSemaphore::CanAcquire() { return GetAvailable() > 0; }
bool GSemaphore::TryAcquire() { return ObtainSemaphore(1, 0); }
// Gives back the unit TryAcquire took.
bool GSemaphore::TryAcquireCancel() { return ReleaseSemaphore(1); }

GSemaphoreWaitableIncrement::GSemaphoreWaitableIncrement(GSemaphore* semaphore, int count)
    : GWaitable(true), pSemaphore(semaphore), Count(count)
{
    // Forwards the semaphore's changes to this object's own handlers, so a multi-object wait on it
    // is woken.
    if (pSemaphore)
        pSemaphore->AddWaitHandler(&OnSemaphoreChange, this);
}

GSemaphoreWaitableIncrement::~GSemaphoreWaitableIncrement()
{
    if (pSemaphore)
        pSemaphore->RemoveWaitHandler(&OnSemaphoreChange, this);
}

void GSemaphoreWaitableIncrement::OnSemaphoreChange(void* self)
{
    static_cast<GSemaphoreWaitableIncrement*>(self)->CallWaitHandlers();
}

// Signalled while at least Count units are free.
bool GSemaphoreWaitableIncrement::IsSignaled() const { return pSemaphore && pSemaphore->GetAvailable() >= Count; }
bool GSemaphoreWaitableIncrement::CanAcquire() { return IsSignaled(); }
bool GSemaphoreWaitableIncrement::TryAcquire() { return pSemaphore && pSemaphore->ObtainSemaphore(Count, 0); }
bool GSemaphoreWaitableIncrement::TryAcquireCancel() { return pSemaphore && pSemaphore->ReleaseSemaphore(Count); }
