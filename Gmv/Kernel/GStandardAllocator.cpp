#include "Gmv/Kernel/GStandardAllocator.h"
#include "Gmv/Kernel/GMemory.h"

#include <cstring>

namespace {

inline UInt32 ReadU32(const UByte* p) { UInt32 v; std::memcpy(&v, p, 4); return v; }
inline void WriteU32(UByte* p, UInt32 v) { std::memcpy(p, &v, 4); }

enum { TagLevel = 14, TagCount = 15, AlignedMark = 0x80, AllocatedBit = 0x80 };

// Smallest k with (base << k) >= n.
unsigned LevelFor(UPInt n, UPInt base)
{
    unsigned k = 0;
    while ((base << k) < n)
        ++k;
    return k;
}

// Header of the data at p; its start block when it is an aligned header.
inline UByte* HeaderOf(void* p) { return static_cast<UByte*>(p) - GStandardAllocator::HeaderSize; }
inline UByte* BlockOf(UByte* header)
{
    if (header[TagCount] == AlignedMark)
        return header - ReadU32(header + 4);
    return header;
}

} // namespace

UPInt GStandardAllocator::LevelSize(unsigned level)
{
    if (level <= FamilyATop)
        return (UPInt)48 << level;
    if (level >= FamilyBBase && level <= FamilyBTop)
        return (UPInt)32 << (level - FamilyBBase);
    return 0;
}

GStandardAllocator::GStandardAllocator(GAllocator* blockAllocator, unsigned cachedChunks)
    : MaxCachedChunks(cachedChunks < MaxChunkCache ? cachedChunks : MaxChunkCache), pBlockAllocator(blockAllocator)
{
    for (ListNode& l : Lists)
        l.Next = l.Prev = &l;
}

GAllocator* GStandardAllocator::BlockAllocator()
{
    if (!pBlockAllocator)
        pBlockAllocator = GMemory::GetBlockAllocator();
    return pBlockAllocator;
}

void GStandardAllocator::PushFree(unsigned level, UByte* block)
{
    block[TagLevel] = (UByte)level;
    ListNode* node = reinterpret_cast<ListNode*>(block + HeaderSize);
    ListNode* head = &Lists[level];
    node->Next = head->Next;
    node->Prev = head;
    head->Next->Prev = node;
    head->Next = node;
}

void GStandardAllocator::Unlink(UByte* block)
{
    ListNode* node = reinterpret_cast<ListNode*>(block + HeaderSize);
    node->Prev->Next = node->Next;
    node->Next->Prev = node->Prev;
}

UByte* GStandardAllocator::TakeChunk(unsigned family, UPInt size)
{
    if (CachedChunks[family] > 0)
        return ChunkCache[family][--CachedChunks[family]];
    return static_cast<UByte*>(BlockAllocator()->Alloc(size));
}

void GStandardAllocator::GiveBackChunk(unsigned family, UByte* chunk)
{
    if (CachedChunks[family] < MaxCachedChunks)
        ChunkCache[family][CachedChunks[family]++] = chunk;
    else
        BlockAllocator()->Free(chunk);
}

void* GStandardAllocator::AllocAligned(UPInt size, UPInt alignment, UPInt extra)
{
    if (alignment == 0)
        alignment = 4;
    if (alignment & (alignment - 1))
        return nullptr;
    return AllocBlock(size, alignment, extra);
}

void* GStandardAllocator::AllocLarge(UPInt size, UPInt alignment, UPInt extra, UInt32 sizeWord)
{
    // Called with the lock held. Layout: P (64-bit mapping request), block header at P + 16.
    const UPInt front = 2 * HeaderSize;
    UPInt raw;
    UByte* P;
    if (alignment) {
        raw = size + extra + front; // what the caller's view of the block costs
        P = static_cast<UByte*>(BlockAllocator()->AllocAligned(size, alignment, extra + front));
    } else {
        raw = size + extra + front;
        P = static_cast<UByte*>(BlockAllocator()->Alloc(raw));
    }
    if (!P)
        return nullptr;
    std::memcpy(P, &raw, sizeof(raw));
    UByte* N = P + HeaderSize;
    WriteU32(N, sizeWord);
    WriteU32(N + 4, alignment ? 1u : 0u);
    N[TagLevel] = LargeLevel | AllocatedBit;
    N[TagCount] = 0;
    Stats.AllocCount++;
    Stats.RequestedBytesAllocated += sizeWord;
    Stats.BlockBytesAllocated += raw;
    return N + HeaderSize;
}

void* GStandardAllocator::AllocBlock(UPInt size, UPInt alignment, UPInt extra)
{
    if (size > MaxRequest || extra > MaxRequest || alignment > MaxRequest)
        return nullptr;
    UInt64 n64 = (UInt64)size + extra + HeaderSize;
    if (alignment > MaxLargeAlignment) {
        if (n64 > MaxRequest)
            return nullptr;
        GLock::Locker guard(&Lock);
        return AllocLarge(size, alignment, extra, (UInt32)(size + extra));
    }
    if (alignment && alignment < GMemory_MinAlign)
        alignment = GMemory_MinAlign;
    // Room to move the data up to the alignment, with a whole header between
    // the block's tags and an aligned header.
    if (alignment)
        n64 += alignment + HeaderSize;
    if (n64 > MaxRequest)
        return nullptr;
    const UPInt n = (UPInt)n64;
    const UInt32 sizeWord = (UInt32)(n - HeaderSize);

    unsigned a = LevelFor((n + 47) / 48, 1);            // family A index
    unsigned b = LevelFor(n, 32);                         // family B index
    unsigned level, top;
    bool aFits = a <= FamilyATop, bFits = b <= FamilyBTop - FamilyBBase;
    if (aFits && (!bFits || ((UPInt)48 << a) < ((UPInt)32 << b))) {
        level = a;
        top = FamilyATop;
    } else if (bFits) {
        level = b + FamilyBBase;
        top = FamilyBTop;
    } else {
        GLock::Locker guard(&Lock);
        return AllocLarge(size, alignment, extra, sizeWord);
    }

    GLock::Locker guard(&Lock);
    unsigned found = level;
    while (found <= top && Lists[found].Next == &Lists[found])
        ++found;
    UByte* N;
    if (found > top) {
        UPInt topSize = LevelSize(top);
        UByte* chunk = TakeChunk(top == FamilyATop ? 0 : 1, 2 * topSize);
        if (!chunk)
            return nullptr;
        UByte* right = chunk + topSize;
        right[TagCount] = 0;
        PushFree(top, right);
        N = chunk;
        N[TagCount] = 1;
        found = top;
    } else {
        ListNode* node = Lists[found].Next;
        N = reinterpret_cast<UByte*>(node) - HeaderSize;
        Unlink(N);
    }
    while (found > level) {
        N[TagCount]++;
        --found;
        UByte* half = N + LevelSize(found);
        half[TagCount] = 0;
        PushFree(found, half);
    }
    N[TagLevel] = (UByte)(level | AllocatedBit);
    UByte* H = N;
    if (alignment) {
        UPInt data = (reinterpret_cast<UPInt>(N) + HeaderSize + extra + alignment - 1) & ~(alignment - 1);
        if (data - extra - HeaderSize != reinterpret_cast<UPInt>(N) &&
            data - extra - HeaderSize < reinterpret_cast<UPInt>(N) + HeaderSize)
            data += alignment; // keep the aligned header off the block's tag bytes
        H = reinterpret_cast<UByte*>(data - extra - HeaderSize);
        if (H != N) {
            WriteU32(H + 4, (UInt32)(H - N));
            H[TagLevel] = 0;
            H[TagCount] = AlignedMark;
        }
    }
    WriteU32(H, sizeWord);
    Stats.AllocCount++;
    Stats.BlockBytesAllocated += LevelSize(level);
    Stats.RequestedBytesAllocated += sizeWord;
    return H + HeaderSize;
}

void GStandardAllocator::FreeBlock(void* p)
{
    if (!p)
        return;
    UByte* H = HeaderOf(p);
    UByte* N = BlockOf(H);
    UInt32 s = ReadU32(H);
    unsigned level = N[TagLevel] & ~AllocatedBit;

    GLock::Locker guard(&Lock);
    Stats.FreeCount++;
    Stats.RequestedBytesFreed += s;
    if (level == LargeLevel) {
        UByte* P = N - HeaderSize;
        UPInt raw;
        std::memcpy(&raw, P, sizeof(raw));
        Stats.BlockBytesFreed += raw;
        if (ReadU32(N + 4))
            BlockAllocator()->FreeAligned(P);
        else
            BlockAllocator()->Free(P);
        return;
    }
    Stats.BlockBytesFreed += LevelSize(level);
    unsigned L = level;
    for (;;) {
        unsigned top = L < FamilyBBase ? FamilyATop : FamilyBTop;
        if (L > top) {
            GiveBackChunk(top == FamilyATop ? 0 : 1, N); // both halves of the chunk are back
            return;
        }
        UPInt sz = LevelSize(L);
        UByte* buddy = N[TagCount] > 0 ? N + sz : N - sz;
        if (buddy[TagLevel] != L)
            break; // allocated, or split smaller
        Unlink(buddy);
        if (buddy < N)
            N = buddy;
        N[TagCount]--;
        ++L;
    }
    PushFree(L, N);
}

void* GStandardAllocator::Realloc(void* p, UPInt newSize)
{
    if (!p)
        return newSize ? Alloc(newSize) : nullptr;
    if (newSize == 0) {
        Free(p);
        return nullptr;
    }
    UByte* H = HeaderOf(p);
    UByte* N = BlockOf(H);
    UInt32 s = ReadU32(H);
    unsigned level = N[TagLevel] & ~AllocatedBit;
    UPInt c;
    if (level == LargeLevel) {
        UPInt raw;
        std::memcpy(&raw, N - HeaderSize, sizeof(raw));
        c = ReadU32(N + 4) ? s : raw - 2 * HeaderSize;
    } else {
        c = LevelSize(level) - HeaderSize - (UPInt)(H - N);
    }
    Lock.Lock();
    Stats.ReallocCount++;
    if (c < newSize || c / 2 >= newSize) {
        Lock.Unlock();
        void* q = Alloc(newSize);
        if (!q)
            return newSize > c ? nullptr : p; // a failed shrink keeps the old block
        std::memcpy(q, p, c < newSize ? c : newSize);
        Free(p);
        return q;
    }
    if (newSize > s)
        Stats.RequestedBytesAllocated += newSize - s;
    else
        Stats.RequestedBytesFreed += s - newSize;
    WriteU32(H, (UInt32)newSize);
    Lock.Unlock();
    return p;
}
