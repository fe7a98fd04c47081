// The allocator of array element slots. It keeps the bytes that the slots
// of every array in the process hold, so that the array operations can
// refuse to grow past a budget (GASArrayObject::CanHold) with a message
// instead of exhausting the machine's memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

// Bytes held by array slots, all movies together.
inline std::atomic<std::size_t>& GAS_ArraySlotBytes()
{
    static std::atomic<std::size_t> bytes{0};
    return bytes;
}

template <class T>
class GASArraySlotAllocator
{
public:
    typedef T value_type;

    GASArraySlotAllocator() noexcept = default;
    template <class U>
    GASArraySlotAllocator(const GASArraySlotAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        T* p = std::allocator<T>().allocate(n);
        GAS_ArraySlotBytes().fetch_add(n * sizeof(T), std::memory_order_relaxed);
        return p;
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        GAS_ArraySlotBytes().fetch_sub(n * sizeof(T), std::memory_order_relaxed);
        std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const GASArraySlotAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const GASArraySlotAllocator<U>&) const noexcept
    {
        return false;
    }
};
