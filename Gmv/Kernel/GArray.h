// garray: the movie player's growable array.
//
// {data, size, capacity word}; the capacity word's bit 31 keeps the
// capacity from shrinking below its current value, bit 30 keeps the storage
// when the size drops to 0. Resize grows the capacity to n + n/4 when it is
// too small and shrinks it to the same when capacity / 2 >= n. Storage comes
// from GMemory. Elements may be any copyable type; plain ones are moved with
// memcpy, others are copy-constructed into the new storage.
#pragma once

#include "Gmv/Kernel/GMemory.h"
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// Keeps {pData, Size, CapacityWord}, with Size never above the capacity bits. Resize, Grow and
// Reserve choose a capacity and hand it to Reallocate. Reallocate resizes the block with
// GMemory::Realloc for trivially copyable T; otherwise it moves each element into a fresh block
// and frees the old one. Every capacity write masks in only the low 30 bits, so the policy flags
// survive. Copying rebuilds the target with PushBack. Moving hands over the block and leaves the
// source empty: the move constructor takes the source's flags, while move assignment keeps the
// target's.
template <class T>
class garray
{
public:
    enum : UInt32
    {
        NeverShrinkFlag = 0x80000000u,
        KeepOnEmptyFlag = 0x40000000u,
        CapacityMask = 0x3FFFFFFFu
    };

    garray() : pData(nullptr), Size(0), CapacityWord(0) {}
    explicit garray(UPInt size) : garray() { Resize(size); }
    garray(const garray& other) : garray() { *this = other; }
    garray(garray&& other) noexcept : pData(other.pData), Size(other.Size), CapacityWord(other.CapacityWord)
    {
        other.pData = nullptr;
        other.Size = 0;
        other.CapacityWord &= ~CapacityMask;
    }
    // Clear alone may keep the block when a policy bit asks for it, so the destructor frees it
    // explicitly.
    ~garray() { Clear(); FreeStorage(); }

    garray& operator=(const garray& other)
    {
        if (this == &other)
            return *this;
        Clear();
        Reserve(other.Size);
        for (UPInt i = 0; i < other.Size; ++i)
            PushBack(other.pData[i]);
        return *this;
    }
    garray& operator=(garray&& other) noexcept
    {
        if (this != &other) {
            Clear();
            FreeStorage();
            pData = other.pData;
            Size = other.Size;
            // Only the capacity bits come from the source. FreeStorage above has already released
            // any block that the target's keep flag would have retained.
            CapacityWord = (CapacityWord & ~CapacityMask) | (other.CapacityWord & CapacityMask);
            other.pData = nullptr;
            other.Size = 0;
            other.CapacityWord &= ~CapacityMask;
        }
        return *this;
    }

    UPInt GetSize() const { return Size; }
    UPInt size() const { return Size; }
    bool IsEmpty() const { return Size == 0; }
    UPInt GetCapacity() const { return CapacityWord & CapacityMask; }
    T* GetDataPtr() { return pData; }
    const T* GetDataPtr() const { return pData; }

    T& operator[](UPInt i) { return pData[i]; }
    const T& operator[](UPInt i) const { return pData[i]; }
    T& Back() { return pData[Size - 1]; }
    const T& Back() const { return pData[Size - 1]; }
    T* begin() { return pData; }
    T* end() { return pData + Size; }
    const T* begin() const { return pData; }
    const T* end() const { return pData + Size; }

    void SetNeverShrink(bool on) { CapacityWord = on ? (CapacityWord | NeverShrinkFlag) : (CapacityWord & ~NeverShrinkFlag); }
    void SetKeepOnEmpty(bool on) { CapacityWord = on ? (CapacityWord | KeepOnEmptyFlag) : (CapacityWord & ~KeepOnEmptyFlag); }

    // Sets the size; new elements are value-initialised (zero for plain types).
    // Returns false (and changes nothing) when memory runs out.
    bool Resize(UPInt n)
    {
        if (n > CapacityMask)
            return false;
        UPInt capacity = GetCapacity();
        if (n == 0) {
            DestroyRange(0, Size);
            Size = 0;
            // With KeepOnEmpty the block always stays; with NeverShrink it stays only when one
            // exists. Otherwise the storage is released.
            bool keep = (CapacityWord & KeepOnEmptyFlag) || ((CapacityWord & NeverShrinkFlag) && capacity);
            if (!keep)
                FreeStorage();
            return true;
        }
        // Reallocates when the block is too small or, unless NeverShrink is set, when n is at most
        // half the capacity. Example: capacity 20 and n 10 give a new capacity of 12, while
        // capacity 12 and n 8 keep the block since 8 > 6.
        if (capacity < n || (n <= capacity / 2 && !(CapacityWord & NeverShrinkFlag))) {
            UPInt newCapacity = n + n / 4;
            if (newCapacity > CapacityMask)
                newCapacity = CapacityMask;
            // When shrinking, the new capacity can be below Size (Size 20 and n 10 give 12). The
            // tail is therefore destroyed first, so Reallocate never moves more elements than the
            // new block holds.
            if (n < Size)
                DestroyRange(n, Size), Size = n;
            if (!Reallocate(newCapacity))
                return false;
        }
        if (n < Size)
            DestroyRange(n, Size);
        for (UPInt i = Size; i < n; ++i)
            new (pData + i) T();
        Size = n;
        return true;
    }

    bool Reserve(UPInt n)
    {
        // Only ever grows, to exactly n with no slack, and leaves the size alone.
        return n <= GetCapacity() || Reallocate(n);
    }

    bool PushBack(const T& v)
    {
        if (Size == GetCapacity()) {
            // v may live in our storage: copy it before the storage moves.
            T copy(v);
            if (!Grow())
                return false;
            new (pData + Size) T(std::move(copy));
        } else {
            new (pData + Size) T(v);
        }
        ++Size;
        return true;
    }
    bool Append(const T& v) { return PushBack(v); }
    bool Append(const T* values, UPInt count)
    {
        for (UPInt i = 0; i < count; ++i)
            if (!PushBack(values[i]))
                return false;
        return true;
    }
    void PopBack()
    {
        if (Size) {
            pData[Size - 1].~T();
            --Size;
        }
    }
    bool InsertAt(UPInt index, const T& v)
    {
        if (index > Size)
            return false;
        // Appends a copy to make room, moves each element from index onward one place right, then
        // drops the copy into the gap. Example: [a,b,c] with x at 1 becomes [a,b,c,x], then
        // [a,b,c,c], then [a,b,b,c], then [a,x,b,c].
        T copy(v);
        if (!PushBack(copy))
            return false;
        for (UPInt i = Size - 1; i > index; --i)
            pData[i] = std::move(pData[i - 1]);
        pData[index] = std::move(copy);
        return true;
    }
    void RemoveAt(UPInt index)
    {
        if (index >= Size)
            return;
        // Shifts later elements left by one, then PopBack destroys the now duplicated last slot.
        // Storage is never shrunk here.
        for (UPInt i = index; i + 1 < Size; ++i)
            pData[i] = std::move(pData[i + 1]);
        PopBack();
    }
    void RemoveMultipleAt(UPInt index, UPInt count)
    {
        if (index >= Size)
            return;
        // Count is clamped to the elements present. Example: Size 5, index 3 and count 10 give
        // count 2, no shifts, and slots 3 and 4 destroyed, leaving Size 3.
        if (count > Size - index)
            count = Size - index;
        for (UPInt i = index; i + count < Size; ++i)
            pData[i] = std::move(pData[i + count]);
        DestroyRange(Size - count, Size);
        Size -= count;
    }
    // Empties the array, keeping the storage only when a policy bit asks for it.
    void Clear() { Resize(0); }

private:
    bool Grow()
    {
        // Room for one more plus a quarter: Size 8 gives capacity 11, and Size 0 gives 1.
        UPInt n = Size + 1;
        return Reallocate(n + n / 4 > CapacityMask ? CapacityMask : n + n / 4);
    }
    bool Reallocate(UPInt capacity)
    {
        if (capacity == 0) {
            FreeStorage();
            return true;
        }
        // The byte count is computed in 64 bits so it cannot wrap, and blocks above this bound are
        // refused before any allocation.
        if ((UInt64)capacity * sizeof(T) > (UInt64)0xFFFF0000u)
            return false;
        T* fresh;
        // When Alloc fails on the non-trivial path, the old block and its elements are left
        // untouched.
        if (std::is_trivially_copyable<T>::value) {
            fresh = static_cast<T*>(GMemory::Realloc(pData, capacity * sizeof(T)));
            if (!fresh)
                return false;
        } else {
            fresh = static_cast<T*>(GMemory::Alloc(capacity * sizeof(T)));
            if (!fresh)
                return false;
            for (UPInt i = 0; i < Size; ++i) {
                new (fresh + i) T(std::move(pData[i]));
                pData[i].~T();
            }
            GMemory::Free(pData);
        }
        pData = fresh;
        CapacityWord = (CapacityWord & ~CapacityMask) | (UInt32)capacity;
        return true;
    }
    void FreeStorage()
    {
        GMemory::Free(pData);
        pData = nullptr;
        CapacityWord &= ~CapacityMask;
    }
    void DestroyRange(UPInt from, UPInt to)
    {
        for (UPInt i = from; i < to; ++i)
            pData[i].~T();
    }

    T* pData;
    UPInt Size;
    // Low 30 bits hold the capacity in elements; the high two bits hold NeverShrinkFlag and
    // KeepOnEmptyFlag.
    UInt32 CapacityWord;
};
