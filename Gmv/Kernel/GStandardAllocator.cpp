/*
 * Serves memory from two buddy systems, family A with blocks of 48·2^i bytes at levels 0–14 and
 * family B with 32·2^k bytes at levels 32–46, carved from chunks twice a family's top size that
 * come from the block allocator; requests beyond both tops or aligned above 4096 go straight to
 * the block allocator as large blocks. AllocBlock picks the smaller fitting level, TakeLevelBlock
 * splits down to it, and GiveLevelBlock merges a freed block with free buddies and hands a wholly
 * free chunk to the chunk cache, all under Lock. With a cache slot, Alloc and Free first use the
 * calling thread's cache: per-bin loaded and spare batches chained through the blocks, backed by a
 * per-thread reserve and a shared per-bin depot. The registry lock is taken before an allocator's
 * Lock, and a depot lock is released before Lock is taken. Thread caches count into their own
 * counters, which FoldLocked adds into Stats under Lock.
 */
#include "Gmv/Kernel/GStandardAllocator.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GThreadBlockCache.h"

#include <array>
#include <cstdlib>
#include <new>

#include <cstring>

namespace {

// memcpy, because an aligned header sits at data - extra - HeaderSize and extra may be any value,
// so header words need not be 4-byte aligned.
inline UInt32 ReadU32(const UByte* p) { UInt32 v; std::memcpy(&v, p, 4); return v; }
inline void WriteU32(UByte* p, UInt32 v) { std::memcpy(p, &v, 4); }

// AlignedMark cannot clash with a real count: a block's left-buddy count is at most 15 (one for
// the chunk half plus one per split of the 14 lower levels).
enum { TagLevel = 14, TagCount = 15, AlignedMark = 0x80, AllocatedBit = 0x80 };

// Smallest k with (base << k) >= n.
unsigned LevelFor(UPInt n, UPInt base)
{
    // Example: LevelFor(100, 32) tries 32 and 64, stops at 128 and returns 2.
    unsigned k = 0;
    while ((base << k) < n)
        ++k;
    return k;
}

// Header of the data at p; its start block when it is an aligned header.
inline UByte* HeaderOf(void* p) { return static_cast<UByte*>(p) - GStandardAllocator::HeaderSize; }
// An aligned header keeps at +4 its distance back to the block start.
inline UByte* BlockOf(UByte* header)
{
    if (header[TagCount] == AlignedMark)
        return header - ReadU32(header + 4);
    return header;
}

} // namespace

// Examples: level 2 gives 192 bytes, level 34 gives 128; levels 15–31 and 47 upwards give 0.
UPInt GStandardAllocator::LevelSize(unsigned level)
{
    if (level <= FamilyATop)
        return (UPInt)48 << level;
    if (level >= FamilyBBase && level <= FamilyBTop)
        return (UPInt)32 << (level - FamilyBBase);
    return 0;
}

// The clamp keeps MaxCachedChunks within a ChunkCache row.
GStandardAllocator::GStandardAllocator(GAllocator* blockAllocator, unsigned cachedChunks, bool threadCaches)
    : MaxCachedChunks(cachedChunks < MaxChunkCache ? cachedChunks : MaxChunkCache), pBlockAllocator(blockAllocator)
{
    // A sentinel pointing at itself marks an empty level list, which TakeLevelBlock tests.
    for (ListNode& l : Lists)
        l.Next = l.Prev = &l;
    // ClaimCacheSlot can find no slot or fail to allocate depots; CacheSlot then stays NoCacheSlot
    // and the allocator works without caches.
    if (threadCaches)
        ClaimCacheSlot(this);
}

GAllocator* GStandardAllocator::BlockAllocator()
{
    if (!pBlockAllocator)
        pBlockAllocator = GMemory::GetBlockAllocator();
    return pBlockAllocator;
}

// The level tag is written without AllocatedBit, so it equals the value GiveLevelBlock compares a
// buddy's tag against; the list node takes the first 16 bytes after the header.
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

// Needs no list head: the node's own links reach both neighbours.
void GStandardAllocator::Unlink(UByte* block)
{
    ListNode* node = reinterpret_cast<ListNode*>(block + HeaderSize);
    node->Prev->Next = node->Next;
    node->Next->Prev = node->Prev;
}

UByte* GStandardAllocator::TakeChunk(unsigned family, UPInt size)
{
    // Family 0 is A and 1 is B; a family's chunks all have one size, so any cached one fits.
    if (CachedChunks[family] > 0)
        return ChunkCache[family][--CachedChunks[family]];
    return static_cast<UByte*>(BlockAllocator()->Alloc(size));
}

void GStandardAllocator::GiveBackChunk(unsigned family, UByte* chunk)
{
    // With cachedChunks 0 every wholly free chunk goes straight back.
    if (CachedChunks[family] < MaxCachedChunks)
        ChunkCache[family][CachedChunks[family]++] = chunk;
    else
        BlockAllocator()->Free(chunk);
}

void* GStandardAllocator::AllocAligned(UPInt size, UPInt alignment, UPInt extra)
{
    // A zero alignment becomes 4 and AllocBlock raises it further to GMemory_MinAlign. A
    // non-power-of-two is refused, e.g. 24 & 23 = 16.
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
    // The raw request size kept in front lets FreeBlock count BlockBytesFreed and lets Realloc
    // derive capacity raw - 2 * HeaderSize; the flag at N + 4 picks FreeAligned or Free.
    std::memcpy(P, &raw, sizeof(raw));
    UByte* N = P + HeaderSize;
    WriteU32(N, sizeWord);
    WriteU32(N + 4, alignment ? 1u : 0u);
    // The count byte is 0, so BlockOf never treats a large block's header as an aligned one.
    N[TagLevel] = LargeLevel | AllocatedBit;
    N[TagCount] = 0;
    Stats.AllocCount++;
    Stats.RequestedBytesAllocated += sizeWord;
    Stats.BlockBytesAllocated += raw;
    return N + HeaderSize;
}

void* GStandardAllocator::AllocBlock(UPInt size, UPInt alignment, UPInt extra)
{
    // Each term is bounded before the 64-bit sum, so the sum cannot wrap.
    if (size > MaxRequest || extra > MaxRequest || alignment > MaxRequest)
        return nullptr;
    UInt64 n64 = (UInt64)size + extra + HeaderSize;
    // Above MaxLargeAlignment no padding is added to n; the block goes straight to AllocLarge.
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
    // For aligned requests the size word includes the padding, as the header layout describes.
    const UInt32 sizeWord = (UInt32)(n - HeaderSize);

    // (n + 47) / 48 rounds up, so a is the smallest with 48 << a >= n. Example n = 100: a = 2 (192
    // bytes), b = 2 (128) and level 34 wins; n = 150: a = 2 (192) beats b = 3 (256). The sizes are
    // never equal, since 48·2^a has a factor 3.
    unsigned a = LevelFor((n + 47) / 48, 1);            // family A index
    unsigned b = LevelFor(n, 32);                         // family B index
    unsigned level;
    bool aFits = a <= FamilyATop, bFits = b <= FamilyBTop - FamilyBBase;
    if (aFits && (!bFits || ((UPInt)48 << a) < ((UPInt)32 << b))) {
        level = a;
    } else if (bFits) {
        level = b + FamilyBBase;
    } else {
        // The block allocator aligns the data itself: none of the padding counted into n exists
        // there, and an aligned large block's size word is its capacity for Realloc.
        GLock::Locker guard(&Lock);
        return AllocLarge(size, alignment, extra, (UInt32)(size + extra));
    }

    // The lock covers the buddy work and the statistics below.
    GLock::Locker guard(&Lock);
    UByte* N = TakeLevelBlock(level);
    if (!N)
        return nullptr;
    UByte* H = N;
    if (alignment) {
        // Data is rounded up past the block's header and the extra bytes. Example N = 0x1000,
        // extra 8, alignment 32: data = 0x1020 puts H at 0x1008, inside N's header, so data moves
        // to 0x1040 and H to 0x1028. The HeaderSize added to n covers that step.
        UPInt data = (reinterpret_cast<UPInt>(N) + HeaderSize + extra + alignment - 1) & ~(alignment - 1);
        if (data - extra - HeaderSize != reinterpret_cast<UPInt>(N) &&
            data - extra - HeaderSize < reinterpret_cast<UPInt>(N) + HeaderSize)
            data += alignment; // keep the aligned header off the block's tag bytes
        H = reinterpret_cast<UByte*>(data - extra - HeaderSize);
        if (H != N) {
            // Level tag 0 plus AlignedMark sends Free's fast path to FreeBlock, and BlockOf uses
            // the distance to find N.
            WriteU32(H + 4, (UInt32)(H - N));
            H[TagLevel] = 0;
            H[TagCount] = AlignedMark;
        }
    }
    // When H is N only the first word changes; the tags at +14 and +15 stay.
    WriteU32(H, sizeWord);
    Stats.AllocCount++;
    // The whole level block is counted, padding included.
    Stats.BlockBytesAllocated += LevelSize(level);
    Stats.RequestedBytesAllocated += sizeWord;
    return H + HeaderSize;
}

void GStandardAllocator::FreeBlock(void* p)
{
    if (!p)
        return;
    // An aligned header's own tag is 0, so the level is read from the block start N.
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
        // The flag written by AllocLarge picks the matching release.
        if (ReadU32(N + 4))
            BlockAllocator()->FreeAligned(P);
        else
            BlockAllocator()->Free(P);
        return;
    }
    Stats.BlockBytesFreed += LevelSize(level);
    GiveLevelBlock(N, level);
}

UByte* GStandardAllocator::TakeLevelBlock(unsigned level)
{
    // A level's block can only come from splitting larger blocks of its own family, so the search
    // stays inside it.
    const unsigned top = level < FamilyBBase ? FamilyATop : FamilyBTop;
    unsigned found = level;
    while (found <= top && Lists[found].Next == &Lists[found])
        ++found;
    UByte* N;
    // A fresh chunk gives two top-level halves: the right one goes free with count 0; the left one
    // gets count 1, as a left half at the top level.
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
    // Each split keeps N as the left start and raises its count, and the right half, count 0,
    // joins the next lower list. Example: level 12 from a fresh A chunk raises N's count to 2,
    // then 3, leaving free halves at levels 13 and 12.
    while (found > level) {
        N[TagCount]++;
        --found;
        UByte* half = N + LevelSize(found);
        half[TagCount] = 0;
        PushFree(found, half);
    }
    // The allocated bit keeps GiveLevelBlock from merging a neighbour into this block.
    N[TagLevel] = (UByte)(level | AllocatedBit);
    return N;
}

void GStandardAllocator::GiveLevelBlock(UByte* N, unsigned level)
{
    // A count above 0 means N is a left half at L, with the buddy just after it; 0 means a right
    // half, with the buddy just before. The merged block starts at the left one, whose decremented
    // count is then the parent's.
    unsigned L = level;
    for (;;) {
        unsigned top = L < FamilyBBase ? FamilyATop : FamilyBTop;
        // Past the top, both halves of the chunk have merged: the chunk itself goes back.
        if (L > top) {
            GiveBackChunk(top == FamilyATop ? 0 : 1, N); // both halves of the chunk are back
            return;
        }
        UPInt sz = LevelSize(L);
        UByte* buddy = N[TagCount] > 0 ? N + sz : N - sz;
        // Only a free block of exactly level L matches: an allocated one carries bit 7, and a
        // split one's start holds a lower level.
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
    // An aligned large block's capacity is its size word; an unaligned one's is the raw request
    // minus both headers. A level block's capacity also loses the offset of an aligned header.
    if (level == LargeLevel) {
        UPInt raw;
        std::memcpy(&raw, N - HeaderSize, sizeof(raw));
        c = ReadU32(N + 4) ? s : raw - 2 * HeaderSize;
    } else {
        c = LevelSize(level) - HeaderSize - (UPInt)(H - N);
    }
    GThreadBlockCache* cache = HasThreadCaches() ? ThreadCache() : nullptr;
    // Example: a 128-byte block with H at N has c = 112; newSize 60 stays in place (56 < 60),
    // while 56 or 200 moves. The move counts 0 bytes here, since Alloc and Free count their own.
    if (c < newSize || c / 2 >= newSize) {
        CountRealloc(cache, 0, 0);
        void* q = Alloc(newSize);
        if (!q)
            return newSize > c ? nullptr : p; // a failed shrink keeps the old block
        // When growing, the whole old capacity c is copied.
        std::memcpy(q, p, c < newSize ? c : newSize);
        Free(p);
        return q;
    }
    // In place only the size word changes, and the difference is counted as grown or shrunk.
    CountRealloc(cache, newSize > s ? newSize - s : 0, newSize > s ? 0 : s - newSize);
    WriteU32(H, (UInt32)newSize);
    return p;
}

void GStandardAllocator::CountRealloc(GThreadBlockCache* cache, UPInt grown, UPInt shrunk)
{
    // Thread counters need no lock; FoldLocked adds them into Stats later.
    if (cache) {
        cache->Counters[GThreadBlockCache::Reallocs].Add(1);
        cache->Counters[GThreadBlockCache::RequestedAllocated].Add(grown);
        cache->Counters[GThreadBlockCache::RequestedFreed].Add(shrunk);
        return;
    }
    GLock::Locker guard(&Lock);
    Stats.ReallocCount++;
    Stats.RequestedBytesAllocated += grown;
    Stats.RequestedBytesFreed += shrunk;
}

// ---- Per-thread caches of small blocks ----------------------------------

namespace {

typedef GThreadBlockCache Cache;

// Level and bin of a small unaligned request, by (size + header + 15) / 16.
struct SmallClass
{
    // Bin is read by Alloc and AllocCached to pick the thread's bin.
    UByte Level;
    UByte Bin;
};
// One entry per 16-byte step, from index 0 to LargestBlock / 16.
constexpr unsigned SmallClassCount = Cache::LargestBlock / 16 + 1;

// Bins below FamilyALevels are family A levels 0 upwards; the rest are family B levels from
// FamilyBBase.
constexpr UPInt CachedLevelSize(unsigned bin)
{
    return bin < Cache::FamilyALevels ? (UPInt)48 << bin : (UPInt)32 << (bin - Cache::FamilyALevels);
}
constexpr unsigned CachedLevel(unsigned bin)
{
    return bin < Cache::FamilyALevels ? bin : GStandardAllocator::FamilyBBase + (bin - Cache::FamilyALevels);
}

// Each entry holds the bin of the smallest cached size of at least i * 16 bytes, the same
// smallest-fit choice AllocBlock makes. Example: a 40-byte request gives index 4, so need is 64;
// 48 is too small, and a 64-byte B bin, when present, beats 96.
constexpr std::array<SmallClass, SmallClassCount> MakeSmallClasses()
{
    std::array<SmallClass, SmallClassCount> table{};
    for (unsigned i = 0; i < SmallClassCount; ++i) {
        UPInt need = (UPInt)i * 16;
        // best stays BinCount when no cached size fits.
        unsigned best = Cache::BinCount;
        for (unsigned bin = 0; bin < Cache::BinCount; ++bin)
            if (CachedLevelSize(bin) >= need && (best == Cache::BinCount || CachedLevelSize(bin) < CachedLevelSize(best)))
                best = bin;
        table[i].Bin = (UByte)best;
        table[i].Level = (UByte)CachedLevel(best);
    }
    return table;
}
constexpr std::array<SmallClass, SmallClassCount> SmallClasses = MakeSmallClasses();

constexpr std::array<UByte, GStandardAllocator::LevelCount> MakeLevelBins()
{
    std::array<UByte, GStandardAllocator::LevelCount> table{};
    // BinCount marks a level that no bin caches.
    for (unsigned level = 0; level < GStandardAllocator::LevelCount; ++level)
        table[level] = Cache::BinCount;
    for (unsigned bin = 0; bin < Cache::BinCount; ++bin)
        table[CachedLevel(bin)] = (UByte)bin;
    return table;
}
constexpr std::array<UByte, GStandardAllocator::LevelCount> LevelBins = MakeLevelBins();

// LevelBins by arithmetic: on the free path the bin decides where the block
// goes, and a table read there would wait on the header read before it.
constexpr unsigned CachedBinOf(unsigned level)
{
    // Between the A bins and FamilyBBase, level - FamilyBBase wraps around as unsigned and falls
    // to BinCount; the static_assert below checks every level against LevelBins.
    return level < Cache::FamilyALevels ? level
         : level - GStandardAllocator::FamilyBBase < Cache::FamilyBLevels ? level - GStandardAllocator::FamilyBBase + Cache::FamilyALevels
         : Cache::BinCount;
}
static_assert([] {
    for (unsigned level = 0; level < GStandardAllocator::LevelCount; ++level)
        if (CachedBinOf(level) != LevelBins[level])
            return false;
    return true;
}(), "CachedBinOf agrees with LevelBins");

// About 16 KiB of blocks per batch, 16 to 256 blocks (fewer trips to the
// shared depot when several threads churn); a thread's reserve keeps up to
// 256 KiB of batches per level, the depot up to 1 MiB.
UInt32 BatchCapacity(unsigned bin)
{
    // Examples: 48-byte blocks give 341, capped to 256; 128-byte give 128; 1024-byte give 16.
    UPInt n = 16384 / CachedLevelSize(bin);
    return (UInt32)(n < 16 ? 16 : n > 256 ? 256 : n);
}
UInt32 BatchesIn(UPInt bytes, unsigned bin)
{
    // Example: the 128-byte bin has 16 KiB batches, so the depot keeps 64 and a reserve 16; the
    // 48-byte bin has 12288-byte batches, giving 85 and 21.
    return (UInt32)(bytes / (CachedLevelSize(bin) * BatchCapacity(bin)));
}
UInt32 DepotBatches(unsigned bin) { return BatchesIn(1u << 20, bin); }
UInt32 ReserveBatches(unsigned bin) { return BatchesIn(1u << 18, bin); }

inline UByte*& NextOf(UByte* block)
{
    // A cached block links to the next block of its batch through its first data word.
    return *reinterpret_cast<UByte**>(block + GStandardAllocator::HeaderSize);
}

// The slots of the allocators that have caches, and each thread's caches by
// slot. The thread table is trivially constructed (no initialisation check on
// the fast path) and in the initial-exec model (the kernel is linked into
// executables, never loaded later).
GLock gRegistryLock;
// A null entry is a free slot.
GStandardAllocator* gSlotOwners[GStandardAllocator::MaxCachingInstances];
// Each claim takes a fresh generation, so a thread cache left by an earlier owner of a reused slot
// never matches; caches start at generation 1.
UInt64 gNextGeneration = 1;

#define G_TLS_FAST __attribute__((tls_model("initial-exec")))
// The extra entry is indexed by NoCacheSlot and is never set, so it always reads null.
thread_local Cache* tCaches[GStandardAllocator::MaxCachingInstances + 1] G_TLS_FAST;
// Set once the thread's caches were flushed at its end: later requests of that
// thread (from other thread-local destructors) go to the buddy systems.
thread_local bool tThreadEnded G_TLS_FAST;

} // namespace

// Flushes and frees the thread's caches when it ends; armed by a thread's
// first cache, so threads that never allocate small blocks pay nothing.
struct GThreadBlockCacheReaper
{
    // Written, never read: the first write constructs this thread's tReaper, which schedules its
    // destructor at thread end.
    bool Armed = false;
    ~GThreadBlockCacheReaper()
    {
        // Set first, so AttachThreadCache refuses new caches during and after this flush.
        tThreadEnded = true;
        for (Cache*& cache : tCaches) {
            if (!cache)
                continue;
            {
                // With the registry held, an owner's destructor cannot run meanwhile; it takes the
                // registry and clears pOwner. An orphan with no owner is only freed.
                GLock::Locker registry(&gRegistryLock);
                if (GStandardAllocator* owner = cache->pOwner) {
                    GLock::Locker guard(&owner->Lock);
                    // Flushing returns the blocks; DetachLocked folds the counters into Stats
                    // before the cache is freed.
                    owner->FlushLocked(*cache);
                    owner->DetachLocked(*cache);
                }
            }
            std::free(cache);
            cache = nullptr;
        }
    }
};

namespace {
thread_local GThreadBlockCacheReaper tReaper;
}

// Takes the first free slot; if calloc fails or every slot is taken, the allocator keeps
// NoCacheSlot.
void GStandardAllocator::ClaimCacheSlot(GStandardAllocator* allocator)
{
    GLock::Locker registry(&gRegistryLock);
    for (unsigned slot = 0; slot < MaxCachingInstances; ++slot) {
        if (!gSlotOwners[slot]) {
            auto* depots = static_cast<GBlockDepot*>(std::calloc(Cache::BinCount, sizeof(GBlockDepot)));
            if (!depots)
                return;
            for (unsigned bin = 0; bin < Cache::BinCount; ++bin)
            {
                // calloc'd memory is turned into depot objects in place; std::free releases the
                // array in the destructor.
                GBlockDepot* depot = new (&depots[bin]) GBlockDepot();
                depot->MaxBatches = DepotBatches(bin);
            }
            gSlotOwners[slot] = allocator;
            allocator->pDepots = depots;
            allocator->CacheSlot = slot;
            allocator->Generation = gNextGeneration++;
            return;
        }
    }
}

GStandardAllocator::~GStandardAllocator()
{
    if (!HasThreadCaches())
        return;
    GLock::Locker registry(&gRegistryLock);
    GLock::Locker guard(&Lock);
    // The calling thread's blocks go back; other threads' caches are orphaned
    // (their blocks stay with the chunks) and freed by their threads.
    Cache* own = tCaches[CacheSlot];
    // Only the calling thread's cache can be flushed here; a current cache points back at this
    // allocator.
    if (own && own->pOwner == this)
        FlushLocked(*own);
    // An orphaned cache is emptied as well: the fast paths read a thread's
    // cache without asking whose it is, and an empty one with no room sends
    // them to the slow paths, which find it stale.
    for (Cache* cache = pCaches; cache; cache = cache->pNext) {
        // A null owner tells the reaper and AttachThreadCache to leave this allocator alone.
        // Capacity 0 makes Free's fast test fail, and a null Loaded sends Alloc to AllocCached.
        cache->pOwner = nullptr;
        for (Cache::Bin& bin : cache->Bins) {
            bin.Loaded = bin.Spare = bin.Reserve = nullptr;
            bin.LoadedCount = bin.SpareCount = bin.ReserveCount = bin.Capacity = bin.MaxReserve = 0;
        }
    }
    pCaches = nullptr;
    // A later ClaimCacheSlot may reuse the slot.
    gSlotOwners[CacheSlot] = nullptr;
    // Depot batches go back to the buddy systems before the depot array is freed.
    DrainDepots();
    std::free(pDepots);
}

inline GThreadBlockCache* GStandardAllocator::ThreadCache()
{
    Cache* cache = tCaches[CacheSlot];
    // A generation mismatch means an orphan from an earlier owner of this slot, which
    // AttachThreadCache replaces.
    if (cache && cache->OwnerGeneration == Generation)
        return cache;
    return AttachThreadCache();
}

GThreadBlockCache* GStandardAllocator::AttachThreadCache()
{
    // Null sends callers to the buddy systems.
    if (tThreadEnded || !HasThreadCaches())
        return nullptr;
    Cache*& slot = tCaches[CacheSlot];
    // The cache is allocated before any lock is taken.
    auto* cache = static_cast<Cache*>(std::calloc(1, sizeof(Cache)));
    if (!cache)
        return nullptr;
    cache->OwnerGeneration = Generation;
    cache->pOwner = this;
    for (unsigned bin = 0; bin < Cache::BinCount; ++bin) {
        cache->Bins[bin].Capacity = BatchCapacity(bin);
        cache->Bins[bin].MaxReserve = ReserveBatches(bin);
    }
    tReaper.Armed = true; // registers the flush at thread end
    GLock::Locker registry(&gRegistryLock);
    // A cache already here belongs to an earlier owner of this slot.
    if (slot) {
        // A cache of an allocator destroyed since (its slot was reused).
        if (GStandardAllocator* owner = slot->pOwner) {
            GLock::Locker guard(&owner->Lock);
            owner->DetachLocked(*slot);
        }
        std::free(slot);
    }
    // pCaches is walked by GetStats and the destructor under Lock, so it is linked under Lock too.
    GLock::Locker guard(&Lock);
    cache->pNext = pCaches;
    if (pCaches)
        pCaches->pPrev = cache;
    pCaches = cache;
    slot = cache;
    return cache;
}

void GStandardAllocator::DetachLocked(GThreadBlockCache& cache)
{
    // Folding before unlinking keeps this cache's counts in Stats after it is freed.
    FoldLocked(cache);
    if (cache.pPrev)
        cache.pPrev->pNext = cache.pNext;
    else
        pCaches = cache.pNext;
    if (cache.pNext)
        cache.pNext->pPrev = cache.pPrev;
    cache.pOwner = nullptr;
}

void GStandardAllocator::FoldLocked(GThreadBlockCache& cache) const
{
    // The counters only grow; Folded holds the value last added, so only the difference is added.
    // Example: Allocs at 10 after a fold at 7 adds 3.
    auto take = [&cache](const Cache::Counter& counter, unsigned folded) {
        UInt64 now = counter.Get();
        UInt64 delta = now - cache.Folded[folded];
        cache.Folded[folded] = now;
        return delta;
    };
    Stats.ReallocCount += (UInt32)take(cache.Counters[Cache::Reallocs], Cache::Reallocs);
    Stats.RequestedBytesAllocated += take(cache.Counters[Cache::RequestedAllocated], Cache::RequestedAllocated);
    Stats.RequestedBytesFreed += take(cache.Counters[Cache::RequestedFreed], Cache::RequestedFreed);
    for (unsigned bin = 0; bin < Cache::BinCount; ++bin) {
        UInt64 allocs = take(cache.Bins[bin].Allocs, Cache::FoldedAllocs + bin);
        UInt64 frees = take(cache.Bins[bin].Frees, Cache::FoldedFrees + bin);
        Stats.AllocCount += (UInt32)allocs;
        Stats.FreeCount += (UInt32)frees;
        // Every block of a bin has the same size, so bytes are the count times that size.
        Stats.BlockBytesAllocated += allocs * CachedLevelSize(bin);
        Stats.BlockBytesFreed += frees * CachedLevelSize(bin);
    }
}

const GAllocatorStats* GStandardAllocator::GetStats() const
{
    if (HasThreadCaches()) {
        GLock::Locker guard(&Lock);
        // Other threads keep counting, so the result is a snapshot.
        for (Cache* cache = pCaches; cache; cache = cache->pNext)
            FoldLocked(*cache);
    }
    return &Stats;
}

inline UByte*& NextBatchOf(UByte* block)
{
    // The second data word of a batch's first block links whole batches in a reserve or depot.
    return *reinterpret_cast<UByte**>(block + GStandardAllocator::HeaderSize + sizeof(UByte*));
}

UByte* GStandardAllocator::CarveBatch(unsigned bin, UInt32 count, UInt32* carved)
{
    const unsigned level = CachedLevel(bin);
    GLock::Locker guard(&Lock);
    UByte* first = nullptr;
    *carved = 0;
    // Stops early when TakeLevelBlock fails; *carved tells how many were chained, and the result
    // is null when none were. The blocks stay tagged allocated while cached, so they never merge.
    while (*carved < count) {
        UByte* N = TakeLevelBlock(level);
        if (!N)
            break;
        NextOf(N) = first;
        first = N;
        ++*carved;
    }
    return first;
}

void GStandardAllocator::GiveChainLocked(UByte* chain, unsigned bin)
{
    const unsigned level = CachedLevel(bin);
    while (chain) {
        // The link is read first: GiveLevelBlock's PushFree writes its list node over the same
        // word.
        UByte* next = NextOf(chain);
        GiveLevelBlock(chain, level);
        chain = next;
    }
}

void GStandardAllocator::GiveBatchToBuddies(UByte* batch, unsigned bin)
{
    GLock::Locker guard(&Lock);
    GiveChainLocked(batch, bin);
}

UByte* GStandardAllocator::Refill(GThreadBlockCache& cache, unsigned bin)
{
    // Both batches are empty: a full one from the thread's reserve, else from
    // the depot, else fresh blocks.
    Cache::Bin& b = cache.Bins[bin];
    // Called only when both batches are empty. Reserve and depot batches hold Capacity blocks,
    // since only full batches are spilled there.
    UByte* batch = b.Reserve;
    if (batch) {
        b.Reserve = NextBatchOf(batch);
        b.ReserveCount--;
    } else {
        GBlockDepot& depot = pDepots[bin];
        depot.Lock();
        batch = depot.Batches;
        if (batch) {
            depot.Batches = NextBatchOf(batch);
            depot.BatchCount--;
        }
        depot.Unlock();
    }
    UInt32 count = b.Capacity;
    if (!batch)
        batch = CarveBatch(bin, b.Capacity, &count);
    // count may be below Capacity after a short carve, and is at least 1 once a batch exists.
    if (!batch)
        return nullptr;
    // The first block goes to the caller; the rest become the loaded batch.
    b.Loaded = NextOf(batch);
    b.LoadedCount = count - 1;
    return batch;
}

void GStandardAllocator::Spill(GThreadBlockCache& cache, unsigned bin)
{
    // Both batches are full: the spare one goes to the thread's reserve, or
    // past its limit to the depot, or past that back to the buddy system; the
    // loaded one becomes the spare.
    Cache::Bin& b = cache.Bins[bin];
    // Called with both batches full. The emptied loaded batch takes the block being freed next.
    UByte* batch = b.Spare;
    b.Spare = b.Loaded;
    b.SpareCount = b.LoadedCount;
    b.Loaded = nullptr;
    b.LoadedCount = 0;
    if (b.ReserveCount < b.MaxReserve) {
        NextBatchOf(batch) = b.Reserve;
        b.Reserve = batch;
        b.ReserveCount++;
        return;
    }
    GBlockDepot& depot = pDepots[bin];
    depot.Lock();
    if (depot.BatchCount < depot.MaxBatches) {
        NextBatchOf(batch) = depot.Batches;
        depot.Batches = batch;
        depot.BatchCount++;
        batch = nullptr;
    }
    // The depot lock is released before GiveBatchToBuddies takes Lock.
    depot.Unlock();
    if (batch)
        GiveBatchToBuddies(batch, bin);
}

void GStandardAllocator::FlushLocked(GThreadBlockCache& cache)
{
    // The caller holds Lock.
    for (unsigned bin = 0; bin < Cache::BinCount; ++bin) {
        Cache::Bin& b = cache.Bins[bin];
        GiveChainLocked(b.Loaded, bin);
        GiveChainLocked(b.Spare, bin);
        // The next batch is read before this one's blocks go back.
        for (UByte* batch = b.Reserve; batch;) {
            UByte* nextBatch = NextBatchOf(batch);
            GiveChainLocked(batch, bin);
            batch = nextBatch;
        }
        b.Loaded = b.Spare = b.Reserve = nullptr;
        b.LoadedCount = b.SpareCount = b.ReserveCount = 0;
    }
}

void GStandardAllocator::DrainDepots()
{
    for (unsigned bin = 0; bin < Cache::BinCount; ++bin) {
        GBlockDepot& depot = pDepots[bin];
        // The list is detached under the depot lock and given back outside it.
        depot.Lock();
        UByte* batches = depot.Batches;
        depot.Batches = nullptr;
        depot.BatchCount = 0;
        depot.Unlock();
        while (batches) {
            UByte* next = NextBatchOf(batches);
            GiveBatchToBuddies(batches, bin);
            batches = next;
        }
    }
}

void GStandardAllocator::FlushThreadCache()
{
    if (!HasThreadCaches())
        return;
    Cache* cache = tCaches[CacheSlot];
    // Only this allocator's current cache is flushed. The depots are shared, so draining them also
    // returns batches spilled by other threads.
    if (cache && cache->OwnerGeneration == Generation) {
        GLock::Locker guard(&Lock);
        FlushLocked(*cache);
    }
    DrainDepots();
}

void* GStandardAllocator::Alloc(UPInt size)
{
    // The fast path touches only the thread's bin; everything else is out of line.
    if (size > Cache::LargestBlock - HeaderSize)
        return AllocBlock(size, 0, 0);
    // A thread's cache in this slot is this allocator's, or an orphan
    // emptied by its allocator's destructor: no need to ask whose it is.
    Cache* cache = tCaches[CacheSlot];
    // AllocCached attaches a cache, or falls back to AllocBlock when there is none.
    if (!cache)
        return AllocCached(size);
    // Example: size 40 gives (40 + 16 + 15) >> 4 = 4.
    const SmallClass cls = SmallClasses[(size + HeaderSize + 15) >> 4];
    Cache::Bin& b = cache->Bins[cls.Bin];
    UByte* N = b.Loaded;
    if (!N)
        return AllocCached(size);
    b.Loaded = NextOf(N);
    --b.LoadedCount;
    // The level tags written by TakeLevelBlock stay; only the size word is set.
    WriteU32(N, (UInt32)size);
    b.Allocs.Add(1);
    cache->Counters[Cache::RequestedAllocated].Add(size);
    return N + HeaderSize;
}

void* GStandardAllocator::AllocCached(UPInt size)
{
    Cache* cache = ThreadCache();
    if (!cache)
        return AllocBlock(size, 0, 0);
    const SmallClass cls = SmallClasses[(size + HeaderSize + 15) >> 4];
    Cache::Bin& b = cache->Bins[cls.Bin];
    UByte* N = b.Loaded;
    if (N) {
        b.Loaded = NextOf(N);
        --b.LoadedCount;
    } else if (b.SpareCount) {
        N = b.Spare;
        b.Loaded = NextOf(N);
        b.LoadedCount = b.SpareCount - 1;
        b.Spare = nullptr;
        b.SpareCount = 0;
    } else if (!(N = Refill(*cache, cls.Bin))) {
        return nullptr;
    }
    WriteU32(N, (UInt32)size);
    b.Allocs.Add(1);
    cache->Counters[Cache::RequestedAllocated].Add(size);
    return N + HeaderSize;
}

void GStandardAllocator::Free(void* p)
{
    // FreeBlock returns at once on null.
    if (!p)
        return FreeBlock(p);
    UByte* H = HeaderOf(p);
    // An aligned header's level tag is 0 and would map to bin 0, hence the AlignedMark test.
    const unsigned bin = CachedBinOf(H[TagLevel] & ~AllocatedBit);
    if (bin >= Cache::BinCount || H[TagCount] == AlignedMark)
        return FreeBlock(p);
    Cache* cache = tCaches[CacheSlot];
    if (!cache)
        return FreeCached(p, bin);
    Cache::Bin& b = cache->Bins[bin];
    // A full loaded batch goes to FreeCached, which makes room.
    if (b.LoadedCount >= b.Capacity)
        return FreeCached(p, bin);
    b.Frees.Add(1);
    cache->Counters[Cache::RequestedFreed].Add(ReadU32(H));
    // H is the block start here, since aligned headers were sent to FreeBlock.
    NextOf(H) = b.Loaded;
    b.Loaded = H;
    ++b.LoadedCount;
}

void GStandardAllocator::FreeCached(void* p, unsigned bin)
{
    Cache* cache = ThreadCache();
    // No cache, after the thread's end or without a slot: the block goes back to the buddy
    // systems.
    if (!cache)
        return FreeBlock(p);
    UByte* H = HeaderOf(p);
    Cache::Bin& b = cache->Bins[bin];
    // A full loaded batch becomes the spare when the spare is empty; otherwise Spill moves the old
    // spare out first.
    if (b.LoadedCount >= b.Capacity) {
        if (b.SpareCount == 0) {
            b.Spare = b.Loaded;
            b.SpareCount = b.LoadedCount;
            b.Loaded = nullptr;
            b.LoadedCount = 0;
        } else {
            Spill(*cache, bin);
        }
    }
    b.Frees.Add(1);
    cache->Counters[Cache::RequestedFreed].Add(ReadU32(H));
    NextOf(H) = b.Loaded;
    b.Loaded = H;
    ++b.LoadedCount;
}
