// GNewOverrideBase: objects of derived classes live in the movie player's heap.
// The allocating forms never throw: when the allocator refuses, new gives
// null and no constructor runs, so that the caller's null test sees it.
#pragma once

#include "Gmv/Kernel/GMemory.h"
#include <new>

class GNewOverrideBase
{
public:
    static void* operator new(size_t size) noexcept { return GMemory::Alloc(size); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return GMemory::Alloc(size); }
    static void  operator delete(void* p) { GMemory::Free(p); }
    static void  operator delete(void* p, const std::nothrow_t&) noexcept { GMemory::Free(p); }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void  operator delete(void*, void*) noexcept {}
    static void* operator new[](size_t size) noexcept { return GMemory::Alloc(size); }
    static void  operator delete[](void* p) { GMemory::Free(p); }
};
