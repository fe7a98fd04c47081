// Waitable objects of the kernel. A GWaitable can be waited on; with
// multi-wait support it keeps wait handlers that every state change calls,
// which is how waits on several objects work. Each waitable offers a
// GAcquireInterface so that several objects can be acquired together.
// Times are milliseconds; GWaitable::Infinite waits without time-out.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GLock.h"
#include "Gmv/Kernel/GRefCount.h"
#include <atomic>

class GWaitable;

class GAcquireInterface
{
public:
    virtual ~GAcquireInterface() {}
    virtual bool CanAcquire() { return true; }
    virtual bool TryAcquire() { return true; }
    virtual bool TryAcquireCommit() { return true; }
    virtual bool TryAcquireCancel() { return true; }

    // All objects at once; false on time-out (nothing stays acquired).
    static bool AcquireMultipleObjects(GWaitable** objects, unsigned count, unsigned delay);
    // The first object that can be acquired: its index, or -1 on time-out.
    static int AcquireOneOfMultipleObjects(GWaitable** objects, unsigned count, unsigned delay);
};

class GDefaultAcquireInterface : public GAcquireInterface
{
public:
    static GDefaultAcquireInterface* GetDefaultAcquireInterface();
};

class GWaitable : public GRefCountBase<GWaitable>
{
public:
    enum : unsigned { Infinite = 0xFFFFFFFFu };
    typedef void (*WaitHandler)(void* data);

    // The handlers of a multi-wait object, counted so that a notification can
    // call them outside the object's own lock.
    class HandlerArray
    {
    public:
        struct HandlerStruct
        {
            WaitHandler Handler;
            void* pUserData;
            bool operator==(const HandlerStruct& o) const { return Handler == o.Handler && pUserData == o.pUserData; }
        };
        HandlerArray() { Handlers.SetKeepOnEmpty(true); }
        void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
        void Release();
        void CallWaitHandlers();

        std::atomic<SInt32> RefCount{1};
        garray<HandlerStruct> Handlers;
        GLock HandlersLock{0};
    };

    explicit GWaitable(bool enableMultiWait = false);
    ~GWaitable() override;

    bool AddWaitHandler(WaitHandler handler, void* data);
    bool RemoveWaitHandler(WaitHandler handler, void* data);
    void CallWaitHandlers();
    // Takes a reference on the handler array (null without multi-wait).
    HandlerArray* GetHandlerArrayAddRef();

    // True once signalled; false on time-out or without multi-wait support.
    bool Wait(unsigned delay = Infinite);
    // Acquires this object alone.
    bool Acquire(unsigned delay = Infinite);

    virtual bool IsSignaled() const { return true; }
    virtual GAcquireInterface* GetAcquireInterface() { return GDefaultAcquireInterface::GetDefaultAcquireInterface(); }

protected:
    HandlerArray* pHandlers;
};
