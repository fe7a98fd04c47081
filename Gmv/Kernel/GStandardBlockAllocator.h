// GStandardBlockAllocator: the page allocator under the standard allocator.
// Each block is its own read-write mapping; the mapping's length is kept in
// a 16-byte header in front of the block so that Free can unmap it.
#pragma once

#include "Gmv/Kernel/GAllocator.h"

class GStandardBlockAllocator : public GAllocator
{
public:
    void* Alloc(UPInt size) override;
    void  Free(void* p) override;
    // Grows or shrinks in place; never moves a block (null when it cannot).
    void* Realloc(void* p, UPInt newSize) override;
    const GAllocatorStats* GetStats() const override { return &Stats; }

private:
    GAllocatorStats Stats; // stays zero
};
