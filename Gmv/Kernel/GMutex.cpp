/*
 * Builds a waitable mutex and a condition variable on top of standard mutexes. GMutex keeps its
 * owner id and nesting depth under StateMutex and wakes blocked lockers through Released. Its
 * acquire-interface methods let a GWaitable wait take it; when the caller already holds a
 * recursive mutex, it hands out LockedInterface instead. GWaitCondition keeps one stack-allocated
 * WaitRecord per waiter in a FIFO list. Wait drops every nesting level with ReleaseAll, sleeps on
 * its own record, then restores the levels with RelockAll.
 */
#include "Gmv/Kernel/GMutex.h"
#include "Gmv/Kernel/GThreadId.h"

#include <chrono>

bool GMutex_AreadyLockedAcquireInterface::TryAcquire() { return pMutex->TryAcquire(); }
bool GMutex_AreadyLockedAcquireInterface::TryAcquireCommit() { return pMutex->TryAcquireCommit(); }
bool GMutex_AreadyLockedAcquireInterface::TryAcquireCancel() { return pMutex->TryAcquireCancel(); }

GMutex::GMutex(bool recursive, bool multiWait)
    : GWaitable(multiWait), Recursive(recursive), LockedInterface(this)
{
}

GMutex::~GMutex() {}

bool GMutex::LockImpl(bool wait)
{
    UInt32 self = GThreadId::Current();
    std::unique_lock<std::mutex> lock(StateMutex);
    // A recursive mutex owned by the caller is entered again. A plain mutex held by the caller
    // makes Lock block and TryLock return false.
    while (LockCount > 0 && !(Recursive && Owner == self)) {
        if (!wait)
            return false;
        Released.wait(lock);
    }
    Owner = self;
    ++LockCount;
    return true;
}

void GMutex::Lock() { LockImpl(true); }
bool GMutex::TryLock() { return LockImpl(false); }

void GMutex::Unlock()
{
    // The handler array is referenced before the state changes and released only at the end, so it
    // stays alive while its handlers run outside StateMutex.
    HandlerArray* handlers = GetHandlerArrayAddRef();
    bool wasLast = false;
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        // An Unlock with no level held changes nothing and calls no handlers.
        if (LockCount > 0) {
            wasLast = --LockCount == 0;
            if (wasLast) {
                Owner = 0;
                // Under the lock: once it is released a waiter may destroy the mutex.
                Released.notify_one();
            }
        }
    }
    if (handlers) {
        if (wasLast)
            handlers->CallWaitHandlers();
        handlers->Release();
    }
}

unsigned GMutex::GetLockCount() const
{
    std::lock_guard<std::mutex> lock(StateMutex);
    return LockCount;
}

bool GMutex::IsLockedByAnotherThread()
{
    std::lock_guard<std::mutex> lock(StateMutex);
    if (LockCount == 0)
        return false;
    return !Recursive || Owner != GThreadId::Current();
}

unsigned GMutex::ReleaseAll()
{
    unsigned n;
    {
        std::lock_guard<std::mutex> lock(StateMutex);
        n = LockCount;
        LockCount = 0;
        Owner = 0;
        // Every blocked locker is woken; one wins the mutex and the rest loop back to waiting in
        // LockImpl.
        Released.notify_all();
    }
    CallWaitHandlers();
    return n;
}

void GMutex::RelockAll(unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        Lock();
}

bool GMutex::IsSignaled() const
{
    std::lock_guard<std::mutex> lock(StateMutex);
    return LockCount == 0;
}

GAcquireInterface* GMutex::GetAcquireInterface()
{
    std::lock_guard<std::mutex> lock(StateMutex);
    // Only a recursive owner gets LockedInterface. A caller holding a plain mutex is handed the
    // mutex itself, whose CanAcquire then returns false.
    if (LockCount != 0 && Recursive && Owner == GThreadId::Current())
        return &LockedInterface;
    return this;
}

bool GMutex::CanAcquire() { return !IsLockedByAnotherThread(); }
bool GMutex::TryAcquire() { return TryLock(); }
bool GMutex::TryAcquireCommit() { return true; }
// Undoes a successful TryAcquire by dropping the level it took.
bool GMutex::TryAcquireCancel()
{
    Unlock();
    return true;
}

struct GWaitCondition::WaitRecord
{
    std::mutex M;
    std::condition_variable CV;
    bool Signaled = false;
    WaitRecord* pNext = nullptr;
    WaitRecord* pPrev = nullptr;
};

GWaitCondition::GWaitCondition() {}
GWaitCondition::~GWaitCondition() {}

void GWaitCondition::Unlink(WaitRecord* r)
{
    if (r->pPrev) r->pPrev->pNext = r->pNext; else pHead = r->pNext;
    if (r->pNext) r->pNext->pPrev = r->pPrev; else pTail = r->pPrev;
    r->pNext = r->pPrev = nullptr;
}

bool GWaitCondition::Wait(GMutex* mutex, unsigned delay)
{
    if (!mutex)
        return false;
    {
        // Only the holder may wait (and a plain mutex's holder is one too).
        std::lock_guard<std::mutex> state(mutex->StateMutex);
        if (mutex->LockCount == 0 || mutex->Owner != GThreadId::Current())
            return false;
    }
    // The record lives on this thread's stack, so it must be out of the queue before Wait returns.
    // Notify unlinks it when signalling; otherwise the block below does.
    WaitRecord record;
    {
        std::lock_guard<std::mutex> q(QueueLock);
        // The record is appended at the tail, so Notify wakes waiters in arrival order.
        record.pPrev = pTail;
        if (pTail) pTail->pNext = &record; else pHead = &record;
        pTail = &record;
    }
    // The record is queued before the mutex is released. A thread that locks the mutex as soon as
    // it is free and then notifies therefore already finds this record.
    unsigned levels = mutex->ReleaseAll();
    {
        std::unique_lock<std::mutex> lock(record.M);
        // The predicate forms ignore spurious wakeups. Infinite selects an unbounded wait.
        if (delay == GWaitable::Infinite)
            record.CV.wait(lock, [&] { return record.Signaled; });
        else
            record.CV.wait_for(lock, std::chrono::milliseconds(delay), [&] { return record.Signaled; });
    }
    bool result;
    {
        // Notify signals under the queue lock: once we hold it, nobody touches the record.
        std::lock_guard<std::mutex> q(QueueLock);
        std::lock_guard<std::mutex> lock(record.M);
        result = record.Signaled;
        // If a time-out races with Notify, the wait still counts as signalled when Signaled was
        // set before this thread took the queue lock.
        if (!result)
            Unlink(&record);
    }
    // The mutex is relocked even after a time-out, so the caller holds it again at the same depth;
    // a mutex held twice before Wait is locked twice here.
    mutex->RelockAll(levels);
    return result;
}

void GWaitCondition::Notify()
{
    std::lock_guard<std::mutex> q(QueueLock);
    if (WaitRecord* r = pHead) {
        Unlink(r);
        std::lock_guard<std::mutex> lock(r->M);
        r->Signaled = true;
        r->CV.notify_one();
    }
}

void GWaitCondition::NotifyAll()
{
    std::lock_guard<std::mutex> q(QueueLock);
    while (WaitRecord* r = pHead) {
        Unlink(r);
        std::lock_guard<std::mutex> lock(r->M);
        r->Signaled = true;
        // Each record has its own condition variable, so each waiter gets exactly one notify_one.
        r->CV.notify_one();
    }
}
