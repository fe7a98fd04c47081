// The heap a process takes through operator new, counted for
// script_parse_side: the bytes held now and the most held since the last
// mark (CountedHeap.h). The C++ allocations of OGRE and of the engine go
// through these; the sizes are the allocator's own (malloc_usable_size).
#include "bench/resource/CountedHeap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// `held` is the bytes in blocks given out now; `most` is the highest `held` since the last
// markHeap.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> most{0};

// Throwing forms of operator new rely on this to throw bad_alloc on a null block. `now` is the
// total after adding: held 100 plus a 48-byte block gives 148. The loop raises `most` only while
// `now` exceeds it, retrying when another thread changed it.
void* counted(void* block) {
    if (!block) throw std::bad_alloc();
    const std::size_t now = held.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    for (std::size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    return block;
}

// Subtracts the same usable size counted for this block, then frees it; a null block changes
// nothing.
void uncounted(void* block) {
    if (!block) return;
    held.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

}  // namespace

namespace qvbench {

void markHeap() { most.store(held.load()); }

// Peak 1500 with atMark 1000 gives 500; a peak at or below the mark gives 0.
std::size_t heapPeakSinceMark(std::size_t atMark) {
    const std::size_t peak = most.load();
    return peak > atMark ? peak - atMark : 0;
}

std::size_t heapHeld() { return held.load(); }

}  // namespace qvbench

// A zero size is taken as 1, so the allocator still returns a block.
void* operator new(std::size_t size) { return counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return counted(std::malloc(size ? size : 1)); }
void* operator new(std::size_t size, std::align_val_t align) {
    // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at 64 becomes (100 + 63) / 64 * 64 = 128.
    return counted(std::aligned_alloc(std::size_t(align), (size + std::size_t(align) - 1) / std::size_t(align) * std::size_t(align)));
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
// Returns null on failure instead of throwing, counting only blocks actually given out.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* block = std::malloc(size ? size : 1);
    return block ? counted(block) : nullptr;
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
// Every delete form, sized, aligned or nothrow, ends in uncounted. free releases blocks from both
// malloc and aligned_alloc, so size and alignment are ignored.
void operator delete(void* block) noexcept { uncounted(block); }
void operator delete[](void* block) noexcept { uncounted(block); }
void operator delete(void* block, std::size_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::size_t) noexcept { uncounted(block); }
void operator delete(void* block, std::align_val_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::align_val_t) noexcept { uncounted(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { uncounted(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { uncounted(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { uncounted(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { uncounted(block); }
