// Intrusive reference counting of the movie player.
//
// An object created with new (the class-level operator below) starts with
// count 1 and deletes itself at its last Release. An object embedded in
// another, on the stack or in static storage is not counted at all. Which one
// an object is, its base constructor learns from the allocating new: new
// records the block under construction (per thread), and the constructor
// claims it when its own address lies inside. (A class whose counted base is
// constructed after another base that itself embeds counted objects must not
// be created with new; no class of the player does that.)
//
// A class made in great numbers may skip the claim: its objects are made
// only with new, through its own operator new (which records no block), and
// its base is constructed with GRefCountHeapOnly, which starts the count at 1.
#pragma once

#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GTypes.h"
#include <atomic>
#include <new>

class GRefCountBaseImpl;

// The constructor tag of a counted class made only with its own operator new
// (one that records no block), never embedded, on the stack or static.
struct GRefCountHeapOnly
{
};

// The two operations of a counting mode.
struct GRefCountImpl
{
    void (*AddRef)(GRefCountBaseImpl*);
    void (*Release)(GRefCountBaseImpl*);
};

// Shared record through which weak pointers learn that their object died.
struct GWeakPtrProxy
{
    SInt32 RefCount;
    bool Alive;

    void AddRef() { ++RefCount; }
    void Release()
    {
        if (--RefCount == 0)
            GMemory::Free(this);
    }
    bool IsAlive() const { return Alive; }
};

class GRefCountBaseImpl
{
public:
    GRefCountBaseImpl();
    // Heap objects take heapTable; others embeddedTable (no-op when null).
    GRefCountBaseImpl(const GRefCountImpl* heapTable, const GRefCountImpl* embeddedTable);
    // A heap object with plain counting, its block not claimed.
    explicit GRefCountBaseImpl(GRefCountHeapOnly) : RefCount(1), pImpl(&PlainTable), pWeakProxy(nullptr) {}
    virtual ~GRefCountBaseImpl()
    {
        if (pWeakProxy)
            DropWeakProxy();
    }

    GRefCountBaseImpl(const GRefCountBaseImpl&) : GRefCountBaseImpl() {}
    GRefCountBaseImpl& operator=(const GRefCountBaseImpl&) { return *this; }

    // 0 plain counting, 1 interlocked counting. False for uncounted objects.
    bool SetRefCountMode(unsigned mode);

    // Plain counting (the common mode) is inline: script values copy
    // references on nearly every action.
    void AddRef() { AddRefInline(); }
    // The same, inline even where the compiler would rather call it (for
    // what every script call counts).
    __attribute__((always_inline)) void AddRefInline()
    {
        if (pImpl == &PlainTable)
            RefCount.store(RefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        else
            pImpl->AddRef(this);
    }
    __attribute__((always_inline)) void Release()
    {
        if (pImpl == &PlainTable) {
            SInt32 old = RefCount.load(std::memory_order_relaxed);
            if (old != 1) {
                RefCount.store(old - 1, std::memory_order_relaxed);
                return;
            }
            ReleaseLastPlain();
            return;
        }
        pImpl->Release(this);
    }
    // Adds a reference unless the count already reached 0 (the object is
    // being destroyed on another thread); uncounted objects always succeed.
    bool AddRefNotZero();

    SInt32 GetRefCount() const { return RefCount.load(std::memory_order_relaxed); }
    // Counted plainly: a heap object of one thread.
    bool IsPlainCounted() const { return pImpl == &PlainTable; }
    // Whether a weak pointer was ever taken to the object.
    bool HasWeakProxy() const { return pWeakProxy != nullptr; }
    bool IsHeapObject() const;
    bool IsThreadSafe() const;

    // Creates the weak proxy on first use; returns it with a new reference (null when out of memory).
    GWeakPtrProxy* GetWeakProxy()
    {
        if (!pWeakProxy)
            return MakeWeakProxy();
        pWeakProxy->AddRef();
        return pWeakProxy;
    }

    // Never throws: when the allocator refuses, new gives null and no
    // constructor runs, so that the caller's null test sees the failure.
    static void* operator new(size_t size) noexcept;
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void  operator delete(void* p) { GMemory::Free(p); }
    static void  operator delete(void* p, const std::nothrow_t&) noexcept { GMemory::Free(p); }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void  operator delete(void*, void*) noexcept {}

    static const GRefCountImpl NoOpTable;
    static const GRefCountImpl PlainTable;
    static const GRefCountImpl ThreadSafeTable;

    static void AddRefPlain(GRefCountBaseImpl* o);
    static void ReleasePlain(GRefCountBaseImpl* o);
    static void AddRefThreadSafe(GRefCountBaseImpl* o);
    static void ReleaseThreadSafe(GRefCountBaseImpl* o);

private:
    static bool ClaimHeapBlock(const void* self);
    // The last reference of a plainly counted object goes.
    void ReleaseLastPlain();
    GWeakPtrProxy* MakeWeakProxy();
    // The object dies: its weak pointers learn it.
    void DropWeakProxy();

    std::atomic<SInt32> RefCount;
    const GRefCountImpl* pImpl;
    GWeakPtrProxy* pWeakProxy;
};

// The typed base every counted class derives from.
template <class T>
class GRefCountBase : public GRefCountBaseImpl
{
public:
    GRefCountBase() = default;
    GRefCountBase(const GRefCountImpl* heapTable, const GRefCountImpl* embeddedTable)
        : GRefCountBaseImpl(heapTable, embeddedTable) {}
    explicit GRefCountBase(GRefCountHeapOnly tag) : GRefCountBaseImpl(tag) {}
};
