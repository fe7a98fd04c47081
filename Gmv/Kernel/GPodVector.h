// GPodVector: a small vector of plain elements (realloc growth).
// GPodBVector: a paged vector of plain elements whose elements never move:
// pages of 2^PageShift elements, and a page table grown by a fixed increment.
#pragma once

#include "Gmv/Kernel/GMemory.h"
#include <cstring>
#include <type_traits>

// Two growable arrays of trivially copyable elements, allocated through GMemory, that report a
// failed allocation by returning false instead of throwing. GPodVector keeps one block that
// Realloc may move as it grows, so pointers into it last only until the next growth. GPodBVector
// reaches fixed pages through a page table, so only the table moves and element addresses stay
// put.
template <class T>
class GPodVector
{
    static_assert(std::is_trivially_copyable<T>::value, "GPodVector holds plain elements");

public:
    GPodVector() = default;
    GPodVector(const GPodVector& o) { *this = o; }
    GPodVector& operator=(const GPodVector& o)
    {
        // Resize zero-fills the grown slots before memcpy overwrites them; an empty source only
        // sets Size to 0 and keeps the buffer.
        if (this != &o && Resize(o.Size) && o.Size)
            std::memcpy(pData, o.pData, o.Size * sizeof(T));
        return *this;
    }
    ~GPodVector() { GMemory::Free(pData); }

    UPInt GetSize() const { return Size; }
    UPInt GetCapacity() const { return Capacity; }
    T* GetDataPtr() { return pData; }
    const T* GetDataPtr() const { return pData; }
    T& operator[](UPInt i) { return pData[i]; }
    const T& operator[](UPInt i) const { return pData[i]; }
    T& Back() { return pData[Size - 1]; }

    // New elements are zero-filled. False when memory runs out.
    bool Resize(UPInt n)
    {
        // Capacity grows to 1.5 times the request, and to at least 4: Resize(10) at capacity 4
        // reserves 15.
        if (n > Capacity && !Reserve(n < 4 ? 4 : n + n / 2))
            return false;
        if (n > Size)
            std::memset(static_cast<void*>(pData + Size), 0, (n - Size) * sizeof(T));
        Size = n;
        return true;
    }
    bool Reserve(UPInt n)
    {
        if (n <= Capacity)
            return true;
        // The byte size is checked in 64 bits before it is multiplied in UPInt, so n * sizeof(T)
        // cannot wrap on a 32-bit build.
        if ((UInt64)n * sizeof(T) > (UInt64)0xFFFF0000u)
            return false;
        T* p = static_cast<T*>(GMemory::Realloc(pData, n * sizeof(T)));
        if (!p)
            return false;
        pData = p;
        Capacity = n;
        return true;
    }
    bool PushBack(const T& v)
    {
        if (Size == Capacity) {
            // v may refer to an element of this vector, which Realloc may move or free; the copy
            // keeps its value.
            T copy = v;
            // Doubling, starting at 4: capacity 0 becomes 4, then 8, then 16.
            if (!Reserve(Size < 4 ? 4 : Size * 2))
                return false;
            pData[Size++] = copy;
            return true;
        }
        pData[Size++] = v;
        return true;
    }
    void PopBack() { if (Size) --Size; }
    void RemoveAt(UPInt i)
    {
        if (i >= Size) return;
        // memmove because the ranges overlap; the tail shifts down one slot.
        std::memmove(static_cast<void*>(pData + i), pData + i + 1, (Size - i - 1) * sizeof(T));
        --Size;
    }
    void Clear() { Size = 0; }
    void ClearAndRelease() { GMemory::Free(pData); pData = nullptr; Size = Capacity = 0; }

private:
    T* pData = nullptr;
    UPInt Size = 0;
    UPInt Capacity = 0;
};

template <class T, unsigned PageShift = 6, unsigned PageTableIncrement = 16>
class GPodBVector
{
    static_assert(std::is_trivially_copyable<T>::value, "GPodBVector holds plain elements");

public:
    enum { PageSize = 1u << PageShift, PageMask = PageSize - 1 };

    GPodBVector() = default;
    GPodBVector(const GPodBVector&) = delete;
    GPodBVector& operator=(const GPodBVector&) = delete;
    ~GPodBVector() { FreeAll(); }

    UPInt GetSize() const { return Size; }
    UPInt GetNumPages() const { return NumPages; }
    // There is no bounds check. With PageShift 6, index 130 gives page 2, slot 2.
    T& operator[](UPInt i) { return pPages[i >> PageShift][i & PageMask]; }
    const T& operator[](UPInt i) const { return pPages[i >> PageShift][i & PageMask]; }
    T& Back() { return (*this)[Size - 1]; }

    // Adds an element; earlier elements never move. False when memory runs out.
    bool PushBack(const T& v)
    {
        UPInt page = Size >> PageShift;
        // A page is added only when Size crosses into a page not yet allocated; after Clear the
        // existing pages are filled again.
        if (page >= NumPages) {
            // The table grows by PageTableIncrement entries; with the defaults that is room for 16
            // more pages of 64 elements, 1024 elements per growth.
            if (NumPages >= PageTableCapacity) {
                UPInt capacity = PageTableCapacity + PageTableIncrement;
                T** table = static_cast<T**>(GMemory::Realloc(pPages, capacity * sizeof(T*)));
                if (!table)
                    return false;
                pPages = table;
                PageTableCapacity = capacity;
            }
            // Pages are not zero-filled; each slot is written before Size covers it.
            T* p = static_cast<T*>(GMemory::Alloc(PageSize * sizeof(T)));
            if (!p)
                return false;
            // If Alloc fails, the table keeps its larger capacity and Size is unchanged.
            pPages[NumPages++] = p;
        }
        pPages[page][Size & PageMask] = v;
        ++Size;
        return true;
    }
    void PopBack() { if (Size) --Size; }
    // Sets the size to 0 and keeps the pages for reuse.
    void Clear() { Size = 0; }
    void ClearAndRelease() { FreeAll(); }

private:
    void FreeAll()
    {
        for (UPInt i = 0; i < NumPages; ++i)
            GMemory::Free(pPages[i]);
        GMemory::Free(pPages);
        pPages = nullptr;
        // After the reset the vector is empty and can be used again.
        Size = NumPages = PageTableCapacity = 0;
    }

    UPInt Size = 0;
    UPInt NumPages = 0;
    UPInt PageTableCapacity = 0;
    T** pPages = nullptr;
};
