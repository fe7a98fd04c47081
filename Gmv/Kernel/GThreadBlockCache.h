// GThreadBlockCache: one thread's spare small blocks of one standard
// allocator, so that most allocations and frees of small blocks take no lock
// and do no buddy work.
//
// A cached block stays allocated in the buddy system's eyes (its level tag
// keeps the allocated bit), so it never merges while a thread holds it; its
// payload links it into a batch. A bin holds two batches of up to Capacity
// blocks (the one in use and a full or empty spare), so that a thread going
// back and forth around a batch boundary swaps them instead of touching
// shared state. Beyond those, a thread keeps a reserve of full batches of its
// own (up to about 256 KiB a level), so that a thread whose live blocks
// outgrow its two batches gets its own blocks back, still in its core's
// cache, instead of blocks another core wrote last. Whole batches move in one
// step between bins, reserves and the allocator's depot (GBlockDepot), which
// every thread shares; only when the reserve and the depot are empty, or both
// over their limits, do blocks go to or come from the buddy systems. The counters are the thread's share of the allocator's statistics:
// written only by their thread, read by GetStats, which folds them into the
// allocator's record.
#pragma once

#include "Gmv/Kernel/GShortLock.h"
#include "Gmv/Kernel/GTypes.h"
#include <atomic>

class GStandardAllocator;

struct GThreadBlockCache
{
    // Levels served from the caches: family A 48..768 bytes, family B 32..1024.
    enum { FamilyALevels = 5, FamilyBLevels = 6, BinCount = FamilyALevels + FamilyBLevels, LargestBlock = 1024 };

    // Monotonic counters; only the owning thread writes them.
    struct Counter
    {
        std::atomic<UInt64> Value;
        void Add(UInt64 v) { Value.store(Value.load(std::memory_order_relaxed) + v, std::memory_order_relaxed); }
        UInt64 Get() const { return Value.load(std::memory_order_relaxed); }
    };

    struct Bin
    {
        UByte* Loaded;        // blocks handed out and taken back first
        UInt32 LoadedCount;
        UInt32 Capacity;      // blocks in a full batch
        UByte* Spare;         // empty, or a full batch
        UInt32 SpareCount;
        UByte* Reserve;       // full batches, chained like the depot's
        UInt32 ReserveCount;
        UInt32 MaxReserve;
        Counter Allocs;       // blocks of this bin handed out and taken back
        Counter Frees;
    };

    // Counters of the whole cache; block counts and bytes come from the bins.
    enum CounterId { Reallocs, RequestedAllocated, RequestedFreed, CounterCount };
    enum FoldedId { FoldedAllocs = CounterCount, FoldedFrees = FoldedAllocs + BinCount, FoldedCount = FoldedFrees + BinCount };

    UInt64 OwnerGeneration;        // the allocator's generation; a mismatch means a stale cache
    GStandardAllocator* pOwner;    // null once the allocator is gone
    GThreadBlockCache* pPrev;
    GThreadBlockCache* pNext;
    Bin Bins[BinCount];
    Counter Counters[CounterCount];
    UInt64 Folded[FoldedCount];    // what GetStats already took into the record (under the lock)
};

// Full batches of one cached level that threads gave up, shared by all of
// them; each batch is a chain of blocks, and batches chain through the
// second link word of their first block.
struct GBlockDepot
{
    GShortLock Guard;
    UByte* Batches = nullptr;
    UInt32 BatchCount = 0;
    UInt32 MaxBatches = 0;

    void Lock() { Guard.Lock(); }
    void Unlock() { Guard.Unlock(); }
};
