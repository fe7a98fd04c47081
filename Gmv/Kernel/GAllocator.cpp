#include "Gmv/Kernel/GAllocator.h"

#include <cstring>

void* GAllocator::AllocAligned(UPInt size, UPInt alignment, UPInt extra)
{
    if (alignment == 0)
        alignment = 4;
    if (alignment & (alignment - 1))
        return nullptr; // not a power of two
    // size + extra + alignment + 1 with overflow checks.
    UPInt total = size + extra;
    if (total < size || total + alignment + 2 < total)
        return nullptr;
    total += alignment + 2;
    // The distance is kept in 16 bits; refuse layouts it cannot describe.
    if (alignment + extra + 2 > 0xFFFF)
        return nullptr;
    UByte* p = static_cast<UByte*>(Alloc(total));
    if (!p)
        return nullptr;
    UPInt at = reinterpret_cast<UPInt>(p) + extra + 2;
    at = (at + alignment - 1) & ~(alignment - 1);
    UByte* r = reinterpret_cast<UByte*>(at - extra);
    UInt16 distance = (UInt16)(r - p);
    std::memcpy(r - 2, &distance, 2);
    return r;
}

void GAllocator::FreeAligned(void* p)
{
    if (!p)
        return;
    UByte* r = static_cast<UByte*>(p);
    UInt16 distance;
    std::memcpy(&distance, r - 2, 2);
    Free(r - distance);
}
