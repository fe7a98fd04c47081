#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Quivrance/Core/BlockPool.h"

namespace qv::core {

struct SmallBlockThreadCache;

// Spare blocks a thread keeps per pool: about 16 KiB of blocks, at least 64
// and at most 512, so that a level's worth of objects coming and going
// seldom reaches the shared pools. Half a bin (one batch) moves to or from
// the pool at a time.
constexpr std::size_t maxCachedBlocks = 2 * BlockBatch::capacity;

struct SmallBlockBin {
    std::uint32_t count;
    // 0 once the bin's instance is gone: every request then takes the slow
    // path, which knows what to do.
    std::uint32_t capacity;
    // The pool the bin's blocks belong to: a released block must be its.
    const BlockPool* pool;
    void* blocks[maxCachedBlocks];
};

// The engine's allocator: blocks of up to 128 bytes come from pools of
// equal-sized blocks carved out of 3072-byte pages, larger ones from the C
// heap. Blocks are aligned to 16 bytes, what x86-64 code (SSE, long double)
// expects of any heap block. Safe to use from several threads: each thread
// keeps a few free blocks per pool of its own and moves them to and from the
// pools in batches, so threads seldom meet on a pool's lock.
class SmallBlockAllocator {
public:
    static constexpr std::size_t pageSize = BlockPool::pageSize;
    static constexpr std::size_t largestSmallBlock = 128;
    static constexpr std::size_t alignment = 16;
    static constexpr std::size_t poolCount = (largestSmallBlock + alignment - 1) / alignment;
    static_assert(largestSmallBlock * 8 <= pageSize, "a page holds at least 8 of the largest blocks");

    // The three process-wide instances (kind 0, 1 or 2; the engine uses 0).
    // The first call creates all three; any other kind gives null.
    static SmallBlockAllocator* instance(int kind);

    SmallBlockAllocator();
    ~SmallBlockAllocator();
    SmallBlockAllocator(const SmallBlockAllocator&) = delete;
    SmallBlockAllocator& operator=(const SmallBlockAllocator&) = delete;

    // A block of at least size bytes, or null; never throws. The common case
    // (a small block the thread has a spare of) is inline and takes no lock.
    inline void* allocate(std::size_t size);
    // Gives back a block whose requested size is known. A pointer that the
    // size's pool does not hold is left alone.
    inline void release(void* block, std::size_t size);
    // Gives back a block of unknown size: a pointer no pool holds is taken
    // for a large block.
    void release(void* block);
    // Gives the calling thread's spare blocks back, then frees every pool's
    // kept empty page and fits the page lists to their size. True if any
    // memory or list capacity was given back.
    bool trimUnusedPages();
    // Gives the calling thread's spare blocks of this instance back to their
    // pages. Threads do this by themselves when they end.
    void flushThreadCache();

    // Index of the pool serving a small request (size 0 counts as 1).
    static std::size_t poolIndex(std::size_t size) {
        if (size == 0)
            size = 1;
        return (size + alignment - 1) / alignment - 1;
    }
    // A pool, for statistics. The calling thread's spare blocks are given
    // back first, so a single thread sees exact numbers; spare blocks of
    // other running threads count as in use.
    const BlockPool& pool(std::size_t index) const;

    // Hooks of the engine's allocation policies, all on instance 0, whose
    // thread caches sit in a slot of their own: the common case reads no
    // instance at all. The source position is accepted for the
    // allocation-policy signature only.
    static inline void* allocateBytes(std::size_t size, const char* = nullptr, int = 0, const char* = nullptr);
    static void deallocateBytes(void* block) {
        if (block)
            engine()->release(block);
    }
    static inline void deallocateSizedBytes(void* block, std::size_t size);

private:
    friend struct SmallBlockThreadCache;
    friend struct ThreadCacheReaper;

    // Instance 0 takes the engine's cache slot.
    struct EngineSlot {};
    explicit SmallBlockAllocator(EngineSlot);
    void registerInstance(std::size_t firstSlot);
    // Takes a block from the cache's bin, or null when the bin is empty.
    static void* takeCached(SmallBlockThreadCache* cache, std::size_t size);
    // Puts the block in the cache's bin when there is room and the bin's
    // pool holds it; false otherwise.
    static bool keepCached(SmallBlockThreadCache* cache, void* block, std::size_t size);

    // Instance 0, created on first use.
    static SmallBlockAllocator* engine() {
        SmallBlockAllocator* created = engineInstance.load(std::memory_order_acquire);
        return created ? created : instance(0);
    }
    static std::atomic<SmallBlockAllocator*> engineInstance;

    // The calling thread's cache of this instance, or null when the thread
    // has none yet (or the instance is gone).
    inline SmallBlockThreadCache* currentCache();
    void* allocateSlow(std::size_t size);
    void releaseSlow(void* block, std::size_t size);
    SmallBlockThreadCache* threadCache();
    SmallBlockThreadCache* attachThreadCache();
    void* refill(SmallBlockThreadCache& cache, std::size_t index);
    void spill(SmallBlockThreadCache& cache, std::size_t index);
    void flush(SmallBlockThreadCache& cache);
    // Blocks of one pool to its stash as a batch, or to their pages when
    // the stash is full.
    void stashOrGiveBack(SmallBlockThreadCache& cache, std::size_t index, void* const* blocks, std::uint32_t count);
    // Gives the cache's blocks back and leaves the list of caches. Called
    // under the registry lock, with the instance still alive.
    void detach(SmallBlockThreadCache& cache);
    void* allocateFromPool(std::size_t index);
    void giveBack(std::size_t index, void* block);
    void destroy();
    static void destroyInstances();

    std::unique_ptr<BlockPool> pools[poolCount];
    // Set once the instance was torn down: blocks released later (by static
    // destructors at process exit) are then ignored instead of touching
    // freed pages, and requests go to the C heap.
    std::atomic<bool> destroyed{false};
    // Unique for the process's lifetime, and 0 once the instance is torn
    // down; a thread's cache names its instance by it, so a cache left from a
    // destroyed instance is never mistaken for one of a new instance at the
    // same address, nor used after the teardown.
    std::atomic<std::uint64_t> id{0};
    // This instance's entry in every thread's table of caches.
    std::size_t cacheSlot;
    // The caches threads keep for this instance (under the cache registry lock).
    SmallBlockThreadCache* caches = nullptr;
};

}  // namespace qv::core

namespace qv::core {

struct SmallBlockThreadCache {
    std::uint64_t ownerId;
    // Null once the instance is gone; the cache then only waits to be freed
    // by its thread.
    SmallBlockAllocator* owner;
    SmallBlockThreadCache* previous;
    SmallBlockThreadCache* next;
    // An emptied batch kept for the next spill.
    BlockBatch* spareBatch;
    SmallBlockBin bins[SmallBlockAllocator::poolCount];
};

// Each thread's caches, by instance slot (slot `cacheSlots` is never filled;
// slot 0 is instance 0's). Plain thread storage in the initial-exec model: no
// initialisation check and no call on the way to it.
constexpr std::size_t smallBlockCacheSlots = 64;
constexpr std::size_t engineCacheSlot = 0;
extern __thread SmallBlockThreadCache* smallBlockThreadCaches[smallBlockCacheSlots + 1]
    __attribute__((tls_model("initial-exec")));

inline SmallBlockThreadCache* SmallBlockAllocator::currentCache() {
    SmallBlockThreadCache* cache = smallBlockThreadCaches[cacheSlot];
    if (cache && cache->ownerId == id.load(std::memory_order_relaxed))
        return cache;
    return nullptr;
}

inline void* SmallBlockAllocator::takeCached(SmallBlockThreadCache* cache, std::size_t size) {
    SmallBlockBin& bin = cache->bins[poolIndex(size)];
    return bin.count ? bin.blocks[--bin.count] : nullptr;
}

inline bool SmallBlockAllocator::keepCached(SmallBlockThreadCache* cache, void* block, std::size_t size) {
    SmallBlockBin& bin = cache->bins[poolIndex(size)];
    // A block of another pool (a wrong size) takes the slow path, which leaves it alone.
    if (bin.count >= bin.capacity || !bin.pool->holds(block))
        return false;
    bin.blocks[bin.count++] = block;
    return true;
}

inline void* SmallBlockAllocator::allocate(std::size_t size) {
    if (size <= largestSmallBlock) {
        if (SmallBlockThreadCache* cache = currentCache()) {
            if (void* block = takeCached(cache, size))
                return block;
        }
    }
    return allocateSlow(size);
}

inline void SmallBlockAllocator::release(void* block, std::size_t size) {
    if (block && size <= largestSmallBlock) {
        SmallBlockThreadCache* cache = currentCache();
        if (cache && keepCached(cache, block, size))
            return;
    }
    releaseSlow(block, size);
}

inline void* SmallBlockAllocator::allocateBytes(std::size_t size, const char*, int, const char*) {
    if (size <= largestSmallBlock) {
        if (SmallBlockThreadCache* cache = smallBlockThreadCaches[engineCacheSlot]) {
            if (void* block = takeCached(cache, size))
                return block;
        }
    }
    return engine()->allocateSlow(size);
}

inline void SmallBlockAllocator::deallocateSizedBytes(void* block, std::size_t size) {
    if (!block)
        return;
    if (size <= largestSmallBlock) {
        SmallBlockThreadCache* cache = smallBlockThreadCaches[engineCacheSlot];
        if (cache && keepCached(cache, block, size))
            return;
    }
    engine()->releaseSlow(block, size);
}

}  // namespace qv::core
