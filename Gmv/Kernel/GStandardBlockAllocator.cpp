/*
 * Hands out each block as its own private anonymous read-write mapping, rounded up to whole pages,
 * with the mapping length stored in the first word of a 16-byte header in front of the returned
 * pointer. Free and Realloc step back over that header to find the length for munmap and mremap,
 * and Realloc only resizes a mapping where it lies.
 */
#include "Gmv/Kernel/GStandardBlockAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {
const UPInt HeaderSize = 16;

UPInt PageSize()
{
    static const UPInt page = (UPInt)sysconf(_SC_PAGESIZE);
    return page;
}

// Mapping length for a block of size bytes, or 0 on overflow.
UPInt MappingLength(UPInt size)
{
    UPInt page = PageSize();
    if (size > ~(UPInt)0 - HeaderSize - page)
        return 0;
    // Adds the header and rounds up to a page: with 4096-byte pages, 100 bytes gives 4096 and 4081
    // bytes gives 8192.
    return (size + HeaderSize + page - 1) & ~(page - 1);
}
} // namespace

void* GStandardBlockAllocator::Alloc(UPInt size)
{
    UPInt length = MappingLength(size);
    if (!length)
        return nullptr;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    *static_cast<UPInt*>(base) = length;
    return static_cast<UByte*>(base) + HeaderSize;
}

void GStandardBlockAllocator::Free(void* p)
{
    if (!p)
        return;
    UByte* base = static_cast<UByte*>(p) - HeaderSize;
    munmap(base, *reinterpret_cast<UPInt*>(base));
}

void* GStandardBlockAllocator::Realloc(void* p, UPInt newSize)
{
    if (!p)
        return nullptr;
    UByte* base = static_cast<UByte*>(p) - HeaderSize;
    UPInt oldLength = *reinterpret_cast<UPInt*>(base);
    UPInt length = MappingLength(newSize);
    if (!length)
        return nullptr;
    if (length == oldLength)
        return p;
    void* r = mremap(base, oldLength, length, 0); // no MREMAP_MAYMOVE: stay in place
    if (r == MAP_FAILED)
        return nullptr;
    *reinterpret_cast<UPInt*>(base) = length;
    return p;
}
