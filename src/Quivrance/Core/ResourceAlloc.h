#pragma once
#include <cstddef>
#include <new>

#include "Quivrance/Core/SmallBlockAllocator.h"

namespace qv::resource {

// Allocation base of the resource classes: their objects live on the engine's
// small-object allocator, and a deleting destructor passes the object's size
// so the block is found without a header.
class ResourceAlloc {
public:
    static void* operator new(std::size_t size) {
        void* block = qv::core::SmallBlockAllocator::allocateBytes(size);
        // A constructor must never run on null: report exhaustion as C++ does.
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    static void operator delete(void* block, std::size_t size) {
        qv::core::SmallBlockAllocator::deallocateSizedBytes(block, size);
    }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

}  // namespace qv::resource
