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
//
// With thread caches on (the process allocator), unaligned blocks of up to
// 1024 bytes come from a per-thread cache in front of the buddy systems (see
// GThreadBlockCache.h): no lock and no split or merge on that path. The
// statistics then count blocks handed to callers, not blocks in caches, and
// the record is brought up to date by each GetStats call.
#pragma once

#include "Gmv/Kernel/GAllocator.h"
#include "Gmv/Kernel/GLock.h"

struct GThreadBlockCache;
struct GBlockDepot;

class GStandardAllocator : public GAllocator
{
public:
    enum { MaxChunkCache = 8 };
    // blockAllocator: where chunks and large blocks come from (default: GMemory's).
    // cachedChunks: wholly free chunks kept per family instead of being given
    // back at once, so that alloc/free cycles do not map and unmap pages
    // (gmv_kernel_bench's "chunks kept vs given back" rows: a movie's objects
    // built and dropped run about 90 times as fast with the cache). With 0
    // a chunk goes back to the block allocator as soon as both halves are free.
    // threadCaches: serve small blocks from per-thread caches (at most
    // MaxCachingInstances allocators at once have them; later ones do without).
    explicit GStandardAllocator(GAllocator* blockAllocator = nullptr, unsigned cachedChunks = MaxChunkCache,
                                bool threadCaches = false);
    ~GStandardAllocator() override;

    void* Alloc(UPInt size) override;
    void  Free(void* p) override;
    void* Realloc(void* p, UPInt newSize) override;
    const GAllocatorStats* GetStats() const override;
    void* AllocAligned(UPInt size, UPInt alignment, UPInt extra) override;
    void  FreeAligned(void* p) override { FreeBlock(p); }

    // Gives the calling thread's cached blocks back to the buddy systems.
    // Threads do this by themselves when they end.
    void FlushThreadCache();
    bool HasThreadCaches() const { return CacheSlot != NoCacheSlot; }
    enum { MaxCachingInstances = 8 };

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

    friend struct GThreadBlockCacheReaper;
    // Without caches an allocator names the extra slot, which no thread ever
    // fills: the fast paths need no test of their own for it.
    enum : unsigned { NoCacheSlot = MaxCachingInstances };

    void* AllocBlock(UPInt size, UPInt alignment, UPInt extra);
    void* AllocLarge(UPInt size, UPInt alignment, UPInt extra, UInt32 sizeWord);
    void  FreeBlock(void* p);
    // Buddy work under the lock, without statistics: a block of the level
    // (tagged allocated) or null; a block given back and merged.
    UByte* TakeLevelBlock(unsigned level);
    void   GiveLevelBlock(UByte* N, unsigned level);

    static void ClaimCacheSlot(GStandardAllocator* allocator);
    void CountRealloc(GThreadBlockCache* cache, UPInt grown, UPInt shrunk);
    GThreadBlockCache* ThreadCache();
    __attribute__((noinline)) void* AllocCached(UPInt size);
    __attribute__((noinline)) void  FreeCached(void* p, unsigned bin);
    GThreadBlockCache* AttachThreadCache();
    UByte* Refill(GThreadBlockCache& cache, unsigned bin);
    void   Spill(GThreadBlockCache& cache, unsigned bin);
    UByte* CarveBatch(unsigned bin, UInt32 count, UInt32* carved);
    void   GiveBatchToBuddies(UByte* batch, unsigned bin);
    void   GiveChainLocked(UByte* chain, unsigned bin);
    void   DrainDepots();
    void   FlushLocked(GThreadBlockCache& cache);
    void   FoldLocked(GThreadBlockCache& cache) const;
    void   DetachLocked(GThreadBlockCache& cache);
    void  PushFree(unsigned level, UByte* block);
    static void Unlink(UByte* block);
    GAllocator* BlockAllocator();

    UByte* TakeChunk(unsigned family, UPInt size);
    void   GiveBackChunk(unsigned family, UByte* chunk);

    ListNode Lists[LevelCount];
    UByte* ChunkCache[2][MaxChunkCache] = {};
    unsigned CachedChunks[2] = {0, 0};
    unsigned MaxCachedChunks;
    mutable GAllocatorStats Stats;
    GAllocator* pBlockAllocator = nullptr;
    mutable GLock Lock{400};
    unsigned CacheSlot = NoCacheSlot;
    UInt64 Generation = 0;
    GThreadBlockCache* pCaches = nullptr; // every thread's cache of this allocator (under the lock)
    GBlockDepot* pDepots = nullptr;       // one per cached level, with the thread caches
};
