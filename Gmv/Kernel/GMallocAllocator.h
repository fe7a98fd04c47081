// GMallocAllocator: an allocator straight over the C library's malloc.
// Sanitizer builds install it in place of the standard allocator so that
// AddressSanitizer sees every block of the movie player (overruns, leaks).
#pragma once

#include "Gmv/Kernel/GAllocator.h"

class GMallocAllocator : public GAllocator
{
public:
    void* Alloc(UPInt size) override;
    void  Free(void* p) override;
    void* Realloc(void* p, UPInt newSize) override;
};
