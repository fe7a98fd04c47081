// GAllocator: the interface every movie-player allocation goes through.
#pragma once

#include "Gmv/Kernel/GTypes.h"

// Statistics of an allocator; zeroed at construction. Only the standard
// allocator fills them. Bytes in use = BlockBytesAllocated - BlockBytesFreed.
struct GAllocatorStats
{
    UInt32 AllocCount = 0;
    UInt32 FreeCount = 0;
    UInt32 ReallocCount = 0;
    UInt64 RequestedBytesAllocated = 0;
    UInt64 RequestedBytesFreed = 0;
    UInt64 BlockBytesAllocated = 0;
    UInt64 BlockBytesFreed = 0;
};

class GAllocator
{
public:
    virtual ~GAllocator() {}
    virtual void* Alloc(UPInt size) = 0;
    virtual void  Free(void* p) = 0;
    virtual void* Realloc(void* p, UPInt newSize) = 0;
    virtual const GAllocatorStats* GetStats() const { return nullptr; }

    // Returns r such that extra + size bytes are usable from r and r + extra is a
    // multiple of alignment (0 means the default). The generic form over Alloc
    // keeps the 16-bit distance to the real block in the two bytes before r.
    virtual void* AllocAligned(UPInt size, UPInt alignment, UPInt extra);
    virtual void  FreeAligned(void* p);
};
