// GDebugAllocator: a tracking allocator over the installed one. Blocks
// allocated with a non-null tag are listed (with the tag and three caller
// values) and guarded by 0xCCCCCCCC words around the payload; it is not
// installed by default and is meant for leak hunts.
#pragma once

#include "Gmv/Kernel/GAllocator.h"
#include "Gmv/Kernel/GLock.h"

class GDebugAllocator
{
public:
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        void* pBlock;
        UPInt Size;
        const char* pTag;
        UPInt Values[3];
    };

    explicit GDebugAllocator(GAllocator* underlying = nullptr) : pAllocator(underlying) {}
    virtual ~GDebugAllocator();

    virtual void  Free(void* p, const char* tag);
    virtual void* Alloc(UPInt size, const char* tag, UPInt v0 = 0, UPInt v1 = 0, UPInt v2 = 0);
    virtual void* Realloc(void* p, UPInt newSize, const char* tag, UPInt v0 = 0, UPInt v1 = 0, UPInt v2 = 0);
    virtual void  FreeAligned(void* p, const char* tag);
    virtual void* AllocAligned(UPInt size, UPInt alignment, UPInt extra, const char* tag, UPInt v0 = 0, UPInt v1 = 0, UPInt v2 = 0);
    virtual const GAllocatorStats* GetStats();
    // Takes and releases the tracking lock (a barrier for callers).
    virtual void Sync();

    // Tracked blocks now (for reports and tests).
    UPInt GetTrackedCount();
    // Calls f(node) for every tracked block, under the tracking lock.
    template <class F>
    void ForEachTracked(F f)
    {
        GLock::Locker guard(&TrackingLock);
        for (Node* n = pHead; n; n = n->pNext)
            f(*n);
    }
    // True when the guard words of a tracked block are intact.
    static bool CheckGuards(const void* p);

    enum { HeaderSize = 16 }; // keeps the payload 16-byte aligned

private:
    GAllocator* Underlying();
    void Track(UByte* block, UPInt size, const char* tag, UPInt v0, UPInt v1, UPInt v2, bool aligned);
    void Untrack(UByte* block);

    GAllocator* pAllocator;
    GLock TrackingLock{0};
    Node* pHead = nullptr;
    Node* pTail = nullptr;
    UPInt Count = 0;
};
