#include "Quivrance/Core/BlockPool.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QV_LEAK_CHECKER 1
#endif
#endif
#if QV_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>

namespace qv::core {

void PoolLock::wait() {
    // Sleeps only while the word still says "taken, waited for".
    syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

void PoolLock::wake() {
    syscall(SYS_futex, reinterpret_cast<int*>(&state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

namespace blockchunks {
// Constant-initialised and never destroyed, like the arena.
ChunkRegion chunkRegion;

std::uintptr_t ChunkRegion::take() {
    if (reserved == 0) {
        // As much address space as the system grants, from 64 GiB down:
        // only what is handed out as chunks is ever made accessible. A
        // limit of the address space (RLIMIT_AS) counts the reservation
        // whole, though: under one, at most a quarter of it, the rest being
        // the render system's, the threads' and the other allocators'.
        std::uintptr_t largest = std::uintptr_t(64) << 30;
        struct rlimit limit {};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            while (largest > (std::uintptr_t(16) << 20) && largest > limit.rlim_cur / 4) largest /= 2;
        for (std::uintptr_t size = largest; size >= std::min(largest, std::uintptr_t(256) << 20); size /= 2) {
            void* raw = mmap(nullptr, size + chunkSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (raw == MAP_FAILED)
                continue;
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            base.store((start + chunkSize - 1) & ~(chunkSize - 1), std::memory_order_relaxed);
            reserved = size;
            break;
        }
        if (reserved == 0)
            return 0;
    }
    const std::uintptr_t offset = used.load(std::memory_order_relaxed);
    if (offset + chunkSize > reserved)
        return 0;
    const std::uintptr_t chunk = base.load(std::memory_order_relaxed) + offset;
    if (mprotect(reinterpret_cast<void*>(chunk), chunkSize, PROT_READ | PROT_WRITE) != 0)
        return 0;
    // Fresh memory reads as zero: a lookup that finds the chunk now sees
    // every slot unowned until a page is placed there.
    used.store(offset + chunkSize, std::memory_order_release);
    return chunk;
}
}  // namespace blockchunks

namespace {

using namespace blockchunks;

struct Chunk {
    // Owning pool of each slot, null while unused: read without a lock by
    // every lookup of a released block (BlockPool::poolOf, from the chunk's
    // first bytes), written only when a page comes or goes, so kept apart
    // from the page records that change all the time.
    std::atomic<BlockPool*> owners[slotsPerChunk] = {};
    alignas(64) BlockPage pages[slotsPerChunk];
    // The arena's list of chunks with an unused slot.
    Chunk* previous = nullptr;
    Chunk* next = nullptr;
    std::uint32_t unusedSlots = 0;  // bit i: slot i is free for a page
    bool listed = false;
};
static_assert(chunkHeaderSize <= chunkHeaderLimit && sizeof(Chunk) <= chunkHeaderSize,
              "page records must fit in the chunk header");
static_assert(chunkHeaderSize % 64 == 0 && BlockPool::pageSize % 64 == 0,
              "page storage stays aligned to a cache line");
static_assert(slotsPerChunk < 32, "slot mask is 32 bits");
static_assert(offsetof(Chunk, owners) == 0, "BlockPool::poolOf reads the owners at the chunk's start");

constexpr std::uint32_t allSlots = (std::uint32_t(1) << slotsPerChunk) - 1;

// Hands out page slots to every pool of every instance. Chunks come from the
// reserved stretch (ChunkRegion). Empty chunks are kept, up to a limit, for
// the next pages: giving their memory back at once would cost a system call,
// fresh page faults and, with several threads, a TLB flush on every core each
// time a level's objects come and go. A chunk whose memory went back keeps
// its header page and is used again before the stretch grows.
class ChunkArena {
public:
    constexpr ChunkArena() = default;

    BlockPage* acquirePage(BlockPool* pool) {
        std::lock_guard<PoolLock> lock(mutex);
        Chunk* chunk = withUnusedSlot;
        if (!chunk) {
            chunk = mapChunk();
            if (!chunk)
                return nullptr;
            link(chunk);
        } else if (chunk->unusedSlots == allSlots) {
            --spareChunks;  // a kept empty chunk is in use again
        }
        const unsigned slot = static_cast<unsigned>(__builtin_ctz(chunk->unusedSlots));
        chunk->unusedSlots &= ~(std::uint32_t(1) << slot);
        if (chunk->unusedSlots == 0)
            unlink(chunk);
        chunk->owners[slot].store(pool, std::memory_order_release);
        return &chunk->pages[slot];
    }

    void releasePage(BlockPage* page) {
        std::lock_guard<PoolLock> lock(mutex);
        Chunk* chunk = chunkOf(page);
        const auto slot = static_cast<unsigned>(page - chunk->pages);
        chunk->owners[slot].store(nullptr, std::memory_order_release);
        page->listed = false;
        page->previousWithFree = page->nextWithFree = nullptr;
        chunk->unusedSlots |= std::uint32_t(1) << slot;
        if (!chunk->listed)
            link(chunk);
        if (chunk->unusedSlots != allSlots)
            return;
        if (spareChunks < maxSpareChunks) {
            ++spareChunks;
            return;
        }
        unlink(chunk);
        unmapChunk(chunk);
    }

    // Gives every kept empty chunk back to the system.
    bool releaseSpareChunks() {
        std::lock_guard<PoolLock> lock(mutex);
        bool released = false;
        for (Chunk* chunk = withUnusedSlot; chunk;) {
            Chunk* next = chunk->next;
            if (chunk->unusedSlots == allSlots) {
                unlink(chunk);
                unmapChunk(chunk);
                --spareChunks;
                released = true;
            }
            chunk = next;
        }
        return released;
    }


private:
    static Chunk* chunkOf(const void* address) {
        return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(address) & ~(chunkSize - 1));
    }

    // Blocks of the pool hold pointers to heap blocks (Lua's objects do);
    // the leak checker scans heap blocks and globals but not mapped memory,
    // so under it every chunk is a root region from its first use on.
    static void leakCheckerScans(Chunk* chunk) {
#if QV_LEAK_CHECKER
        __lsan_register_root_region(chunk, chunkSize);
#else
        (void)chunk;
#endif
    }

    Chunk* mapChunk() {
        // A chunk whose memory was given back comes first: its header is intact.
        if (Chunk* chunk = released) {
            released = chunk->next;
            chunk->next = nullptr;
            return chunk;
        }
        const std::uintptr_t aligned = chunkRegion.take();
        if (!aligned)
            return nullptr;
        auto* chunk = new (reinterpret_cast<void*>(aligned)) Chunk();
        leakCheckerScans(chunk);
        for (std::size_t slot = 0; slot < slotsPerChunk; ++slot)
            chunk->pages[slot].storage =
                reinterpret_cast<unsigned char*>(aligned + chunkHeaderSize + slot * BlockPool::pageSize);
        chunk->unusedSlots = allSlots;
        return chunk;
    }

    // The chunk's pages go back to the system; its header (the first page)
    // stays, so lookups keep reading it and it can be used again.
    void unmapChunk(Chunk* chunk) {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(chunk);
        const std::uintptr_t firstStoragePage = (at + sizeof(Chunk) + systemPage - 1) & ~(systemPage - 1);
        madvise(reinterpret_cast<void*>(firstStoragePage), at + chunkSize - firstStoragePage, MADV_DONTNEED);
        chunk->next = released;
        released = chunk;
    }

    void link(Chunk* chunk) {
        chunk->previous = nullptr;
        chunk->next = withUnusedSlot;
        if (withUnusedSlot)
            withUnusedSlot->previous = chunk;
        withUnusedSlot = chunk;
        chunk->listed = true;
    }

    void unlink(Chunk* chunk) {
        if (chunk->previous)
            chunk->previous->next = chunk->next;
        else
            withUnusedSlot = chunk->next;
        if (chunk->next)
            chunk->next->previous = chunk->previous;
        chunk->previous = chunk->next = nullptr;
        chunk->listed = false;
    }

    // 4 MiB of empty chunks at most.
    static constexpr int maxSpareChunks = 64;

    static constexpr std::uintptr_t systemPage = 4096;

    PoolLock mutex;
    Chunk* withUnusedSlot = nullptr;
    int spareChunks = 0;
    // Chunks whose memory went back to the system, to be used first.
    Chunk* released = nullptr;
};

// Constant-initialised and never destroyed: blocks may be released by other
// objects' static destructors after this file's would have run.
ChunkArena arena;

// The free list stores 8-bit indexes: a page holds at most 255 blocks, and at
// least 8 so that large blocks still come several to a page.
std::uint8_t blocksPerPageFor(std::uint32_t blockSize) {
    std::size_t count = BlockPool::pageSize / blockSize;
    return static_cast<std::uint8_t>(std::clamp<std::size_t>(count, 8, 255));
}

}  // namespace

BlockPool::BlockPool(std::uint32_t blockSize)
    : blockSize_(blockSize),
      reciprocal_(((std::uint64_t(1) << 32) + blockSize - 1) / blockSize),
      storageBytes_(std::uint32_t(blocksPerPageFor(blockSize)) * blockSize),
      blocksPerPage_(blocksPerPageFor(blockSize)) {
    if (storageBytes_ > pageSize)
        throw std::invalid_argument("BlockPool: block size too large for a page");
}

BlockPool::~BlockPool() {
    clear();
}

bool BlockPool::releaseSpareMemory() {
    return arena.releaseSpareChunks();
}

bool BlockPool::inPooledMemory(const void* address) {
    return chunkRegion.contains(reinterpret_cast<std::uintptr_t>(address));
}

bool BlockPool::stashBatch(BlockBatch* batch) {
    std::lock_guard<PoolLock> lock(mutex);
    if (stashedBatches >= maxStashedBatches)
        return false;
    batch->next = stash;
    stash = batch;
    ++stashedBatches;
    return true;
}

BlockBatch* BlockPool::takeBatch() {
    std::lock_guard<PoolLock> lock(mutex);
    BlockBatch* batch = stash;
    if (batch) {
        stash = batch->next;
        --stashedBatches;
    }
    return batch;
}

bool BlockPool::drainStash() {
    BlockBatch* batches;
    {
        std::lock_guard<PoolLock> lock(mutex);
        batches = stash;
        stash = nullptr;
        stashedBatches = 0;
    }
    const bool any = batches != nullptr;
    while (batches) {
        BlockBatch* next = batches->next;
        giveBack(batches->blocks, batches->count);
        std::free(batches);
        batches = next;
    }
    return any;
}

void BlockPool::clear() {
    drainStash();
    std::lock_guard<PoolLock> lock(mutex);
    for (BlockPage* page : pages)
        arena.releasePage(page);
    std::vector<BlockPage*>().swap(pages);
    allocationPage = emptyPage = withFree = nullptr;
}

void BlockPool::listWithFree(BlockPage* page) {
    page->listed = true;
    page->previousWithFree = nullptr;
    page->nextWithFree = withFree;
    if (withFree)
        withFree->previousWithFree = page;
    withFree = page;
}

void BlockPool::unlistWithFree(BlockPage* page) {
    if (!page->listed)
        return;
    if (page->previousWithFree)
        page->previousWithFree->nextWithFree = page->nextWithFree;
    else
        withFree = page->nextWithFree;
    if (page->nextWithFree)
        page->nextWithFree->previousWithFree = page->previousWithFree;
    page->previousWithFree = page->nextWithFree = nullptr;
    page->listed = false;
}

void BlockPool::useForAllocation(BlockPage* page) {
    if (allocationPage == page)
        return;
    // The page given up keeps its free blocks reachable.
    if (allocationPage && allocationPage->freeCount > 0)
        listWithFree(allocationPage);
    unlistWithFree(page);
    allocationPage = page;
}

BlockPage* BlockPool::addPage() {
    // Grow the list first, so that a failed page allocation leaks nothing.
    if (pages.size() == pages.capacity()) {
        try {
            pages.reserve(pages.empty() ? 8 : pages.capacity() * 2);
        } catch (const std::bad_alloc&) {
            return nullptr;
        } catch (const std::length_error&) {
            return nullptr;
        }
    }
    BlockPage* page = arena.acquirePage(this);
    if (!page)
        return nullptr;
    for (unsigned i = 0; i < blocksPerPage_; ++i)
        page->storage[std::size_t(i) * blockSize_] = static_cast<unsigned char>(i + 1);
    page->firstFree = 0;
    page->freeCount = blocksPerPage_;
    page->listed = false;
    page->listIndex = static_cast<std::uint32_t>(pages.size());
    pages.push_back(page);  // capacity reserved: cannot throw
    return page;
}

void BlockPool::freePage(BlockPage* page) {
    unlistWithFree(page);
    if (allocationPage == page)
        allocationPage = nullptr;
    if (emptyPage == page)
        emptyPage = nullptr;
    // The last page takes the freed page's place in the list.
    BlockPage* last = pages.back();
    pages[page->listIndex] = last;
    last->listIndex = page->listIndex;
    pages.pop_back();
    arena.releasePage(page);
}

std::size_t BlockPool::take(void** blocks, std::size_t wanted) {
    std::lock_guard<PoolLock> lock(mutex);
    std::size_t taken = 0;
    while (taken < wanted) {
        BlockPage* page = allocationPage;
        if (!page || page->freeCount == 0) {
            // The kept empty page first, then any page with a free block; a
            // new page only when nothing is free at all.
            if (emptyPage)
                page = emptyPage;
            else if (withFree)
                page = withFree;
            else if (taken == 0 && (page = addPage()) != nullptr)
                ;
            else
                break;
            useForAllocation(page);
        }
        if (page == emptyPage)
            emptyPage = nullptr;  // about to be used
        const std::size_t size = blockSize_;
        while (taken < wanted && page->freeCount > 0) {
            unsigned char* block = page->storage + page->firstFree * size;
            page->firstFree = *block;
            --page->freeCount;
            blocks[taken++] = block;
        }
    }
    return taken;
}

void* BlockPool::allocate() {
    void* block = nullptr;
    return take(&block, 1) ? block : nullptr;
}

void BlockPool::giveBackLocked(BlockPage* page, unsigned char* block) {
    const auto offset = static_cast<std::uint64_t>(block - page->storage);
    const auto index = static_cast<std::uint8_t>((offset * reciprocal_) >> 32);
    page->storage[std::size_t(index) * blockSize_] = page->firstFree;
    page->firstFree = index;
    if (page->freeCount++ == 0 && page != allocationPage)
        listWithFree(page);
    if (page->freeCount != blocksPerPage_)
        return;

    // A pool keeps at most one entirely free page. With two, one goes: the
    // page just emptied when it is the last of the list, else the kept one
    // (the last page then moves into its place).
    if (emptyPage && emptyPage != page) {
        BlockPage* victim = pages.back() == page ? page : emptyPage;
        BlockPage* keeper = victim == page ? emptyPage : page;
        freePage(victim);
        if (!allocationPage || allocationPage->freeCount == 0)
            useForAllocation(keeper);
        emptyPage = keeper;
    } else {
        emptyPage = page;
    }
}

void BlockPool::giveBack(void* const* blocks, std::size_t count) {
    std::lock_guard<PoolLock> lock(mutex);
    for (std::size_t i = 0; i < count; ++i) {
        auto* block = static_cast<unsigned char*>(blocks[i]);
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t offset = at & (chunkSize - 1);
        auto* chunk = reinterpret_cast<Chunk*>(at - offset);
        giveBackLocked(&chunk->pages[(offset - chunkHeaderSize) / pageSize], block);
    }
}

bool BlockPool::release(void* block) {
    if (poolOf(block) != this)
        return false;
    giveBack(&block, 1);
    return true;
}

bool BlockPool::dropEmptyPage() {
    std::lock_guard<PoolLock> lock(mutex);
    if (!emptyPage)
        return false;
    freePage(emptyPage);
    // Blocks are taken from the end of the list next, as after a fresh page.
    if (!allocationPage && !pages.empty())
        useForAllocation(pages.back());
    return true;
}

bool BlockPool::shrinkPageList() {
    std::lock_guard<PoolLock> lock(mutex);
    if (pages.capacity() <= pages.size())
        return false;
    try {
        std::vector<BlockPage*> exact;
        exact.reserve(pages.size());
        exact.assign(pages.begin(), pages.end());
        pages.swap(exact);
    } catch (const std::bad_alloc&) {
        return false;  // keeps the larger list; nothing lost
    }
    return true;
}

std::size_t BlockPool::pageCount() const {
    std::lock_guard<PoolLock> lock(mutex);
    return pages.size();
}

std::size_t BlockPool::pageListCapacity() const {
    std::lock_guard<PoolLock> lock(mutex);
    return pages.capacity();
}

std::size_t BlockPool::freeBlocks(std::size_t page) const {
    std::lock_guard<PoolLock> lock(mutex);
    return page < pages.size() ? pages[page]->freeCount : 0;
}

std::size_t BlockPool::entirelyFreePages() const {
    std::lock_guard<PoolLock> lock(mutex);
    return std::count_if(pages.begin(), pages.end(),
                         [this](const BlockPage* page) { return page->freeCount == blocksPerPage_; });
}

std::size_t BlockPool::totalFreeBlocks() const {
    std::lock_guard<PoolLock> lock(mutex);
    std::size_t total = 0;
    for (const BlockPage* page : pages)
        total += page->freeCount;
    return total;
}

bool BlockPool::owns(const void* block) const {
    return poolOf(block) == this;
}

bool BlockPool::keepsEmptyPage() const {
    std::lock_guard<PoolLock> lock(mutex);
    return emptyPage != nullptr;
}

}  // namespace qv::core
