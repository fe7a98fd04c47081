// GMemory: the global entry points of the movie player's allocator.
// Every block is aligned to at least 16 bytes. Usable from any static
// constructor: the allocators are built on first use.
#pragma once

#include "Gmv/Kernel/GAllocator.h"
#include <atomic>

// Defined in a build under AddressSanitizer, where every block goes through
// malloc, so that the sanitizer watches it.
#if defined(__SANITIZE_ADDRESS__)
#define GMV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GMV_ADDRESS_SANITIZER 1
#endif
#endif

class GMemory
{
public:
    static GAllocator* GetAllocator()
    {
        GAllocator* installed = Installed.load(std::memory_order_acquire);
        return installed ? installed : InstallDefault();
    }
    static GAllocator* GetBlockAllocator();
    // Installs another allocator and returns the one it replaces. A block
    // goes back to whichever allocator is installed when it is freed, so the
    // new one must take back what the old one handed out: a wrapper over it
    // (tests install one that refuses allocations, to see failures handled).
    static GAllocator* SetAllocator(GAllocator* allocator)
    {
        GAllocator* previous = GetAllocator();
        Installed.store(allocator, std::memory_order_release);
        return previous;
    }

    static void* Alloc(UPInt size) { return GetAllocator()->Alloc(size); }
    static void  Free(void* p) { GetAllocator()->Free(p); }
    static void* Realloc(void* p, UPInt size) { return GetAllocator()->Realloc(p, size); }
    static void* AllocAligned(UPInt size, UPInt alignment, UPInt extra = 0)
    {
        return GetAllocator()->AllocAligned(size, alignment, extra);
    }
    static void  FreeAligned(void* p) { GetAllocator()->FreeAligned(p); }

private:
    // Zero until the first allocation builds the default allocator.
    static std::atomic<GAllocator*> Installed;
    static GAllocator* InstallDefault();
};
