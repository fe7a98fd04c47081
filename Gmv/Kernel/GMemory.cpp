#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GMallocAllocator.h"
#include "Gmv/Kernel/GStandardAllocator.h"
#include "Gmv/Kernel/GStandardBlockAllocator.h"

#include <new>

// The allocators are built in static storage on first use and never destroyed,
// so that static constructors and destructors of other units may allocate and free.
GAllocator* GMemory::GetBlockAllocator()
{
    alignas(GStandardBlockAllocator) static unsigned char storage[sizeof(GStandardBlockAllocator)];
    static GAllocator* instance = new (storage) GStandardBlockAllocator();
    return instance;
}

std::atomic<GAllocator*> GMemory::Installed{nullptr};

GAllocator* GMemory::InstallDefault()
{
#ifdef GMV_ADDRESS_SANITIZER
    // Under AddressSanitizer every block goes through malloc, where the sanitizer watches it.
    alignas(GMallocAllocator) static unsigned char storage[sizeof(GMallocAllocator)];
    static GAllocator* instance = new (storage) GMallocAllocator();
#else
    alignas(GStandardAllocator) static unsigned char storage[sizeof(GStandardAllocator)];
    static GAllocator* instance = new (storage) GStandardAllocator(nullptr, GStandardAllocator::MaxChunkCache, true);
#endif
    Installed.store(instance, std::memory_order_release);
    return instance;
}
