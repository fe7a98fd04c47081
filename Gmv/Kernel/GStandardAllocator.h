// GStandardAllocator: the default allocator, two buddy systems whose block
// sizes interleave (48*2^i and 32*2^k bytes, so that waste stays below half),
// over chunks taken from the block allocator.
//
// Every block starts with a 16-byte header, so that the caller's data is
// aligned to 16 bytes:
//   +0  32-bit size word (requested size + alignment + extra)
//   +4  32-bit distance from the block start (aligned headers only), or the
//       "taken aligned" flag of a large block
//   +14 level tag (bit 7 set while allocated)
//   +15 left-buddy count of a block; 0x80 marks an aligned header
// A free block keeps its list links (next, previous) right after the header.
// Large blocks (beyond the top levels, or alignment above 4096) come straight
// from the block allocator with the 64-bit mapping request in front and level 47.
#pragma once

#include "Gmv/Kernel/GAllocator.h"
#include "Gmv/Kernel/GLock.h"

class GStandardAllocator : public GAllocator
{
public:
    enum { MaxChunkCache = 8 };
    // blockAllocator: where chunks and large blocks come from (default: GMemory's).
    // cachedChunks: wholly free chunks kept per family instead of being given
    // back at once, so that alloc/free cycles do not map and unmap pages.
    explicit GStandardAllocator(GAllocator* blockAllocator = nullptr, unsigned cachedChunks = MaxChunkCache);
    ~GStandardAllocator() override = default;

    void* Alloc(UPInt size) override { return AllocBlock(size, 0, 0); }
    void  Free(void* p) override { FreeBlock(p); }
    void* Realloc(void* p, UPInt newSize) override;
    const GAllocatorStats* GetStats() const override { return &Stats; }
    void* AllocAligned(UPInt size, UPInt alignment, UPInt extra) override;
    void  FreeAligned(void* p) override { FreeBlock(p); }

    enum
    {
        HeaderSize = 16,
        FamilyATop = 14,       // levels 0..14: 48 * 2^i bytes
        FamilyBBase = 32,      // levels 32..46: 32 * 2^k bytes
        FamilyBTop = 46,
        LargeLevel = 47,
        LevelCount = 64,
        MaxLargeAlignment = 4096
    };
    // Block size of a level (0 for the unused ones).
    static UPInt LevelSize(unsigned level);
    // Largest request accepted; beyond it Alloc returns null.
    static constexpr UPInt MaxRequest = 0xFFFF0000u;

private:
    struct ListNode
    {
        ListNode* Next;
        ListNode* Prev;
    };

    void* AllocBlock(UPInt size, UPInt alignment, UPInt extra);
    void* AllocLarge(UPInt size, UPInt alignment, UPInt extra, UInt32 sizeWord);
    void  FreeBlock(void* p);
    void  PushFree(unsigned level, UByte* block);
    static void Unlink(UByte* block);
    GAllocator* BlockAllocator();

    UByte* TakeChunk(unsigned family, UPInt size);
    void   GiveBackChunk(unsigned family, UByte* chunk);

    ListNode Lists[LevelCount];
    UByte* ChunkCache[2][MaxChunkCache] = {};
    unsigned CachedChunks[2] = {0, 0};
    unsigned MaxCachedChunks;
    GAllocatorStats Stats;
    GAllocator* pBlockAllocator = nullptr;
    GLock Lock{400};
};
