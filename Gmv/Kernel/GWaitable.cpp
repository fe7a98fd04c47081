/*
 * Implements waiting on and acquiring waitable objects by means of wait handlers. A multi-wait
 * object owns a counted HandlerArray. A wait registers a handler that pulses a GEvent on its own
 * stack, rechecks after registering, then loops until its condition holds or the delay runs out,
 * and removes the handler before returning. Waits on several objects register one shared handler
 * on each and use the objects' GAcquireInterface to take all of them or the first free one.
 */
#include "Gmv/Kernel/GWaitable.h"
#include "Gmv/Kernel/GEvent.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GTimer.h"

#include <new>

GDefaultAcquireInterface* GDefaultAcquireInterface::GetDefaultAcquireInterface()
{
    static GDefaultAcquireInterface instance;
    return &instance;
}

void GWaitable::HandlerArray::Release()
{
    // fetch_sub returns the prior count, so only the release that takes it from 1 to 0 destroys
    // the array; it was placement-constructed in GMemory, hence the explicit destructor call and
    // Free.
    if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        this->~HandlerArray();
        GMemory::Free(this);
    }
}

void GWaitable::HandlerArray::CallWaitHandlers()
{
    GLock::Locker guard(&HandlersLock);
    UPInt n = Handlers.GetSize();
    if (n == 1) {
        // A single handler is called through a copy of its entry, not through a reference into the
        // array.
        HandlerStruct h = Handlers[0];
        h.Handler(h.pUserData);
    } else if (n > 1) {
        // A handler may add or remove handlers: call them from a copy.
        garray<HandlerStruct> copy(Handlers);
        for (const HandlerStruct& h : copy)
            h.Handler(h.pUserData);
    }
}

GWaitable::GWaitable(bool enableMultiWait) : pHandlers(nullptr)
{
    SetRefCountMode(1);
    if (enableMultiWait) {
        // Without multi-wait, or if this allocation fails, pHandlers stays null: handler
        // registration then fails, so Wait returns false unless the object is already signalled.
        void* mem = GMemory::Alloc(sizeof(HandlerArray));
        if (mem)
            pHandlers = new (mem) HandlerArray;
    }
}

GWaitable::~GWaitable()
{
    // Drops only this object's reference; a CallWaitHandlers in progress keeps the array alive
    // through its own.
    if (pHandlers)
        pHandlers->Release();
}

bool GWaitable::AddWaitHandler(WaitHandler handler, void* data)
{
    if (!pHandlers)
        return false;
    GLock::Locker guard(&pHandlers->HandlersLock);
    return pHandlers->Handlers.PushBack(HandlerArray::HandlerStruct{handler, data});
}

bool GWaitable::RemoveWaitHandler(WaitHandler handler, void* data)
{
    if (!pHandlers)
        return false;
    GLock::Locker guard(&pHandlers->HandlersLock);
    HandlerArray::HandlerStruct key{handler, data};
    // Removes the first entry matching both function and data, so a handler added twice needs two
    // removals.
    for (UPInt i = 0; i < pHandlers->Handlers.GetSize(); ++i) {
        if (pHandlers->Handlers[i] == key) {
            pHandlers->Handlers.RemoveAt(i);
            return true;
        }
    }
    return false;
}

GWaitable::HandlerArray* GWaitable::GetHandlerArrayAddRef()
{
    if (pHandlers)
        pHandlers->AddRef();
    return pHandlers;
}

void GWaitable::CallWaitHandlers()
{
    if (HandlerArray* h = GetHandlerArrayAddRef()) {
        h->CallWaitHandlers();
        h->Release();
    }
}

namespace {
struct SingleWaitData
{
    GWaitable* Object;
    GEvent* Event;
};
void PulseWhenSignaled(void* data)
{
    SingleWaitData* d = static_cast<SingleWaitData*>(data);
    if (d->Object->IsSignaled())
        d->Event->PulseEvent();
}

// Waits on event until done() or the delay runs out.
template <class Done>
bool WaitLoop(GEvent& event, unsigned delay, Done done)
{
    // The clock is read only for a finite delay; GetTicks gives microseconds, hence the division
    // by 1000 below.
    UInt64 start = delay == GWaitable::Infinite ? 0 : GTimer::GetTicks();
    unsigned remaining = delay;
    for (;;) {
        if (!event.Wait(remaining))
            return false;
        if (done())
            return true;
        if (delay != GWaitable::Infinite) {
            UInt64 used = (GTimer::GetTicks() - start) / 1000;
            if (used >= delay)
                return false;
            // Example: delay 100 with 40 ms used waits at most 60 more; wakes that do not satisfy
            // done() use up the budget without resetting it.
            remaining = delay - (unsigned)used;
        }
    }
}
} // namespace

bool GWaitable::Wait(unsigned delay)
{
    if (IsSignaled())
        return true;
    if (delay == 0)
        return false;
    GEvent event;
    SingleWaitData data{this, &event};
    if (!AddWaitHandler(&PulseWhenSignaled, &data))
        return false;
    // The second check covers a signal that arrived between the first check and AddWaitHandler,
    // which would have pulsed no one.
    bool result = IsSignaled() || WaitLoop(event, delay, [this] { return IsSignaled(); });
    // data and event live in this frame, so the handler must be removed before returning.
    RemoveWaitHandler(&PulseWhenSignaled, &data);
    return result;
}

bool GWaitable::Acquire(unsigned delay)
{
    GWaitable* self = this;
    // Goes through the multi-object path with a one-element array; success is index 0.
    return GAcquireInterface::AcquireOneOfMultipleObjects(&self, 1, delay) == 0;
}

namespace {

struct MultiWaitData
{
    GAcquireInterface** Interfaces;
    unsigned Count;
    GEvent* Event;
    bool All;
};

void PulseWhenAcquirable(void* data)
{
    MultiWaitData* d = static_cast<MultiWaitData*>(data);
    bool all = true, any = false;
    for (unsigned i = 0; i < d->Count; ++i) {
        bool can = d->Interfaces[i]->CanAcquire();
        all = all && can;
        any = any || can;
    }
    if (d->All ? all : any)
        d->Event->PulseEvent();
}

bool TryAcquireAll(GAcquireInterface** interfaces, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!interfaces[i]->TryAcquire()) {
            // Cancels, in reverse, only those already taken, so a failed attempt holds nothing;
            // commits come only after every TryAcquire has succeeded.
            while (i-- > 0)
                interfaces[i]->TryAcquireCancel();
            return false;
        }
    }
    for (unsigned i = 0; i < count; ++i)
        interfaces[i]->TryAcquireCommit();
    return true;
}

int TryAcquireOne(GAcquireInterface** interfaces, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        // The lowest index that succeeds wins; later objects are not tried.
        if (interfaces[i]->TryAcquire()) {
            interfaces[i]->TryAcquireCommit();
            return (int)i;
        }
    }
    return -1;
}

// Interfaces of the objects: on the stack for up to 32 objects.
class InterfaceList
{
public:
    InterfaceList(GWaitable** objects, unsigned count) : Count(count)
    {
        // Up to 32 interfaces use the inline array; more go on the heap, and a failed allocation
        // leaves pList null, which both callers treat as failure.
        pList = count <= 32 ? Local : static_cast<GAcquireInterface**>(GMemory::Alloc(count * sizeof(void*)));
        if (pList)
            for (unsigned i = 0; i < count; ++i)
                pList[i] = objects[i]->GetAcquireInterface();
    }
    ~InterfaceList()
    {
        if (pList != Local)
            GMemory::Free(pList);
    }
    GAcquireInterface** pList;
    unsigned Count;

private:
    GAcquireInterface* Local[32];
};

// Registers the pulse handler on every object; undoes it on failure.
bool RegisterAll(GWaitable** objects, unsigned count, MultiWaitData* data)
{
    for (unsigned i = 0; i < count; ++i) {
        if (!objects[i]->AddWaitHandler(&PulseWhenAcquirable, data)) {
            while (i-- > 0)
                objects[i]->RemoveWaitHandler(&PulseWhenAcquirable, data);
            return false;
        }
    }
    return true;
}
void UnregisterAll(GWaitable** objects, unsigned count, MultiWaitData* data)
{
    for (unsigned i = count; i-- > 0;)
        objects[i]->RemoveWaitHandler(&PulseWhenAcquirable, data);
}

} // namespace

bool GAcquireInterface::AcquireMultipleObjects(GWaitable** objects, unsigned count, unsigned delay)
{
    // No objects counts as success here, but as -1 in AcquireOneOfMultipleObjects.
    if (!objects || count == 0)
        return true;
    InterfaceList list(objects, count);
    if (!list.pList)
        return false;
    if (TryAcquireAll(list.pList, count))
        return true;
    if (delay == 0)
        return false;
    GEvent event;
    MultiWaitData data{list.pList, count, &event, true};
    if (!RegisterAll(objects, count, &data))
        return false;
    bool result = TryAcquireAll(list.pList, count) ||
                  WaitLoop(event, delay, [&] { return TryAcquireAll(list.pList, count); });
    UnregisterAll(objects, count, &data);
    return result;
}

int GAcquireInterface::AcquireOneOfMultipleObjects(GWaitable** objects, unsigned count, unsigned delay)
{
    if (!objects || count == 0)
        return -1;
    InterfaceList list(objects, count);
    if (!list.pList)
        return -1;
    int index = TryAcquireOne(list.pList, count);
    if (index >= 0 || delay == 0)
        return index;
    GEvent event;
    MultiWaitData data{list.pList, count, &event, false};
    if (!RegisterAll(objects, count, &data))
        return -1;
    index = TryAcquireOne(list.pList, count);
    // The lambda stores each attempt's index, so index is the acquired object, or -1 when the wait
    // timed out.
    if (index < 0)
        WaitLoop(event, delay, [&] { return (index = TryAcquireOne(list.pList, count)) >= 0; });
    UnregisterAll(objects, count, &data);
    return index;
}
