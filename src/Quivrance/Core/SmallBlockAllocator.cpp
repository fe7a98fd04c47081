#include "Quivrance/Core/SmallBlockAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace qv::core {

__thread SmallBlockThreadCache* smallBlockThreadCaches[smallBlockCacheSlots + 1]
    __attribute__((tls_model("initial-exec")));

std::atomic<SmallBlockAllocator*> SmallBlockAllocator::engineInstance{nullptr};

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
constexpr std::size_t cacheSlots = smallBlockCacheSlots;

std::uint32_t cacheCapacity(std::size_t blockSize) {
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(16384 / blockSize, 64, maxCachedBlocks));
}

// Guards cache registration, the slot table and the instances' cache lists:
// rare events only (a thread's first use of an instance, thread exit,
// instance destruction). Constant-initialised, never destroyed.
PoolLock registryLock;
bool slotTaken[cacheSlots] = {};
std::uint64_t nextInstanceId = 1;

// Set once the thread's caches were flushed at its end: later requests of that
// thread (from other thread-local destructors) work on the pools directly.
thread_local bool threadEnded;

}  // namespace

// Flushes and frees the thread's caches when the thread ends. Only touched
// when a thread makes its first cache, so threads that never allocate pay
// nothing.
struct ThreadCacheReaper {
    bool armed = false;
    ~ThreadCacheReaper() {
        threadEnded = true;
        for (SmallBlockThreadCache*& cache : smallBlockThreadCaches) {
            if (!cache)
                continue;
            {
                std::lock_guard<PoolLock> lock(registryLock);
                // The owner cannot be torn down while the lock is held.
                if (cache->owner)
                    cache->owner->detach(*cache);
            }
            std::free(cache->spareBatch);
            std::free(cache);
            cache = nullptr;
        }
    }
};

namespace {
thread_local ThreadCacheReaper reaper;
}

SmallBlockAllocator::SmallBlockAllocator() {
    registerInstance(engineCacheSlot + 1);
}

SmallBlockAllocator::SmallBlockAllocator(EngineSlot) {
    registerInstance(engineCacheSlot);
}

void SmallBlockAllocator::registerInstance(std::size_t firstSlot) {
    for (std::size_t i = 0; i < poolCount; ++i)
        pools[i] = std::make_unique<BlockPool>(static_cast<std::uint32_t>((i + 1) * alignment));
    std::lock_guard<PoolLock> lock(registryLock);
    id.store(nextInstanceId++, std::memory_order_relaxed);
    cacheSlot = cacheSlots;
    // The engine's slot is never taken by another instance, even after
    // instance 0 is gone: its caches are read without asking whose they are.
    for (std::size_t slot = firstSlot; slot < cacheSlots; ++slot) {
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
        // look again or end; their blocks die with the pages below. With the
        // id cleared no thread takes from or adds to them any more.
        std::lock_guard<PoolLock> lock(registryLock);
        id.store(0, std::memory_order_relaxed);
        for (SmallBlockThreadCache* cache = caches; cache; cache = cache->next) {
            cache->owner = nullptr;
            for (SmallBlockBin& bin : cache->bins)
                bin.count = bin.capacity = 0;
        }
        caches = nullptr;
        if (cacheSlot < cacheSlots && cacheSlot != engineCacheSlot)
            slotTaken[cacheSlot] = false;
    }
    for (auto& pool : pools)
        pool->clear();
}

void SmallBlockAllocator::destroyInstances() {
    engineInstance.store(nullptr, std::memory_order_release);
    for (int kind = instanceCount - 1; kind >= 0; --kind)
        storedInstance(kind)->destroy();
}

SmallBlockAllocator* SmallBlockAllocator::instance(int kind) {
    // Thread-safe one-time creation of all three, in kind order.
    static const bool created = [] {
        new (instanceStorage[0]) SmallBlockAllocator(EngineSlot{});
        for (int k = 1; k < instanceCount; ++k)
            new (instanceStorage[k]) SmallBlockAllocator();
        std::atexit(&SmallBlockAllocator::destroyInstances);
        engineInstance.store(storedInstance(0), std::memory_order_release);
        return true;
    }();
    (void)created;
    if (kind < 0 || kind >= instanceCount)
        return nullptr;
    return storedInstance(kind);
}

SmallBlockThreadCache* SmallBlockAllocator::threadCache() {
    SmallBlockThreadCache* cache = smallBlockThreadCaches[cacheSlot];
    if (cache && cache->ownerId == id.load(std::memory_order_relaxed))
        return cache;
    return attachThreadCache();
}

SmallBlockThreadCache* SmallBlockAllocator::attachThreadCache() {
    if (cacheSlot >= cacheSlots || threadEnded || destroyed.load(std::memory_order_relaxed))
        return nullptr;
    SmallBlockThreadCache*& slot = smallBlockThreadCaches[cacheSlot];
    auto* cache = static_cast<SmallBlockThreadCache*>(std::calloc(1, sizeof(SmallBlockThreadCache)));
    if (!cache)
        return nullptr;
    cache->ownerId = id.load(std::memory_order_relaxed);
    cache->owner = this;
    for (std::size_t i = 0; i < poolCount; ++i) {
        cache->bins[i].capacity = cacheCapacity((i + 1) * alignment);
        cache->bins[i].pool = pools[i].get();
    }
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
        // A cache already in the slot belongs to an instance destroyed since:
        // nothing else refers to it any more.
        if (slot) {
            std::free(slot->spareBatch);
            std::free(slot);
        }
        cache->next = caches;
        if (caches)
            caches->previous = cache;
        caches = cache;
        slot = cache;
    }
    return cache;
}

void SmallBlockAllocator::detach(SmallBlockThreadCache& cache) {
    flush(cache);
    if (cache.previous)
        cache.previous->next = cache.next;
    else
        caches = cache.next;
    if (cache.next)
        cache.next->previous = cache.previous;
    cache.owner = nullptr;
}

void SmallBlockAllocator::flush(SmallBlockThreadCache& cache) {
    // In whole batches, which the next thread to need them takes in one step.
    for (std::size_t i = 0; i < poolCount; ++i) {
        SmallBlockBin& bin = cache.bins[i];
        while (bin.count) {
            const std::uint32_t count = std::min<std::uint32_t>(bin.count, BlockBatch::capacity);
            bin.count -= count;
            stashOrGiveBack(cache, i, bin.blocks + bin.count, count);
        }
    }
}

void SmallBlockAllocator::stashOrGiveBack(SmallBlockThreadCache& cache, std::size_t index, void* const* blocks,
                                          std::uint32_t count) {
    BlockBatch* batch = cache.spareBatch;
    cache.spareBatch = nullptr;
    if (!batch)
        batch = static_cast<BlockBatch*>(std::malloc(sizeof(BlockBatch)));
    if (batch) {
        batch->count = count;
        std::memcpy(batch->blocks, blocks, count * sizeof(void*));
        if (pools[index]->stashBatch(batch))
            return;
        cache.spareBatch = batch;  // the stash is full
    }
    pools[index]->giveBack(blocks, count);
}

void SmallBlockAllocator::flushThreadCache() {
    SmallBlockThreadCache* cache = smallBlockThreadCaches[cacheSlot];
    if (cache && cache->ownerId == id.load(std::memory_order_relaxed) && !destroyed.load(std::memory_order_relaxed))
        flush(*cache);
}

const BlockPool& SmallBlockAllocator::pool(std::size_t index) const {
    auto* self = const_cast<SmallBlockAllocator*>(this);
    self->flushThreadCache();
    // Exact page numbers: stashed batches go back to their pages first.
    self->pools[index]->drainStash();
    return *pools[index];
}

void* SmallBlockAllocator::refill(SmallBlockThreadCache& cache, std::size_t index) {
    // The bin is empty: a stashed batch in one step, else blocks from pages.
    SmallBlockBin& bin = cache.bins[index];
    if (BlockBatch* batch = pools[index]->takeBatch()) {
        std::memcpy(bin.blocks, batch->blocks, batch->count * sizeof(void*));
        bin.count = batch->count;
        if (!cache.spareBatch)
            cache.spareBatch = batch;
        else
            std::free(batch);
        return bin.blocks[--bin.count];
    }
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
    // The bin is full: its oldest half goes to the pool's stash as one batch
    // (or back to the pages when the stash is full); the most recently freed
    // blocks stay warm.
    SmallBlockBin& bin = cache.bins[index];
    const std::uint32_t half = bin.count / 2;
    stashOrGiveBack(cache, index, bin.blocks, half);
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

void* SmallBlockAllocator::allocateSlow(std::size_t size) {
    if (size > largestSmallBlock || destroyed.load(std::memory_order_relaxed))
        return std::malloc(size);
    const std::size_t index = poolIndex(size);
    if (SmallBlockThreadCache* cache = threadCache()) {
        SmallBlockBin& bin = cache->bins[index];
        if (bin.count)
            return bin.blocks[--bin.count];
        return refill(*cache, index);
    }
    return allocateFromPool(index);
}

void SmallBlockAllocator::giveBack(std::size_t index, void* block) {
    if (SmallBlockThreadCache* cache = threadCache()) {
        SmallBlockBin& bin = cache->bins[index];
        if (bin.count == bin.capacity)
            spill(*cache, index);
        bin.blocks[bin.count++] = block;
        return;
    }
    pools[index]->giveBack(&block, 1);
}

void SmallBlockAllocator::releaseSlow(void* block, std::size_t size) {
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
        pool->drainStash();
    for (auto& pool : pools)
        gaveBack |= pool->dropEmptyPage();
    for (auto& pool : pools)
        gaveBack |= pool->shrinkPageList();
    // Memory kept for future pages goes back too, for the rest of the
    // process; it does not count, since any pool could have used it anyway.
    BlockPool::releaseSpareMemory();
    return gaveBack;
}

}  // namespace qv::core
