#include "Quivrance/Core/SmallBlockAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace qv::core {

namespace {

constexpr int instanceCount = 3;

// Raw storage: the instances are torn down at exit by destroyInstances, but
// their memory stays valid so late releases can still see they are gone.
alignas(SmallBlockAllocator) unsigned char instanceStorage[instanceCount][sizeof(SmallBlockAllocator)];

SmallBlockAllocator* storedInstance(int kind) {
    return std::launder(reinterpret_cast<SmallBlockAllocator*>(instanceStorage[kind]));
}

// Instances that can have thread caches at once; later ones work straight
// on their pools. Slot `cacheSlots` is never filled, so it always misses.
constexpr std::size_t cacheSlots = 64;

// Spare blocks a thread keeps per pool: about 4 KiB of blocks, at least 32
// and at most 128. Half a cache moves to or from the pool at a time.
constexpr std::size_t maxCachedBlocks = 128;

std::uint32_t cacheCapacity(std::size_t blockSize) {
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(4096 / blockSize, 32, maxCachedBlocks));
}

// Guards cache registration, the slot table and the instances' cache lists:
// rare events only (a thread's first use of an instance, thread exit,
// instance destruction). Constant-initialised, never destroyed.
PoolLock registryLock;
bool slotTaken[cacheSlots] = {};
std::uint64_t nextInstanceId = 1;

}  // namespace

struct CacheBin {
    std::uint32_t count;
    std::uint32_t capacity;
    void* blocks[maxCachedBlocks];
};

struct SmallBlockThreadCache {
    std::uint64_t ownerId;
    // Null once the instance is gone; the cache then only waits to be freed
    // by its thread.
    SmallBlockAllocator* owner;
    SmallBlockThreadCache* previous;
    SmallBlockThreadCache* next;
    CacheBin bins[SmallBlockAllocator::poolCount];

    // Gives the blocks back to the owner's pools and leaves the owner's list.
    // Called under the registry lock, with the owner still alive.
    static void detach(SmallBlockThreadCache& cache) {
        SmallBlockAllocator& owner = *cache.owner;
        owner.flush(cache);
        if (cache.previous)
            cache.previous->next = cache.next;
        else
            owner.caches = cache.next;
        if (cache.next)
            cache.next->previous = cache.previous;
        cache.owner = nullptr;
    }
};

namespace {

// Each thread's caches, by instance slot. Trivially constructed, so the hot
// path reads it without a thread-local initialisation check.
thread_local SmallBlockThreadCache* threadCaches[cacheSlots + 1];
// Set once the thread's caches were flushed at its end: later requests of that
// thread (from other thread-local destructors) work on the pools directly.
thread_local bool threadEnded;

// Flushes and frees the thread's caches when the thread ends. Only touched
// when a thread makes its first cache, so threads that never allocate pay
// nothing.
struct ThreadCacheReaper {
    bool armed = false;
    ~ThreadCacheReaper() {
        threadEnded = true;
        for (SmallBlockThreadCache*& cache : threadCaches) {
            if (!cache)
                continue;
            {
                std::lock_guard<PoolLock> lock(registryLock);
                // The owner cannot be torn down while the lock is held.
                if (cache->owner)
                    SmallBlockThreadCache::detach(*cache);
            }
            std::free(cache);
            cache = nullptr;
        }
    }
};

thread_local ThreadCacheReaper reaper;

}  // namespace

SmallBlockAllocator::SmallBlockAllocator() {
    for (std::size_t i = 0; i < poolCount; ++i)
        pools[i] = std::make_unique<BlockPool>(static_cast<std::uint32_t>((i + 1) * alignment));
    std::lock_guard<PoolLock> lock(registryLock);
    id = nextInstanceId++;
    cacheSlot = cacheSlots;
    for (std::size_t slot = 0; slot < cacheSlots; ++slot) {
        if (!slotTaken[slot]) {
            slotTaken[slot] = true;
            cacheSlot = slot;
            break;
        }
    }
}

SmallBlockAllocator::~SmallBlockAllocator() {
    destroy();
}

void SmallBlockAllocator::destroy() {
    if (destroyed.exchange(true))
        return;
    {
        // Threads still holding caches of this instance keep them until they
        // look again or end; their blocks die with the pages below.
        std::lock_guard<PoolLock> lock(registryLock);
        for (SmallBlockThreadCache* cache = caches; cache; cache = cache->next)
            cache->owner = nullptr;
        caches = nullptr;
        if (cacheSlot < cacheSlots)
            slotTaken[cacheSlot] = false;
    }
    for (auto& pool : pools)
        pool->clear();
}

void SmallBlockAllocator::destroyInstances() {
    for (int kind = instanceCount - 1; kind >= 0; --kind)
        storedInstance(kind)->destroy();
}

SmallBlockAllocator* SmallBlockAllocator::instance(int kind) {
    // Thread-safe one-time creation of all three, in kind order.
    static const bool created = [] {
        for (int k = 0; k < instanceCount; ++k)
            new (instanceStorage[k]) SmallBlockAllocator();
        std::atexit(&SmallBlockAllocator::destroyInstances);
        return true;
    }();
    (void)created;
    if (kind < 0 || kind >= instanceCount)
        return nullptr;
    return storedInstance(kind);
}

inline SmallBlockThreadCache* SmallBlockAllocator::threadCache() {
    SmallBlockThreadCache* cache = threadCaches[cacheSlot];
    if (cache && cache->ownerId == id)
        return cache;
    return attachThreadCache();
}

SmallBlockThreadCache* SmallBlockAllocator::attachThreadCache() {
    if (cacheSlot >= cacheSlots || threadEnded)
        return nullptr;
    // A cache already in the slot belongs to an instance destroyed since:
    // nothing else refers to it any more.
    std::free(threadCaches[cacheSlot]);
    threadCaches[cacheSlot] = nullptr;
    auto* cache = static_cast<SmallBlockThreadCache*>(std::calloc(1, sizeof(SmallBlockThreadCache)));
    if (!cache)
        return nullptr;
    cache->ownerId = id;
    cache->owner = this;
    for (std::size_t i = 0; i < poolCount; ++i)
        cache->bins[i].capacity = cacheCapacity((i + 1) * alignment);
    reaper.armed = true;  // registers the flush at thread end
    {
        std::lock_guard<PoolLock> lock(registryLock);
        // Torn down meanwhile (process exit on another thread): a cache
        // registered now would never be orphaned and would flush into freed
        // pages when this thread ends.
        if (destroyed.load()) {
            std::free(cache);
            return nullptr;
        }
        cache->next = caches;
        if (caches)
            caches->previous = cache;
        caches = cache;
    }
    threadCaches[cacheSlot] = cache;
    return cache;
}

void SmallBlockAllocator::flush(SmallBlockThreadCache& cache) {
    for (std::size_t i = 0; i < poolCount; ++i) {
        CacheBin& bin = cache.bins[i];
        if (bin.count) {
            pools[i]->giveBack(bin.blocks, bin.count);
            bin.count = 0;
        }
    }
}

void SmallBlockAllocator::flushThreadCache() {
    SmallBlockThreadCache* cache = threadCaches[cacheSlot];
    if (cache && cache->ownerId == id && !destroyed.load(std::memory_order_relaxed))
        flush(*cache);
}

const BlockPool& SmallBlockAllocator::pool(std::size_t index) const {
    const_cast<SmallBlockAllocator*>(this)->flushThreadCache();
    return *pools[index];
}

void* SmallBlockAllocator::refill(SmallBlockThreadCache& cache, std::size_t index) {
    CacheBin& bin = cache.bins[index];
    std::size_t taken = pools[index]->take(bin.blocks, bin.capacity / 2);
    if (taken == 0) {
        if (!trimUnusedPages())
            return nullptr;
        taken = pools[index]->take(bin.blocks, 1);
        if (taken == 0)
            return nullptr;
    }
    // Hand them out in address order.
    std::reverse(bin.blocks, bin.blocks + taken);
    bin.count = static_cast<std::uint32_t>(taken - 1);
    return bin.blocks[taken - 1];
}

void SmallBlockAllocator::spill(SmallBlockThreadCache& cache, std::size_t index) {
    // The oldest half goes back; the most recently freed blocks stay warm.
    CacheBin& bin = cache.bins[index];
    const std::uint32_t half = bin.count / 2;
    pools[index]->giveBack(bin.blocks, half);
    std::memmove(bin.blocks, bin.blocks + half, (bin.count - half) * sizeof(void*));
    bin.count -= half;
}

void* SmallBlockAllocator::allocateFromPool(std::size_t index) {
    BlockPool& pool = *pools[index];
    void* block = pool.allocate();
    if (!block && trimUnusedPages())
        block = pool.allocate();
    return block;
}

void* SmallBlockAllocator::allocate(std::size_t size) {
    if (size > largestSmallBlock || destroyed.load(std::memory_order_relaxed))
        return std::malloc(size);
    const std::size_t index = poolIndex(size);
    if (SmallBlockThreadCache* cache = threadCache()) {
        CacheBin& bin = cache->bins[index];
        if (bin.count)
            return bin.blocks[--bin.count];
        return refill(*cache, index);
    }
    return allocateFromPool(index);
}

void SmallBlockAllocator::giveBack(std::size_t index, void* block) {
    if (SmallBlockThreadCache* cache = threadCache()) {
        CacheBin& bin = cache->bins[index];
        if (bin.count == bin.capacity)
            spill(*cache, index);
        bin.blocks[bin.count++] = block;
        return;
    }
    pools[index]->giveBack(&block, 1);
}

void SmallBlockAllocator::release(void* block, std::size_t size) {
    if (!block || destroyed.load(std::memory_order_relaxed))
        return;
    if (size > largestSmallBlock) {
        std::free(block);
        return;
    }
    const std::size_t index = poolIndex(size);
    // A block the size's own pool does not hold (a wrong size) stays as it is.
    if (BlockPool::poolOf(block) != pools[index].get())
        return;
    giveBack(index, block);
}

void SmallBlockAllocator::release(void* block) {
    if (!block || destroyed.load(std::memory_order_relaxed))
        return;
    const BlockPool* owner = BlockPool::poolOf(block);
    if (!owner) {
        // Inside pooled memory but in no page: not a block at all, and
        // freeing it on the heap would corrupt the heap, so it is left alone.
        if (!BlockPool::inPooledMemory(block))
            std::free(block);
        return;
    }
    // Another instance's block is not this one's to take.
    const std::size_t index = owner->blockSize() / alignment - 1;
    if (index >= poolCount || pools[index].get() != owner)
        return;
    giveBack(index, block);
}

bool SmallBlockAllocator::trimUnusedPages() {
    flushThreadCache();
    bool gaveBack = false;
    for (auto& pool : pools)
        gaveBack |= pool->dropEmptyPage();
    for (auto& pool : pools)
        gaveBack |= pool->shrinkPageList();
    // Memory kept for future pages goes back too, for the rest of the
    // process; it does not count, since any pool could have used it anyway.
    BlockPool::releaseSpareMemory();
    return gaveBack;
}

void* SmallBlockAllocator::allocateBytes(std::size_t size, const char*, int, const char*) {
    return instance(0)->allocate(size);
}

void SmallBlockAllocator::deallocateBytes(void* block) {
    if (block)
        instance(0)->release(block);
}

void SmallBlockAllocator::deallocateSizedBytes(void* block, std::size_t size) {
    if (block)
        instance(0)->release(block, size);
}

}  // namespace qv::core
