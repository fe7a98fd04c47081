#include "Gmv/Kernel/GMallocAllocator.h"

#include <cstdlib>

static_assert(alignof(std::max_align_t) >= 16, "malloc must give 16-byte aligned blocks");

namespace {
// The same limit as the standard allocator: absurd sizes fail with null.
const UPInt kMaxRequest = 0xFFFF0000u;
}

void* GMallocAllocator::Alloc(UPInt size)
{
    return size > kMaxRequest ? nullptr : std::malloc(size ? size : 1);
}

void GMallocAllocator::Free(void* p)
{
    std::free(p);
}

void* GMallocAllocator::Realloc(void* p, UPInt newSize)
{
    if (newSize == 0) {
        std::free(p);
        return nullptr;
    }
    return newSize > kMaxRequest ? nullptr : std::realloc(p, newSize);
}
