#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace qv::core {

// The pool lock. Critical sections are short, so a thread that finds the lock
// taken spins briefly instead of sleeping in the kernel; past a few hundred
// tries it yields, so a preempted holder can finish. Constant-initialised, so
// it is usable from other objects' static initialisers and destructors.
class PoolLock {
public:
    constexpr PoolLock() = default;

    void lock() {
        unsigned tries = 0;
        while (locked.exchange(true, std::memory_order_acquire)) {
            // Wait on a plain read, so waiting threads do not keep stealing
            // the cache line from the holder.
            while (locked.load(std::memory_order_relaxed)) {
                if (++tries >= 256)
                    std::this_thread::yield();
                else
                    pause();
            }
        }
    }
    void unlock() { locked.store(false, std::memory_order_release); }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    std::atomic<bool> locked{false};
};

class BlockPool;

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
    static constexpr std::size_t pageSize = 3072;

    explicit BlockPool(std::uint32_t blockSize);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // The pool whose pages hold the address, found in constant time without
    // a lock; null when no page does.
    static BlockPool* poolOf(const void* address);
    // True when the address is inside memory the pools carve pages from,
    // whether or not a page holds it now.
    static bool inPooledMemory(const void* address);

    // Gives the empty chunks kept for future pages (of every pool) back to
    // the system. True if there were any.
    static bool releaseSpareMemory();

    // Takes up to `wanted` blocks into `blocks`. Pages with free blocks are
    // used first; a page is added only when none has one. Returns how many
    // were taken: 0 only when no page could be added.
    std::size_t take(void** blocks, std::size_t wanted);
    // One block, or null when no page could be added.
    void* allocate();
    // Gives back blocks that `locate` found in this pool.
    void giveBack(void* const* blocks, std::size_t count);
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
};

}  // namespace qv::core
