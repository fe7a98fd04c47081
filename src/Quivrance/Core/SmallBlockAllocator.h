#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Quivrance/Core/BlockPool.h"

namespace qv::core {

struct SmallBlockThreadCache;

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

    // A block of at least size bytes, or null; never throws.
    void* allocate(std::size_t size);
    // Gives back a block whose requested size is known. A pointer that the
    // size's pool does not hold is left alone.
    void release(void* block, std::size_t size);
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

    // Hooks of the engine's allocation policies, all on instance 0. The
    // source position is accepted for the allocation-policy signature only.
    static void* allocateBytes(std::size_t size, const char* file = nullptr, int line = 0,
                               const char* function = nullptr);
    static void deallocateBytes(void* block);
    static void deallocateSizedBytes(void* block, std::size_t size);

private:
    friend struct SmallBlockThreadCache;

    SmallBlockThreadCache* threadCache();
    SmallBlockThreadCache* attachThreadCache();
    void* refill(SmallBlockThreadCache& cache, std::size_t index);
    void spill(SmallBlockThreadCache& cache, std::size_t index);
    void flush(SmallBlockThreadCache& cache);
    void* allocateFromPool(std::size_t index);
    void giveBack(std::size_t index, void* block);
    void destroy();
    static void destroyInstances();

    std::unique_ptr<BlockPool> pools[poolCount];
    // Set once the instance was torn down: blocks released later (by static
    // destructors at process exit) are then ignored instead of touching
    // freed pages, and requests go to the C heap.
    std::atomic<bool> destroyed{false};
    // Unique for the process's lifetime; a thread's cache names its instance
    // by it, so a cache left from a destroyed instance is never mistaken for
    // one of a new instance at the same address.
    std::uint64_t id;
    // This instance's entry in every thread's table of caches.
    std::size_t cacheSlot;
    // The caches threads keep for this instance (under the cache registry lock).
    SmallBlockThreadCache* caches = nullptr;
};

}  // namespace qv::core
