// An allocator over the movie player's own that refuses allocations on
// request, to watch how callers take a failure. It installs itself for its
// lifetime and passes everything else on, so blocks made before or after it
// go back where they came from.
#pragma once

#include "Gmv/Kernel/GMemory.h"

#include <set>

class RefusingAllocator : public GAllocator
{
public:
    RefusingAllocator() : pInner(GMemory::SetAllocator(this)) {}
    ~RefusingAllocator() override { GMemory::SetAllocator(pInner); }
    RefusingAllocator(const RefusingAllocator&) = delete;
    RefusingAllocator& operator=(const RefusingAllocator&) = delete;

    // The next `granted` allocations succeed, every later one is refused.
    void RefuseAfter(int granted) { Left = granted; }
    void GrantAll() { Left = -1; }

    void* Alloc(UPInt size) override { return Granted(Grant() ? pInner->Alloc(size) : nullptr); }
    void Free(void* p) override
    {
        Live.erase(p);
        pInner->Free(p);
    }
    void* Realloc(void* p, UPInt size) override
    {
        if (!Grant())
            return nullptr;
        void* q = pInner->Realloc(p, size);
        if (q != p && (q || size == 0))
            Live.erase(p);
        return Granted(q);
    }
    const GAllocatorStats* GetStats() const override { return pInner->GetStats(); }
    void* AllocAligned(UPInt size, UPInt alignment, UPInt extra) override
    {
        return Granted(Grant() ? pInner->AllocAligned(size, alignment, extra) : nullptr);
    }
    void FreeAligned(void* p) override
    {
        Live.erase(p);
        pInner->FreeAligned(p);
    }

    int Refused = 0;
    // Blocks handed out through this allocator and not freed yet.
    std::set<void*> Live;

private:
    bool Grant()
    {
        if (Left < 0)
            return true;
        if (Left == 0) {
            ++Refused;
            return false;
        }
        --Left;
        return true;
    }
    void* Granted(void* p)
    {
        if (p)
            Live.insert(p);
        return p;
    }

    GAllocator* pInner;
    int Left = -1;
};
