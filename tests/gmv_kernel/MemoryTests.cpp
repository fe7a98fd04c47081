/*
 * Tests the kernel allocators and the lock. A spy block allocator sits under GStandardAllocator,
 * so tests can count chunks taken and returned and check which allocator lent a block. The tests
 * pin down the two interleaved families of level sizes and the 16-byte header, and how split
 * blocks merge back into a chunk. They also cover chunk caching, the in-place realloc rules,
 * aligned blocks, per-thread caches with exact statistics, and the recursive GLock.
 */
#include "Gmv/Kernel/GLock.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GStandardAllocator.h"
#include "Gmv/Kernel/GStandardBlockAllocator.h"

#include <gtest/gtest.h>
#include "support/TakeTurns.h"
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

// Block allocator that counts what the standard allocator takes and gives back.
class SpyBlockAllocator : public GStandardBlockAllocator
{
public:
    void* Alloc(UPInt size) override
    {
        ++Allocs;
        void* p = GStandardBlockAllocator::Alloc(size);
        // Each chunk's start and size are recorded so Owns can later find the range a pointer
        // falls in.
        Live.insert(p);
        Sizes[p] = size;
        return p;
    }
    void Free(void* p) override
    {
        // A null free is passed over without counting, so Frees matches only real returns.
        if (!p)
            return;
        ++Frees;
        EXPECT_EQ(1u, Live.erase(p)) << "freed a block it did not hand out";
        Sizes.erase(p);
        GStandardBlockAllocator::Free(p);
    }
    // True when p lies in memory this allocator handed out and still lends.
    bool Owns(const void* p) const
    {
        // upper_bound gives the first chunk starting after p, so the one before it is the only one
        // that can contain p. E.g. with chunks at 1000 (size 100) and 2000, p = 1050 lands on
        // 2000, steps back to 1000, and 1050 < 1100 gives true.
        auto after = Sizes.upper_bound(p);
        if (after == Sizes.begin())
            return false;
        --after;
        return static_cast<const UByte*>(p) < static_cast<const UByte*>(after->first) + after->second;
    }
    // Tests compare Allocs with Frees to show every chunk came back; Live makes a double or
    // foreign free fail the EXPECT in Free.
    int Allocs = 0, Frees = 0;
    std::set<void*> Live;
    std::map<const void*, UPInt> Sizes;
};

TEST(GStandardAllocator, LevelSizesInterleaveTwoFamilies)
{
    // Levels 0 to 14 are 48 times a power of two (48 << 14 = 786432), and levels from 32 are 32
    // times one (32 << 14 = 524288); one past each family's top yields 0.
    EXPECT_EQ(48u, GStandardAllocator::LevelSize(0));
    EXPECT_EQ(96u, GStandardAllocator::LevelSize(1));
    EXPECT_EQ(786432u, GStandardAllocator::LevelSize(14));
    EXPECT_EQ(0u, GStandardAllocator::LevelSize(15));
    EXPECT_EQ(32u, GStandardAllocator::LevelSize(32));
    EXPECT_EQ(524288u, GStandardAllocator::LevelSize(46));
    EXPECT_EQ(0u, GStandardAllocator::LevelSize(47));
}

TEST(GStandardAllocator, BlockBytesFollowTheSmallestFittingLevel)
{
    // request -> block size charged (request + 16-byte header, smallest level of either family)
    struct Case { UPInt Size; UInt64 Block; } cases[] = {
        {0, 32}, {16, 32}, {17, 48}, {32, 48}, {33, 64}, {48, 64}, {49, 96}, {80, 96},
        {81, 128}, {1000, 1024}, {1100, 1536}, {524288 - 16, 524288}, {524288 - 15, 786432}, {786432 - 16, 786432},
    };
    // E.g. 49 + 16 = 65 passes 64, so 96 is charged. 1100 + 16 = 1116 passes 1024 and lands in
    // 1536. 524273 + 16 passes family B's top and moves to 786432.
    for (const Case& c : cases) {
        SpyBlockAllocator spy;
        // A chunk cache of 0 sends a freed chunk straight back to the spy, which the last check
        // relies on.
        GStandardAllocator a(&spy, 0);
        void* p = a.Alloc(c.Size);
        ASSERT_NE(nullptr, p) << c.Size;
        EXPECT_EQ(0u, reinterpret_cast<UPInt>(p) % 16) << c.Size;
        EXPECT_EQ(c.Block, a.GetStats()->BlockBytesAllocated) << c.Size;
        EXPECT_EQ(c.Size, a.GetStats()->RequestedBytesAllocated) << c.Size;
        // Writing the whole request shows the block really holds it without overrunning the header
        // of a neighbour.
        std::memset(p, 0xAB, c.Size);
        a.Free(p);
        EXPECT_EQ(a.GetStats()->BlockBytesAllocated, a.GetStats()->BlockBytesFreed);
        EXPECT_EQ(spy.Allocs, spy.Frees) << "chunk not returned for " << c.Size;
    }
}

TEST(GStandardAllocator, ZeroByteRequestsGetDistinctBlocks)
{
    void* a = GMemory::Alloc(0);
    void* b = GMemory::Alloc(0);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    GMemory::Free(a);
    GMemory::Free(b);
}

TEST(GStandardAllocator, LargeBlockStatisticsAreSymmetric)
{
    SpyBlockAllocator spy;
    GStandardAllocator a(&spy);
    // 786432 plus the header exceeds the largest level, so the one chunk goes straight to the spy,
    // and the block bytes charged exceed the request.
    void* p = a.Alloc(786432); // beyond both top levels
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(1, spy.Allocs);
    const GAllocatorStats* s = a.GetStats();
    EXPECT_EQ(1u, s->AllocCount);
    EXPECT_GT(s->BlockBytesAllocated, 786432u);
    std::memset(p, 1, 786432);
    a.Free(p);
    EXPECT_EQ(s->BlockBytesAllocated, s->BlockBytesFreed);
    EXPECT_EQ(s->RequestedBytesAllocated, s->RequestedBytesFreed);
    EXPECT_EQ(1u, s->FreeCount);
    EXPECT_EQ(1, spy.Frees);
}

TEST(GStandardAllocator, ChunkReturnsOnlyWhenBothHalvesAreFree)
{
    SpyBlockAllocator spy;
    GStandardAllocator a(&spy, 0);
    // Two top-level family-B blocks fill one chunk.
    void* left = a.Alloc(524288 - 16);
    void* right = a.Alloc(524288 - 16);
    ASSERT_TRUE(left && right);
    // Both 524288-byte halves come from one chunk, so only one request reached the spy.
    EXPECT_EQ(1, spy.Allocs);
    a.Free(left);
    EXPECT_EQ(0, spy.Frees);
    a.Free(right);
    EXPECT_EQ(1, spy.Frees);
}

TEST(GStandardAllocator, SplitBlocksMergeBackIntoTheChunk)
{
    SpyBlockAllocator spy;
    GStandardAllocator a(&spy, 0);
    std::vector<void*> blocks;
    for (int i = 0; i < 500; ++i) {
        // Sizes from 0 to 2999 in scrambled order spread blocks over many levels and split the
        // chunk many ways.
        UPInt size = (UPInt)(i * 37 % 3000);
        void* p = a.Alloc(size);
        ASSERT_NE(nullptr, p);
        std::memset(p, i & 0xFF, size);
        blocks.push_back(p);
    }
    // Freeing the even blocks first leaves neighbours half-used, so chunks can only go back once
    // the odd pass lets them merge.
    for (size_t i = 0; i < blocks.size(); i += 2)
        a.Free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        a.Free(blocks[i]);
    EXPECT_EQ(spy.Allocs, spy.Frees);
    EXPECT_EQ(a.GetStats()->BlockBytesAllocated, a.GetStats()->BlockBytesFreed);
}

TEST(GStandardAllocator, CachedChunksAreReusedBeforeMappingNewOnes)
{
    SpyBlockAllocator spy;
    {
        // With a chunk cache of 1, freed chunks stay with the allocator and are reused the next
        // round.
        GStandardAllocator a(&spy, 1);
        for (int round = 0; round < 3; ++round) {
            void* p = a.Alloc(100);
            // 100 + 16 fits a 128-byte block of the 32 family, and 300000 + 16 fits 393216 of the
            // 48 family, so each round touches both families.
            void* q = a.Alloc(300000);
            a.Free(p);
            a.Free(q);
        }
        EXPECT_EQ(2, spy.Allocs) << "one chunk per family, reused every round";
        EXPECT_EQ(0, spy.Frees);
    }
    // The allocator object never gives its chunks back (it lives for the process).
    for (void* chunk : std::set<void*>(spy.Live))
        spy.Free(chunk);
}

TEST(GStandardAllocator, ReallocKeepsTheBlockWithinCapacityAndMovesOtherwise)
{
    GStandardAllocator a;
    // 100 bytes -> 128-byte block, capacity 112.
    char* p = static_cast<char*>(a.Alloc(100));
    std::memset(p, 7, 100);
    // 112 is the block's whole capacity, 128 minus the 16-byte header.
    EXPECT_EQ(p, a.Realloc(p, 112));   // grows in place
    // 57 and 56 straddle half of 112: above half the block is kept, at half or less it moves to a
    // smaller one and the first 56 bytes are copied.
    EXPECT_EQ(p, a.Realloc(p, 57));    // more than half: stays
    char* q = static_cast<char*>(a.Realloc(p, 56)); // half or less: moves
    EXPECT_NE(p, q);
    for (int i = 0; i < 56; ++i)
        ASSERT_EQ(7, q[i]);
    char* r = static_cast<char*>(a.Realloc(q, 5000));
    for (int i = 0; i < 56; ++i)
        ASSERT_EQ(7, r[i]);
    // Size 0 frees the block and returns null; the balanced statistics show it was released, and
    // the ReallocCount of 4 leaves this call out of the count.
    EXPECT_EQ(nullptr, a.Realloc(r, 0));
    const GAllocatorStats* s = a.GetStats();
    EXPECT_EQ(s->BlockBytesAllocated, s->BlockBytesFreed);
    EXPECT_EQ(s->RequestedBytesAllocated, s->RequestedBytesFreed);
    EXPECT_EQ(4u, s->ReallocCount);
}

// A large aligned block's capacity is what its caller asked for: the padding that placed an aligned
// header inside a buddy block is not there when the block comes from the block allocator instead.
TEST(GStandardAllocator, AnAlignedLargeBlockGrowsInPlaceOnlyWithinWhatItWasGiven)
{
    struct Case { UPInt Size, Align, Extra; } cases[] = {
        {802750, 16, 0}, {900000, 64, 8}, {802750, 8192, 0},
    };
    for (const Case& c : cases) {
        GStandardAllocator a;
        // given is the whole usable span, the size plus the extra bytes before the aligned point.
        const UPInt given = c.Size + c.Extra;
        UByte* p = static_cast<UByte*>(a.AllocAligned(c.Size, c.Align, c.Extra));
        ASSERT_NE(nullptr, p);
        std::memset(p, 0x3C, given);
        UByte* q = static_cast<UByte*>(a.Realloc(p, given + 1));
        ASSERT_NE(nullptr, q);
        EXPECT_NE(p, q) << c.Size << "/" << c.Align << ": one byte more moves it";
        // Every 4093rd byte is sampled so the copy is checked across the block without a full
        // compare.
        for (UPInt i = 0; i < given; i += 4093)
            ASSERT_EQ(0x3C, q[i]) << i;
        std::memset(q, 0x5A, given + 1);
        a.Free(q);
        UByte* r = static_cast<UByte*>(a.AllocAligned(c.Size, c.Align, c.Extra));
        // Asking for exactly given must keep the pointer, so a fresh block's capacity is at least
        // what was asked.
        EXPECT_EQ(r, a.Realloc(r, given)) << c.Size << "/" << c.Align << ": its own size stays";
        a.Free(r);
        EXPECT_EQ(a.GetStats()->BlockBytesAllocated, a.GetStats()->BlockBytesFreed);
        EXPECT_EQ(a.GetStats()->RequestedBytesAllocated, a.GetStats()->RequestedBytesFreed);
    }
}

TEST(GStandardAllocator, AlignedBlocksAreReleasedByEitherFree)
{
    struct Case { UPInt Size, Align, Extra; } cases[] = {
        {10, 16, 0}, {10, 16, 8}, {100, 64, 4}, {3000, 256, 12}, {50, 4096, 0}, {50, 8192, 20}, {40, 4, 0},
    };
    for (bool viaFreeAligned : {true, false}) {
        for (const Case& c : cases) {
            GStandardAllocator a;
            UByte* p = static_cast<UByte*>(a.AllocAligned(c.Size, c.Align, c.Extra));
            ASSERT_NE(nullptr, p);
            // Alignments below 16 are expected to act as 16, and it is p + Extra that lands on the
            // boundary: with Extra 8 and align 16, p sits at 8 mod 16.
            UPInt align = c.Align < 16 ? 16 : c.Align;
            EXPECT_EQ(0u, (reinterpret_cast<UPInt>(p) + c.Extra) % align) << c.Align << "/" << c.Extra;
            std::memset(p, 0x5A, c.Size + c.Extra);
            // Plain Free must release an aligned block as fully as FreeAligned does, with block
            // bytes balanced either way.
            if (viaFreeAligned)
                a.FreeAligned(p);
            else
                a.Free(p);
            EXPECT_EQ(a.GetStats()->BlockBytesAllocated, a.GetStats()->BlockBytesFreed);
        }
    }
}

TEST(GStandardAllocator, AbsurdRequestsFailCleanly)
{
    // Each must give null: ~0 - 8 plus the 16-byte header would overflow, 1 << 40 is far past
    // every level, and 24 is not a power of two.
    EXPECT_EQ(nullptr, GMemory::Alloc(~(UPInt)0 - 8));
    EXPECT_EQ(nullptr, GMemory::Alloc((UPInt)1 << 40));
    EXPECT_EQ(nullptr, GMemory::AllocAligned(100, 24, 0)); // not a power of two
}

TEST(GStandardAllocator, ManyThreadsShareTheAllocator)
{
    GStandardAllocator a;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&a, t] {
            std::vector<void*> mine;
            for (int i = 0; i < 4000; ++i) {
                // Sizes under 700 differ per thread, and every third iteration frees the oldest
                // block, so frees interleave with allocations across the four threads.
                UPInt size = (UPInt)((i * 131 + t * 17) % 700);
                void* p = a.Alloc(size);
                std::memset(p, t, size);
                mine.push_back(p);
                if (i % 3 == 0) {
                    a.Free(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (void* p : mine)
                a.Free(p);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(a.GetStats()->AllocCount, a.GetStats()->FreeCount);
    EXPECT_EQ(a.GetStats()->BlockBytesAllocated, a.GetStats()->BlockBytesFreed);
}

// The per-thread front end: blocks handed between threads, statistics that
// add up once the threads are done, and every chunk back once the caches and
// the depot are flushed.
TEST(GStandardAllocator, ThreadCachesKeepBlocksApartAndStatisticsExact)
{
    SpyBlockAllocator spy;
    {
        // The third argument turns on per-thread caches, and a chunk cache of 0 means whatever the
        // caches give up goes back to the spy.
        GStandardAllocator a(&spy, 0, true);
        ASSERT_TRUE(a.HasThreadCaches());
        constexpr int kThreads = 4, kBlocks = 6000;
        std::vector<std::vector<UByte*>> handedOver(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::vector<UByte*> mine;
                for (int i = 0; i < kBlocks; ++i) {
                    UPInt size = (UPInt)((i * 37 + t * 11) % 1100); // cached sizes and a few beyond
                    UByte* p = static_cast<UByte*>(a.Alloc(size + 1));
                    ASSERT_NE(nullptr, p);
                    ASSERT_EQ(0u, reinterpret_cast<UPInt>(p) % 16);
                    // The value t * 16 + (i & 15) puts the thread in the high nibble, so a block
                    // handed out twice would show another thread's number. E.g. t = 2, i = 5
                    // writes 37, and 37 / 16 = 2.
                    std::memset(p, t * 16 + (i & 15), size + 1);
                    if (i % 5 == 0) {
                        // Every fifth block shrinks to about half through Realloc, and its first
                        // byte must survive the move or stay.
                        UByte* q = static_cast<UByte*>(a.Realloc(p, size / 2 + 1));
                        ASSERT_NE(nullptr, q);
                        ASSERT_EQ(UByte(t * 16 + (i & 15)), q[0]);
                        std::memset(q, t * 16 + (i & 15), size / 2 + 1);
                        p = q;
                    }
                    mine.push_back(p);
                    // Every third iteration frees the block in the middle of the list, so frees
                    // come out of allocation order.
                    if (i % 3 == 0) {
                        UByte* old = mine[mine.size() / 2];
                        mine.erase(mine.begin() + (long)mine.size() / 2);
                        a.Free(old);
                    }
                }
                // Every surviving block still holds its own pattern: none was handed out twice.
                for (UByte* p : mine)
                    ASSERT_EQ(t, p[0] / 16);
                handedOver[t] = std::move(mine); // freed by the next thread
            });
        }
        for (auto& thread : threads)
            thread.join();
        threads.clear();
        // Each thread frees the survivors of the next one, so blocks return through a cache other
        // than the one that handed them out.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (UByte* p : handedOver[(t + 1) % kThreads])
                    a.Free(p);
            });
        for (auto& thread : threads)
            thread.join();

        const GAllocatorStats* stats = a.GetStats();
        EXPECT_EQ(stats->AllocCount, stats->FreeCount);
        EXPECT_EQ(stats->BlockBytesAllocated, stats->BlockBytesFreed);
        EXPECT_EQ(stats->RequestedBytesAllocated, stats->RequestedBytesFreed);
        // i % 5 == 0 holds 1200 times in 6000, so four threads make 4800 reallocs.
        EXPECT_EQ((UInt32)(kThreads * kBlocks / 5), stats->ReallocCount);
        // Only a lower bound of one per Alloc call, 24000, is asserted.
        EXPECT_GE(stats->AllocCount, (UInt32)(kThreads * kBlocks));
        // Freed blocks may still sit in a cache or the depot, so the spy sees every chunk back
        // only after this flush.
        a.FlushThreadCache();
        EXPECT_EQ(spy.Allocs, spy.Frees) << "blocks left in a cache or the depot";
    }
}

// A thread whose freed blocks outgrow its two batches keeps them in a
// reserve of its own: another thread allocating meanwhile gets none of them
// (they would come to it last written by another core), and the first thread
// gets exactly its own blocks back.
TEST(GStandardAllocator, ThreadGetsItsOwnFreedBlocksBackBeforeOtherThreads)
{
    // 40 + 16 = 56 bytes, so every request takes a 64-byte block.
    constexpr int kBlocks = 2000; // about eight batches of 64-byte blocks
    GStandardAllocator a(nullptr, GStandardAllocator::MaxChunkCache, true);
    qvtest::TakeTurns turns;
    std::set<void*> freedByFirst, takenBySecond, takenBackByFirst;
    std::thread first([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i)
            blocks.push_back(a.Alloc(40));
        for (void* p : blocks)
            a.Free(p);
        freedByFirst.insert(blocks.begin(), blocks.end());
        // TakeTurns orders the phases: the first thread frees everything, the second allocates
        // while those blocks sit in the first thread's reserve, then the first allocates again.
        turns.advance(); // -> 1
        turns.waitFor(2);
        for (int i = 0; i < kBlocks; ++i)
            takenBackByFirst.insert(a.Alloc(40));
        for (void* p : takenBackByFirst)
            a.Free(p);
    });
    std::thread second([&] {
        turns.waitFor(1);
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i)
            blocks.push_back(a.Alloc(40));
        takenBySecond.insert(blocks.begin(), blocks.end());
        turns.advance(); // -> 2
        for (void* p : blocks)
            a.Free(p);
    });
    first.join();
    second.join();
    ASSERT_EQ((size_t)kBlocks, freedByFirst.size());
    std::vector<void*> shared;
    std::set_intersection(freedByFirst.begin(), freedByFirst.end(), takenBySecond.begin(), takenBySecond.end(),
                          std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << shared.size() << " of the first thread's blocks went to the second";
    // Getting back exactly the same 2000 addresses shows the reserve served its own thread before
    // any other memory.
    EXPECT_EQ(freedByFirst, takenBackByFirst);
    const GAllocatorStats* stats = a.GetStats();
    EXPECT_EQ(stats->AllocCount, stats->FreeCount);
}

TEST(GStandardAllocator, ThreadCacheStatisticsCountBlocksHandedOutNotCached)
{
    GStandardAllocator a(nullptr, GStandardAllocator::MaxChunkCache, true);
    void* p = a.Alloc(100); // 116 bytes with the header: a 128-byte block
    const GAllocatorStats* stats = a.GetStats();
    EXPECT_EQ(1u, stats->AllocCount);
    EXPECT_EQ(128u, stats->BlockBytesAllocated);
    EXPECT_EQ(100u, stats->RequestedBytesAllocated);
    // Growing within capacity counts as a realloc and raises RequestedBytesAllocated from 100 to
    // 112, so the free subtracts 112, not 100.
    EXPECT_EQ(p, a.Realloc(p, 112)); // grows in place
    a.Free(p);
    stats = a.GetStats();
    EXPECT_EQ(1u, stats->FreeCount);
    EXPECT_EQ(128u, stats->BlockBytesFreed);
    EXPECT_EQ(112u, stats->RequestedBytesFreed);
    EXPECT_EQ(112u, stats->RequestedBytesAllocated);
    EXPECT_EQ(1u, stats->ReallocCount);
}

// A thread that keeps running while the allocator whose cache it holds is
// destroyed and another takes its slot: the orphaned cache hands out none of
// the old allocator's blocks and takes none of the new one's, and the new
// allocator's blocks all come from its own block allocator.
TEST(GStandardAllocator, ThreadOutlivingAnAllocatorStartsAfreshWithTheNext)
{
    qvtest::TakeTurns turns;
    SpyBlockAllocator firstSpy, secondSpy;
    auto current = std::make_unique<GStandardAllocator>(&firstSpy, 0, true);
    bool fromSecond = true;
    // fromSecond is written only by the worker and read by the main thread only after join.
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 200; ++i)
            blocks.push_back(current->Alloc(40));
        for (void* p : blocks)
            current->Free(p);  // the thread's cache now holds them
        turns.advance();  // -> 1
        turns.waitFor(2);
        blocks.clear();
        for (int i = 0; i < 200; ++i) {
            blocks.push_back(current->Alloc(40));
            // Each block is written as well as checked, so it must be usable memory lent by the
            // live allocator.
            std::memset(blocks.back(), 0x6b, 40);
        }
        for (void* p : blocks)
            fromSecond = fromSecond && secondSpy.Owns(p);
        for (void* p : blocks)
            current->Free(p);
        // Flushing before turn 3 lets the final reset hand every chunk back, which the last check
        // counts.
        current->FlushThreadCache();
        turns.advance();  // -> 3
    });
    turns.waitFor(1);
    // The first allocator is destroyed while the worker's cache still holds its 200 blocks.
    current.reset();
    current = std::make_unique<GStandardAllocator>(&secondSpy, 0, true);
    turns.advance();  // -> 2
    turns.waitFor(3);
    worker.join();
    EXPECT_TRUE(fromSecond);
    EXPECT_GT(secondSpy.Allocs, 0);
    current.reset();
    EXPECT_EQ(secondSpy.Allocs, secondSpy.Frees);
}

TEST(GStandardBlockAllocator, ReallocNeverMoves)
{
    GStandardBlockAllocator b;
    void* p = b.Alloc(100);
    ASSERT_NE(nullptr, p);
    void* q = b.Realloc(p, 50);
    // Shrinking must return the same pointer.
    EXPECT_TRUE(q == p);
    b.Free(p);
}

TEST(GLock, RecursiveLockNeedsAsManyUnlocks)
{
    GLock lock(400);
    lock.Lock();
    lock.Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        lock.Lock();
        acquired = true;
        lock.Unlock();
    });
    // After one of two unlocks the lock is still held, so the other thread must stay blocked; the
    // 30 ms sleep gives it time to acquire wrongly.
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(acquired.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(GLock, ContendedCounterStaysExact)
{
    GLock lock(0);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The guard holds the lock for one increment and releases it at scope end, so no
                // increment is lost and the total reaches 4 × 20000 = 80000.
                GLock::Locker guard(&lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(80000, counter);
}

} // namespace
