#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace qv::core {

// The pool lock. Critical sections are short, so a thread that finds the lock
// taken spins briefly first; past that it sleeps in the kernel (futex) until
// the holder lets go, so that on a busy machine waiters do not take the
// processor from a holder that was preempted. Constant-initialised, so it is
// usable from other objects' static initialisers and destructors.
class PoolLock {
public:
    constexpr PoolLock() = default;

    void lock() {
        int expected = 0;
        if (state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            return;
        for (int tries = 0; tries < 128; ++tries) {
            pause();
            expected = 0;
            if (state.load(std::memory_order_relaxed) == 0 &&
                state.compare_exchange_weak(expected, 1, std::memory_order_acquire))
                return;
        }
        // 2: taken with sleepers possible; whoever leaves it wakes one.
        while (state.exchange(2, std::memory_order_acquire) != 0)
            wait();
    }
    void unlock() {
        if (state.exchange(0, std::memory_order_release) == 2)
            wake();
    }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    void wait();
    void wake();

    std::atomic<int> state{0};  // 0 free, 1 taken, 2 taken and maybe waited for
};

class BlockPool;

// Pages are carved out of 64 KiB chunks aligned to their size: a block's
// chunk is its address with the low bits cleared, and its page slot the
// offset past the chunk header divided by the page size. The header holds
// the page records, so blocks themselves still carry nothing.
namespace blockchunks {
constexpr std::size_t chunkSize = std::size_t(64) * 1024;
constexpr std::size_t chunkHeaderLimit = 1024;
constexpr std::size_t pageSize = 3072;
constexpr std::size_t slotsPerChunk = (chunkSize - chunkHeaderLimit) / pageSize;
constexpr std::size_t chunkHeaderSize = chunkSize - slotsPerChunk * pageSize;

// Every chunk lies in one stretch of address space reserved up front and
// handed out from its start, so "is this address a chunk" is one subtraction
// and one comparison, without a lock. Chunks are never returned to the
// system as address space: an unused chunk's pages are given back instead,
// and its header stays readable (its slots read as unowned).
class ChunkRegion {
public:
    constexpr ChunkRegion() = default;

    bool contains(std::uintptr_t address) const {
        // The size first: once it is non-zero the base is set.
        const std::uintptr_t limit = used.load(std::memory_order_acquire);
        return address - base.load(std::memory_order_relaxed) < limit;
    }

    // Under the arena lock: the next chunk, reserving the stretch on first
    // use; 0 when the stretch is used up or could not be reserved.
    std::uintptr_t take();

private:
    std::atomic<std::uintptr_t> base{0};
    // Bytes of the stretch handed out as chunks (0 before the reservation).
    std::atomic<std::uintptr_t> used{0};
    std::uintptr_t reserved = 0;
};

extern ChunkRegion chunkRegion;
}  // namespace blockchunks

// A batch of free blocks of one pool moved in one step between a thread's
// cache and the pool's stash.
struct BlockBatch {
    static constexpr std::size_t capacity = 256;
    BlockBatch* next = nullptr;
    std::uint32_t count = 0;
    void* blocks[capacity];
};

// A page of equal-sized blocks. Free blocks are chained through their own
// first byte (the index of the next free block), so a block has no header.
// The record itself lives in the header of the chunk that holds the page's
// storage, where a block's address leads to it by masking and division. All
// of it changes under the pool's lock.
struct BlockPage {
    unsigned char* storage = nullptr;
    std::uint8_t firstFree = 0;
    std::uint8_t freeCount = 0;
    // On the pool's list of pages that have a free block.
    bool listed = false;
    // Position in the pool's page list.
    std::uint32_t listIndex = 0;
    BlockPage* previousWithFree = nullptr;
    BlockPage* nextWithFree = nullptr;
};

// The blocks of one size. Pages are added on demand; at most one entirely free
// page is kept for reuse. Every operation takes the pool's own lock; callers
// move blocks in batches to keep the lock rare.
class BlockPool {
public:
    // Bytes of a page; a page holds page size / block size blocks, clamped to
    // 8..255 (the free list stores 8-bit indexes).
    static constexpr std::size_t pageSize = blockchunks::pageSize;

    explicit BlockPool(std::uint32_t blockSize);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The pool whose pages hold the address, found in constant time without
    // a lock; null when no page does.
    static BlockPool* poolOf(const void* address) {
        std::size_t inPage = 0;
        BlockPool* pool = slotOwner(address, inPage);
        return pool && inPage < pool->storageBytes_ ? pool : nullptr;
    }
    // True when one of this pool's pages holds the address: what every sized
    // release asks, inline. The pool's own limit is read beside the slot's
    // owner, not after it.
    bool holds(const void* address) const {
        std::size_t inPage = 0;
        return slotOwner(address, inPage) == this && inPage < storageBytes_;
    }
    // True when the address is inside memory the pools carve pages from,
    // whether or not a page holds it now.
    static bool inPooledMemory(const void* address);

    // Gives the memory of the empty chunks kept for future pages (of every
    // pool) back to the system. True if there were any.
    static bool releaseSpareMemory();

    // Takes up to `wanted` blocks into `blocks`. Pages with free blocks are
    // used first; a page is added only when none has one. Returns how many
    // were taken: 0 only when no page could be added.
    std::size_t take(void** blocks, std::size_t wanted);
    // One block, or null when no page could be added.
    void* allocate();
    // Gives back blocks that `locate` found in this pool.
    void giveBack(void* const* blocks, std::size_t count);

    // Free blocks in whole batches, kept apart from the pages so that threads
    // trade them in one step each way. The pages count stashed blocks as in
    // use until drainStash gives them back.
    // Keeps the batch (true) unless the stash is full.
    bool stashBatch(BlockBatch* batch);
    // A stashed batch, or null.
    BlockBatch* takeBatch();
    // Gives every stashed block back to its page and frees the batches.
    // True if there were any.
    bool drainStash();
    // Gives the block back when one of this pool's pages holds it. False
    // when none does.
    bool release(void* block);
    // Trimming, first pass: frees the kept empty page. True if it did.
    bool dropEmptyPage();
    // Trimming, second pass: fits the page list's capacity to its size.
    bool shrinkPageList();
    // Frees every page and the page list.
    void clear();

    std::uint32_t blockSize() const { return blockSize_; }
    std::uint8_t blocksPerPage() const { return blocksPerPage_; }

    // What the tests and the benchmark look at; each takes the lock.
    std::size_t pageCount() const;
    std::size_t pageListCapacity() const;
    std::size_t freeBlocks(std::size_t page) const;
    std::size_t entirelyFreePages() const;
    bool keepsEmptyPage() const;
    std::size_t totalFreeBlocks() const;
    bool owns(const void* block) const;

private:
    // The owner of the page slot holding the address (null for none) and
    // the address's offset into that slot.
    static BlockPool* slotOwner(const void* address, std::size_t& inPage) {
        using namespace blockchunks;
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        if (!chunkRegion.contains(at))
            return nullptr;
        const std::uintptr_t offset = at & (chunkSize - 1);
        if (offset < chunkHeaderSize)
            return nullptr;
        const std::size_t slot = (offset - chunkHeaderSize) / pageSize;
        inPage = (offset - chunkHeaderSize) - slot * pageSize;
        // The chunk starts with its slots' owners.
        return reinterpret_cast<const std::atomic<BlockPool*>*>(at - offset)[slot].load(std::memory_order_acquire);
    }

    BlockPage* addPage();
    void freePage(BlockPage* page);
    void giveBackLocked(BlockPage* page, unsigned char* block);
    void useForAllocation(BlockPage* page);
    void listWithFree(BlockPage* page);
    void unlistWithFree(BlockPage* page);

    // Fixed at construction and read without the lock by every lookup: kept
    // off the cache line that the lock and the page state keep changing.
    std::uint32_t blockSize_;
    // ceil(2^32 / block size): block index = offset * reciprocal >> 32, exact
    // for every offset inside a page.
    std::uint64_t reciprocal_;
    std::uint32_t storageBytes_;
    std::uint8_t blocksPerPage_;

    alignas(64) mutable PoolLock mutex;
    // Every page, in creation order; removal moves the last page into the gap.
    std::vector<BlockPage*> pages;
    // Remembered pages: where blocks are taken, and the kept empty page.
    BlockPage* allocationPage = nullptr;
    BlockPage* emptyPage = nullptr;
    // Pages with a free block other than the allocation page, most recent
    // first, so a full allocation page is replaced without a scan.
    BlockPage* withFree = nullptr;
    // Batches given up by threads (at most maxStashedBatches).
    BlockBatch* stash = nullptr;
    std::uint32_t stashedBatches = 0;
    static constexpr std::uint32_t maxStashedBatches = 32;
};

}  // namespace qv::core
