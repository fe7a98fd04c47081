/*
 * Each allocation gets HeaderSize extra bytes in front and 4 behind. The first pointer-sized bytes
 * hold the block's list node, or null when the block is untracked. A tagged block also gets a
 * guard word at byte 8 and another right after its payload. Free and Realloc read the node back
 * from the header to unlink it without searching, and every list change happens under
 * TrackingLock.
 */
#include "Gmv/Kernel/GDebugAllocator.h"
#include "Gmv/Kernel/GMemory.h"

#include <cstring>

namespace {
const UInt32 kGuard = 0xCCCCCCCCu;
}

GDebugAllocator::~GDebugAllocator()
{
    // Blocks still tracked belong to their callers; only the list goes.
    GLock::Locker guard(&TrackingLock);
    while (pHead) {
        Node* n = pHead;
        pHead = n->pNext;
        // Clears the header's node pointer so a later Free of that block sees it as untracked and
        // leaves the list alone.
        std::memset(n->pBlock, 0, sizeof(Node*));
        Underlying()->Free(n);
    }
    pTail = nullptr;
    Count = 0;
}

GAllocator* GDebugAllocator::Underlying()
{
    // Resolved on first use, so the allocator installed at the first call is taken, not the one at
    // construction.
    if (!pAllocator)
        pAllocator = GMemory::GetAllocator();
    return pAllocator;
}

void GDebugAllocator::Track(UByte* block, UPInt size, const char* tag, UPInt v0, UPInt v1, UPInt v2, bool)
{
    Node* node = nullptr;
    // Untagged blocks get no guards and a null node.
    if (tag) {
        std::memcpy(block + 8, &kGuard, 4);
        std::memcpy(block + HeaderSize + size, &kGuard, 4);
        GLock::Locker guard(&TrackingLock);
        node = static_cast<Node*>(Underlying()->Alloc(sizeof(Node)));
        // If the node can't be allocated, the block simply goes untracked.
        if (node) {
            *node = Node{nullptr, pTail, block, size, tag, {v0, v1, v2}};
            if (pTail) pTail->pNext = node; else pHead = node;
            pTail = node;
            ++Count;
        }
    }
    // Written in every case so Untrack and CheckGuards never read leftover header bytes.
    std::memcpy(block, &node, sizeof(node));
}

void GDebugAllocator::Untrack(UByte* block)
{
    Node* node;
    std::memcpy(&node, block, sizeof(node));
    if (!node)
        return;
    GLock::Locker guard(&TrackingLock);
    if (node->pPrev) node->pPrev->pNext = node->pNext; else pHead = node->pNext;
    if (node->pNext) node->pNext->pPrev = node->pPrev; else pTail = node->pPrev;
    --Count;
    Underlying()->Free(node);
    node = nullptr;
    std::memcpy(block, &node, sizeof(node));
}

void* GDebugAllocator::Alloc(UPInt size, const char* tag, UPInt v0, UPInt v1, UPInt v2)
{
    // Keeps size + HeaderSize + 4 from wrapping around.
    if (size > ~(UPInt)0 - HeaderSize - 4)
        return nullptr;
    UByte* block = static_cast<UByte*>(Underlying()->Alloc(size + HeaderSize + 4));
    if (!block)
        return nullptr;
    Track(block, size, tag, v0, v1, v2, false);
    return block + HeaderSize;
}

void GDebugAllocator::Free(void* p, const char*)
{
    if (!p)
        return;
    UByte* block = static_cast<UByte*>(p) - HeaderSize;
    Untrack(block);
    Underlying()->Free(block);
}

void* GDebugAllocator::Realloc(void* p, UPInt newSize, const char* tag, UPInt v0, UPInt v1, UPInt v2)
{
    if (!p)
        return Alloc(newSize, tag, v0, v1, v2);
    // A new size of 0 frees the block and returns null.
    if (newSize == 0) {
        Free(p, tag);
        return nullptr;
    }
    if (newSize > ~(UPInt)0 - HeaderSize - 4)
        return nullptr;
    UByte* block = static_cast<UByte*>(p) - HeaderSize;
    // Unlinked before the underlying realloc, which may move or free the old block and the node
    // pointer in its header.
    Untrack(block);
    UByte* fresh = static_cast<UByte*>(Underlying()->Realloc(block, newSize + HeaderSize + 4));
    if (!fresh) {
        Track(block, 0, nullptr, 0, 0, 0, false); // the old block stays, untracked
        return nullptr;
    }
    Track(fresh, newSize, tag, v0, v1, v2, false);
    return fresh + HeaderSize;
}

void* GDebugAllocator::AllocAligned(UPInt size, UPInt alignment, UPInt extra, const char* tag, UPInt v0, UPInt v1, UPInt v2)
{
    if (size > ~(UPInt)0 - 4 || extra > ~(UPInt)0 - HeaderSize)
        return nullptr;
    UByte* block = static_cast<UByte*>(Underlying()->AllocAligned(size + 4, alignment, extra + HeaderSize));
    if (!block)
        return nullptr;
    Track(block, size + extra, tag, v0, v1, v2, true);
    return block + HeaderSize;
}

void GDebugAllocator::FreeAligned(void* p, const char*)
{
    if (!p)
        return;
    UByte* block = static_cast<UByte*>(p) - HeaderSize;
    Untrack(block);
    Underlying()->FreeAligned(block);
}

const GAllocatorStats* GDebugAllocator::GetStats()
{
    return Underlying()->GetStats();
}

void GDebugAllocator::Sync()
{
    GLock::Locker guard(&TrackingLock);
}

UPInt GDebugAllocator::GetTrackedCount()
{
    GLock::Locker guard(&TrackingLock);
    return Count;
}

// Untracked blocks pass; for tracked ones the tail guard is found from the size kept in the node.
bool GDebugAllocator::CheckGuards(const void* p)
{
    const UByte* block = static_cast<const UByte*>(p) - HeaderSize;
    Node* node;
    std::memcpy(&node, block, sizeof(node));
    if (!node)
        return true;
    UInt32 head, tail;
    std::memcpy(&head, block + 8, 4);
    std::memcpy(&tail, block + HeaderSize + node->Size, 4);
    return head == kGuard && tail == kGuard;
}
