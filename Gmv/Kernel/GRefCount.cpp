#include "Gmv/Kernel/GRefCount.h"

#include <vector>

namespace {

// Blocks handed out by operator new whose counted base has not run yet. A
// small stack per thread: constructing one object may create others first.
struct PendingBlocks
{
    enum { Capacity = 16 };
    const char* Start[Capacity];
    size_t Size[Capacity];
    unsigned Count;
};
thread_local PendingBlocks tPending = {};

// Deleting an object releases what it held, which may delete the next
// object, and so on: a chain of a million objects that only their
// predecessor holds (a list a script built) would take a million frames of
// native stack. The deletes that the deepest allowed one sets off wait in a
// list, and that delete works through them before it returns: the stack
// stays bounded, and every delete still ends inside the delete that caused it.
// The depth is plain thread data (no guard on its reads); the waiting list
// is touched at the deepest allowed delete only.
enum { MaxDeleteDepth = 256 };
thread_local unsigned tDeleteDepth = 0;
thread_local std::vector<GRefCountBaseImpl*> tWaitingDeletes;

// The deepest allowed delete, and those beyond it.
__attribute__((noinline)) void DeleteDeep(GRefCountBaseImpl* o, unsigned depth)
{
    if (depth >= MaxDeleteDepth) {
        tWaitingDeletes.push_back(o);
        return;
    }
    tDeleteDepth = depth + 1;
    delete o;
    std::vector<GRefCountBaseImpl*>& waiting = tWaitingDeletes;
    while (!waiting.empty()) {
        GRefCountBaseImpl* next = waiting.back();
        waiting.pop_back();
        delete next;
    }
    tDeleteDepth = depth;
}

inline void DeleteCounted(GRefCountBaseImpl* o)
{
    const unsigned depth = tDeleteDepth;
    if (depth + 1 >= MaxDeleteDepth) {
        DeleteDeep(o, depth);
        return;
    }
    tDeleteDepth = depth + 1;
    delete o;
    tDeleteDepth = depth;
}

} // namespace

const GRefCountImpl GRefCountBaseImpl::NoOpTable = {
    [](GRefCountBaseImpl*) {}, [](GRefCountBaseImpl*) {}};
const GRefCountImpl GRefCountBaseImpl::PlainTable = {
    &GRefCountBaseImpl::AddRefPlain, &GRefCountBaseImpl::ReleasePlain};
const GRefCountImpl GRefCountBaseImpl::ThreadSafeTable = {
    &GRefCountBaseImpl::AddRefThreadSafe, &GRefCountBaseImpl::ReleaseThreadSafe};

void* GRefCountBaseImpl::operator new(size_t size) noexcept
{
    void* p = GMemory::Alloc(size);
    if (p) {
        PendingBlocks& pending = tPending;
        if (pending.Count == PendingBlocks::Capacity) {
            // Drop the oldest record; nesting this deep does not occur.
            for (unsigned i = 1; i < PendingBlocks::Capacity; ++i) {
                pending.Start[i - 1] = pending.Start[i];
                pending.Size[i - 1] = pending.Size[i];
            }
            --pending.Count;
        }
        pending.Start[pending.Count] = static_cast<const char*>(p);
        pending.Size[pending.Count] = size;
        ++pending.Count;
    }
    return p;
}

namespace {

// An older record than the last: objects made while another's operator new
// and constructor are apart (a member initialiser that makes one).
__attribute__((noinline)) bool ClaimOlderBlock(PendingBlocks& pending, const char* s)
{
    for (unsigned i = pending.Count - 1; i-- > 0;) {
        if (s >= pending.Start[i] && s < pending.Start[i] + pending.Size[i]) {
            for (unsigned j = i + 1; j < pending.Count; ++j) {
                pending.Start[j - 1] = pending.Start[j];
                pending.Size[j - 1] = pending.Size[j];
            }
            --pending.Count;
            return true;
        }
    }
    return false;
}

} // namespace

// Inline in the constructor: every counted object's construction asks.
inline __attribute__((always_inline)) bool GRefCountBaseImpl::ClaimHeapBlock(const void* self)
{
    PendingBlocks& pending = tPending;
    unsigned n = pending.Count;
    if (n == 0)
        return false;
    // Nearly always the block of the object under construction is the last
    // one handed out.
    const char* s = static_cast<const char*>(self);
    if (s >= pending.Start[n - 1] && s < pending.Start[n - 1] + pending.Size[n - 1]) {
        pending.Count = n - 1;
        return true;
    }
    return ClaimOlderBlock(pending, s);
}

GRefCountBaseImpl::GRefCountBaseImpl()
    : GRefCountBaseImpl(&PlainTable, nullptr)
{
}

GRefCountBaseImpl::GRefCountBaseImpl(const GRefCountImpl* heapTable, const GRefCountImpl* embeddedTable)
    : pWeakProxy(nullptr)
{
    if (ClaimHeapBlock(this)) {
        RefCount.store(1, std::memory_order_relaxed);
        pImpl = heapTable;
    } else {
        RefCount.store(0, std::memory_order_relaxed);
        pImpl = embeddedTable ? embeddedTable : &NoOpTable;
    }
}

void GRefCountBaseImpl::DropWeakProxy()
{
    pWeakProxy->Alive = false;
    pWeakProxy->Release();
    pWeakProxy = nullptr;
}

bool GRefCountBaseImpl::AddRefNotZero()
{
    if (pImpl == &NoOpTable)
        return true;
    SInt32 count = RefCount.load(std::memory_order_relaxed);
    while (count != 0) {
        if (RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    }
    return false;
}

bool GRefCountBaseImpl::IsHeapObject() const { return pImpl != &NoOpTable; }
bool GRefCountBaseImpl::IsThreadSafe() const { return pImpl == &ThreadSafeTable; }

bool GRefCountBaseImpl::SetRefCountMode(unsigned mode)
{
    if (pImpl == &NoOpTable)
        return false;
    if (mode == 0)
        pImpl = &PlainTable;
    else if (mode == 1)
        pImpl = &ThreadSafeTable;
    else
        return false;
    return true;
}

GWeakPtrProxy* GRefCountBaseImpl::MakeWeakProxy()
{
    void* mem = GMemory::Alloc(sizeof(GWeakPtrProxy));
    if (!mem)
        return nullptr;
    pWeakProxy = new (mem) GWeakPtrProxy{1, true};
    pWeakProxy->AddRef();
    return pWeakProxy;
}

void GRefCountBaseImpl::AddRefPlain(GRefCountBaseImpl* o)
{
    o->RefCount.store(o->RefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void GRefCountBaseImpl::ReleasePlain(GRefCountBaseImpl* o)
{
    SInt32 old = o->RefCount.load(std::memory_order_relaxed);
    o->RefCount.store(old - 1, std::memory_order_relaxed);
    if (old == 1)
        DeleteCounted(o);
}

void GRefCountBaseImpl::ReleaseLastPlain()
{
    RefCount.store(0, std::memory_order_relaxed);
    DeleteCounted(this);
}

void GRefCountBaseImpl::AddRefThreadSafe(GRefCountBaseImpl* o)
{
    o->RefCount.fetch_add(1, std::memory_order_relaxed);
}

void GRefCountBaseImpl::ReleaseThreadSafe(GRefCountBaseImpl* o)
{
    if (o->RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DeleteCounted(o);
}
