#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Core/SmallBlockAllocator.h"
#include "support/TakeTurns.h"

using qv::core::SmallBlockAllocator;

namespace {

bool aligned16(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

}  // namespace

TEST(SmallBlockAllocator, PoolsServeSixteenByteStepsWithClampedPages) {
    SmallBlockAllocator allocator;
    ASSERT_EQ(SmallBlockAllocator::poolCount, 8u);
    const unsigned expected[][2] = {{16, 192}, {32, 96}, {48, 64}, {64, 48},
                                    {80, 38},  {96, 32}, {112, 27}, {128, 24}};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(allocator.pool(i).blockSize(), expected[i][0]);
        EXPECT_EQ(allocator.pool(i).blocksPerPage(), expected[i][1]);
    }
    const std::size_t sizes[][2] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {100, 6}, {128, 7}};
    for (const auto& row : sizes)
        EXPECT_EQ(SmallBlockAllocator::poolIndex(row[0]), row[1]) << row[0];
}

TEST(SmallBlockAllocator, ZeroAndBoundarySizesGoWhereExpected) {
    SmallBlockAllocator allocator;
    void* zero = allocator.allocate(0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(allocator.pool(0).pageCount(), 1u);
    EXPECT_EQ(allocator.pool(0).freeBlocks(0), 191u);

    void* largestSmall = allocator.allocate(128);
    EXPECT_EQ(allocator.pool(7).pageCount(), 1u);
    void* large = allocator.allocate(129);
    ASSERT_NE(large, nullptr);
    std::memset(large, 0xab, 129);
    for (std::size_t i = 0; i < SmallBlockAllocator::poolCount; ++i)
        EXPECT_EQ(allocator.pool(i).pageCount(), i == 0 || i == 7 ? 1u : 0u);
    for (void* p : {zero, largestSmall, large})
        EXPECT_TRUE(aligned16(p));

    allocator.release(large);  // unsized: no pool holds it, so it is a heap block
    allocator.release(largestSmall, 128);
    allocator.release(zero);
    EXPECT_EQ(allocator.pool(0).freeBlocks(0), 192u);
    EXPECT_EQ(allocator.pool(7).freeBlocks(0), 24u);
}

TEST(SmallBlockAllocator, FullPageAddsSecondAndOnlyOneEmptyPageIsKept) {
    SmallBlockAllocator allocator;
    std::vector<void*> blocks;
    for (int i = 0; i < 192; ++i)
        blocks.push_back(allocator.allocate(16));
    EXPECT_EQ(allocator.pool(0).pageCount(), 1u);
    blocks.push_back(allocator.allocate(16));
    EXPECT_EQ(allocator.pool(0).pageCount(), 2u);
    for (int i = 0; i < 192 * 2; ++i)
        blocks.push_back(allocator.allocate(16));
    EXPECT_EQ(allocator.pool(0).pageCount(), 4u);

    // Release everything: the pool ends up with exactly one (kept) free page.
    for (void* block : blocks)
        allocator.release(block, 16);
    EXPECT_EQ(allocator.pool(0).pageCount(), 1u);
    EXPECT_EQ(allocator.pool(0).entirelyFreePages(), 1u);
    EXPECT_TRUE(allocator.pool(0).keepsEmptyPage());

    // The kept page is reused rather than a new one added.
    void* again = allocator.allocate(10);
    EXPECT_EQ(allocator.pool(0).pageCount(), 1u);
    EXPECT_FALSE(allocator.pool(0).keepsEmptyPage());
    allocator.release(again, 10);
}

TEST(SmallBlockAllocator, ReleaseWithWrongSizeLeavesBlockAllocated) {
    SmallBlockAllocator allocator;
    void* block = allocator.allocate(20);  // pool 1
    void* other = allocator.allocate(8);   // pool 0
    allocator.release(block, 8);           // pool 0 does not hold it
    EXPECT_EQ(allocator.pool(1).freeBlocks(0), 95u);
    EXPECT_EQ(allocator.pool(0).freeBlocks(0), 191u);
    allocator.release(block);              // unsized finds its pool
    EXPECT_EQ(allocator.pool(1).freeBlocks(0), 96u);
    allocator.release(other, 8);
}

TEST(SmallBlockAllocator, TrimFreesKeptPagesAndAllocationWorksAfterwards) {
    SmallBlockAllocator allocator;
    EXPECT_FALSE(allocator.trimUnusedPages());

    std::vector<void*> blocks;
    for (int i = 0; i < 24 * 3; ++i)
        blocks.push_back(allocator.allocate(128));
    void* keep = blocks.back();
    blocks.pop_back();
    for (void* block : blocks)
        allocator.release(block, 128);
    ASSERT_EQ(allocator.pool(7).pageCount(), 2u);  // the live page and the kept one
    ASSERT_GT(allocator.pool(7).pageListCapacity(), 2u);

    EXPECT_TRUE(allocator.trimUnusedPages());
    EXPECT_EQ(allocator.pool(7).pageCount(), 1u);
    EXPECT_EQ(allocator.pool(7).pageListCapacity(), 1u);
    EXPECT_FALSE(allocator.pool(7).keepsEmptyPage());

    // The moved list still serves and takes back blocks, and grows again.
    std::vector<void*> more;
    for (int i = 0; i < 40; ++i) {
        more.push_back(allocator.allocate(128));
        std::memset(more.back(), i, 128);
    }
    EXPECT_EQ(allocator.pool(7).pageCount(), 2u);
    for (void* block : more)
        allocator.release(block, 128);
    allocator.release(keep, 128);
    EXPECT_EQ(allocator.pool(7).entirelyFreePages(), 1u);
}

TEST(SmallBlockAllocator, InstancesByKind) {
    EXPECT_EQ(SmallBlockAllocator::instance(3), nullptr);
    EXPECT_EQ(SmallBlockAllocator::instance(-1), nullptr);
    SmallBlockAllocator* kinds[] = {SmallBlockAllocator::instance(1), SmallBlockAllocator::instance(0),
                                    SmallBlockAllocator::instance(2)};
    for (auto* a : kinds)
        ASSERT_NE(a, nullptr);
    EXPECT_NE(kinds[0], kinds[1]);
    EXPECT_NE(kinds[1], kinds[2]);
    EXPECT_EQ(SmallBlockAllocator::instance(0), kinds[1]);

    void* block = SmallBlockAllocator::allocateBytes(40, nullptr, 0, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(aligned16(block));
    SmallBlockAllocator::deallocateSizedBytes(block, 40);
    SmallBlockAllocator::deallocateBytes(nullptr);
    SmallBlockAllocator::deallocateSizedBytes(nullptr, 40);
}

// The engine's hooks keep their own per-thread caches: a release of the
// wrong size, or of memory that is no block of theirs, changes nothing there
// either, and the block is never handed out twice.
TEST(SmallBlockAllocator, EngineHooksLeaveForeignAndWrongSizedPointersAlone) {
    auto* block = static_cast<unsigned char*>(SmallBlockAllocator::allocateBytes(20));  // 32-byte pool
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x3c, 20);
    SmallBlockAllocator::deallocateSizedBytes(block, 8);  // the 16-byte pool does not hold it
    void* heapBlock = std::malloc(24);
    SmallBlockAllocator::deallocateSizedBytes(heapBlock, 24);
    unsigned char onStack[32] = {};
    SmallBlockAllocator::deallocateSizedBytes(onStack + 16, 16);
    std::free(heapBlock);  // still the heap's

    std::vector<void*> taken;
    for (std::size_t size : {8, 20, 24, 32}) {
        for (int i = 0; i < 2000; ++i) {
            taken.push_back(SmallBlockAllocator::allocateBytes(size));
            EXPECT_NE(taken.back(), static_cast<void*>(block)) << size;
            EXPECT_NE(taken.back(), static_cast<void*>(onStack + 16)) << size;
        }
        for (void* p : taken)
            SmallBlockAllocator::deallocateSizedBytes(p, size);
        taken.clear();
    }
    EXPECT_EQ(block[19], 0x3c);
    SmallBlockAllocator::deallocateSizedBytes(block, 20);
}

namespace {

// Each block carries its own stamp; an overlap between two live blocks or a
// block handed out twice shows as a broken stamp.
struct Live {
    unsigned char* block;
    std::size_t size;
    unsigned char stamp;
};

void churn(SmallBlockAllocator& allocator, unsigned seed, int rounds, std::vector<Live>& live,
           bool& intact) {
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        if (live.size() < 500 && (live.empty() || random() % 3 != 0)) {
            std::size_t size = random() % 200;
            auto* block = static_cast<unsigned char*>(allocator.allocate(size));
            if (!block || !aligned16(block)) {
                intact = false;
                return;
            }
            auto stamp = static_cast<unsigned char>(random());
            std::memset(block, stamp, size);
            live.push_back({block, size, stamp});
        } else {
            std::size_t at = random() % live.size();
            Live item = live[at];
            live[at] = live.back();
            live.pop_back();
            for (std::size_t i = 0; i < item.size; ++i)
                if (item.block[i] != item.stamp)
                    intact = false;
            if (random() % 4 == 0)
                allocator.release(item.block);
            else
                allocator.release(item.block, item.size);
        }
    }
}

}  // namespace

TEST(SmallBlockAllocator, BlocksNeverOverlapUnderRandomUse) {
    SmallBlockAllocator allocator;
    std::vector<Live> live;
    bool intact = true;
    churn(allocator, 1234, 60000, live, intact);
    EXPECT_TRUE(intact);
    for (const Live& item : live)
        allocator.release(item.block, item.size);
    for (std::size_t i = 0; i < SmallBlockAllocator::poolCount; ++i)
        EXPECT_LE(allocator.pool(i).pageCount(), 1u) << "pool " << i;
}

TEST(SmallBlockAllocator, ThreadsShareOneAllocatorAndFreeEachOthersBlocks) {
    SmallBlockAllocator allocator;
    constexpr int threadCount = 4;
    std::vector<std::vector<Live>> live(threadCount);
    bool intact[threadCount] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] { churn(allocator, 77 + t, 40000, live[t], intact[t]); });
    for (auto& thread : threads)
        thread.join();
    for (bool ok : intact)
        EXPECT_TRUE(ok);

    // Hand each thread's survivors to another thread to free.
    threads.clear();
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (const Live& item : live[(t + 1) % threadCount])
                allocator.release(item.block, item.size);
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < SmallBlockAllocator::poolCount; ++i)
        EXPECT_LE(allocator.pool(i).entirelyFreePages(), 1u);
    for (std::size_t i = 0; i < SmallBlockAllocator::poolCount; ++i)
        EXPECT_LE(allocator.pool(i).pageCount(), 1u) << "pool " << i;
}

namespace {

struct Payload : qv::resource::ResourceAlloc {
    explicit Payload(int v) : value(v) {}
    virtual ~Payload() = default;
    int value;
    double more[5] = {};
};

}  // namespace

TEST(ResourceAlloc, ObjectsLiveOnTheSmallBlockPoolOfTheirSize) {
    SmallBlockAllocator* allocator = SmallBlockAllocator::instance(0);
    const std::size_t index = SmallBlockAllocator::poolIndex(sizeof(Payload));
    auto* object = new Payload(5);
    EXPECT_TRUE(aligned16(object));
    EXPECT_EQ(object->value, 5);
    EXPECT_TRUE(allocator->pool(index).owns(object));
    const std::size_t pages = allocator->pool(index).pageCount();
    const std::size_t freeAfterNew = allocator->pool(index).totalFreeBlocks();
    delete object;  // the sized delete finds the block from the object's size
    if (allocator->pool(index).pageCount() == pages) {
        EXPECT_EQ(allocator->pool(index).totalFreeBlocks(), freeAfterNew + 1);
    }
}

TEST(SmallBlockAllocator, BlocksFreedOnAnotherThreadGoBackToTheirPages) {
    SmallBlockAllocator allocator;
    const std::size_t perPage = allocator.pool(2).blocksPerPage();  // 48-byte blocks
    std::vector<void*> blocks;
    // Taken on one thread, over three pages...
    std::thread([&] {
        for (std::size_t i = 0; i < perPage * 3; ++i) {
            blocks.push_back(allocator.allocate(40));
            std::memset(blocks.back(), 0x5a, 40);
        }
    }).join();
    EXPECT_EQ(allocator.pool(2).pageCount(), 3u);
    // ...given back on another, half sized and half not.
    std::thread([&] {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (i % 2)
                allocator.release(blocks[i]);
            else
                allocator.release(blocks[i], 33);
        }
    }).join();
    // The releasing thread's spare blocks went back when it ended.
    EXPECT_EQ(allocator.pool(2).pageCount(), 1u);
    EXPECT_EQ(allocator.pool(2).entirelyFreePages(), 1u);
    EXPECT_EQ(allocator.pool(2).totalFreeBlocks(), perPage);

    // The kept page serves the next thread's requests.
    std::thread([&] {
        void* again = allocator.allocate(48);
        EXPECT_TRUE(allocator.pool(2).owns(again));
        allocator.release(again, 48);
    }).join();
    EXPECT_EQ(allocator.pool(2).pageCount(), 1u);
    EXPECT_EQ(allocator.pool(2).totalFreeBlocks(), perPage);
}

TEST(SmallBlockAllocator, TrimTakesBackTheCallersSpareBlocksFirst) {
    SmallBlockAllocator allocator;
    std::vector<void*> blocks;
    for (int i = 0; i < 24 * 2; ++i)
        blocks.push_back(allocator.allocate(128));
    for (void* block : blocks)
        allocator.release(block, 128);  // parked with this thread, not in the pages yet
    EXPECT_TRUE(allocator.trimUnusedPages());
    EXPECT_EQ(allocator.pool(7).pageCount(), 0u);
    void* block = allocator.allocate(128);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator.pool(7).pageCount(), 1u);
    allocator.release(block, 128);
}

TEST(SmallBlockAllocator, UnsizedReleaseLeavesOtherInstancesAndNonBlocksAlone) {
    SmallBlockAllocator first;
    SmallBlockAllocator second;
    void* theirs = second.allocate(80);
    first.release(theirs);  // not first's block: neither freed there nor on the heap
    EXPECT_EQ(second.pool(4).totalFreeBlocks(), second.pool(4).blocksPerPage() - 1u);
    EXPECT_FALSE(first.pool(4).owns(theirs));

    // An 80-byte page stores 38 blocks (3040 bytes) in its 3072-byte slot:
    // the tail belongs to no block, and an unsized release of it changes nothing.
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 38; ++i)
        blocks.push_back(static_cast<unsigned char*>(second.allocate(80)));
    // Fresh pages hand out their lowest block first, so the lowest address
    // in use starts a page.
    unsigned char* lowest = std::min(*std::min_element(blocks.begin(), blocks.end()),
                                     static_cast<unsigned char*>(theirs));
    unsigned char* tail = lowest + 38 * 80;
    EXPECT_FALSE(second.pool(4).owns(tail));
    second.release(tail);
    EXPECT_EQ(second.pool(4).pageCount(), 2u);
    for (unsigned char* block : blocks)
        second.release(block, 80);
    second.release(theirs, 80);
    EXPECT_EQ(second.pool(4).entirelyFreePages(), 1u);
    EXPECT_EQ(second.pool(4).pageCount(), 1u);
}

TEST(SmallBlockAllocator, ThreadOutlivingAnInstanceStartsAfreshWithTheNext) {
    // One worker thread keeps running while the main thread replaces the
    // allocator it used: blocks it had spare must not leak into the new one.
    qvtest::TakeTurns turns;

    auto current = std::make_unique<SmallBlockAllocator>();
    bool ownedByNew = false;
    std::thread worker([&] {
        void* block = current->allocate(16);  // the thread now has spare 16-byte blocks
        current->release(block, 16);
        turns.advance();  // -> 1
        turns.waitFor(2);
        void* fresh = current->allocate(16);
        ownedByNew = current->pool(0).owns(fresh);
        current->release(fresh, 16);
        turns.advance();  // -> 3
    });
    turns.waitFor(1);
    current.reset();
    current = std::make_unique<SmallBlockAllocator>();
    turns.advance();  // -> 2
    turns.waitFor(3);
    worker.join();
    EXPECT_TRUE(ownedByNew);
    EXPECT_EQ(current->pool(0).pageCount(), 1u);
    EXPECT_EQ(current->pool(0).totalFreeBlocks(), current->pool(0).blocksPerPage());
}

TEST(SmallBlockAllocator, MegabytesOfPagesComeAndGoAndComeBack) {
    // Several megabytes of pages: past what is kept for reuse, so memory is
    // given back to the system and taken again in between.
    SmallBlockAllocator allocator;
    for (int round = 0; round < 3; ++round) {
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 300000; ++i) {
            auto* block = static_cast<unsigned char*>(allocator.allocate(16));
            ASSERT_NE(block, nullptr);
            block[0] = static_cast<unsigned char>(i);
            block[15] = static_cast<unsigned char>(round);
            blocks.push_back(block);
        }
        EXPECT_GT(allocator.pool(0).pageCount(), 1500u);
        bool intact = true;
        for (std::size_t i = 0; i < blocks.size(); ++i)
            intact &= blocks[i][0] == static_cast<unsigned char>(i) && blocks[i][15] == round;
        EXPECT_TRUE(intact);
        for (unsigned char* block : blocks)
            allocator.release(block);
        EXPECT_EQ(allocator.pool(0).pageCount(), 1u);
        if (round == 1)
            allocator.trimUnusedPages();
    }
}
