// A thread's spare blocks: reused last-given first, never more than the
// capacity, and given back to the allocator when the thread ends (or at once
// after). Blocks in use are counted by the process allocator's statistics.
#include "Gmv/Kernel/GSpareBlocks.h"

#include <gtest/gtest.h>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Each test runs its thread with this stack of its own, as an owner class would.
thread_local GSpareBlocks tSpare;

constexpr UPInt kBlockSize = 96;

// Blocks of the process allocator handed out and not given back.
long BlocksInUse()
{
    const GAllocatorStats* stats = GMemory::GetAllocator()->GetStats();
    return long(stats->AllocCount) - long(stats->FreeCount);
}

void OnThread(const std::function<void()>& body)
{
    std::thread thread(body);
    thread.join();
}

class GSpareBlocksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef GMV_ADDRESS_SANITIZER
        GTEST_SKIP() << "no block waits under AddressSanitizer";
#endif
    }
};

TEST_F(GSpareBlocksTest, TakesTheLastBlocksGivenAndKeepsNoMoreThanItsCapacity)
{
    OnThread([] {
        const long before = BlocksInUse();
        std::vector<void*> given;
        for (int i = 0; i < GSpareBlocks::Capacity + 2; ++i)
            given.push_back(GMemory::Alloc(kBlockSize));
        for (void* p : given)
            tSpare.Give(p);
        // The first capacity's worth wait; the two beyond went back.
        EXPECT_EQ(before + GSpareBlocks::Capacity, BlocksInUse());
        for (int i = GSpareBlocks::Capacity - 1; i >= 0; --i)
            EXPECT_EQ(given[size_t(i)], tSpare.Take(kBlockSize)) << i;
        EXPECT_EQ(before + GSpareBlocks::Capacity, BlocksInUse());
        void* fresh = tSpare.Take(kBlockSize);
        EXPECT_EQ(before + GSpareBlocks::Capacity + 1, BlocksInUse());
        for (int i = 0; i < GSpareBlocks::Capacity; ++i)
            GMemory::Free(given[size_t(i)]);
        GMemory::Free(fresh);
    });
}

TEST_F(GSpareBlocksTest, AThreadsWaitingBlocksGoBackWhenItEnds)
{
    const long before = BlocksInUse();
    OnThread([] {
        for (int i = 0; i < GSpareBlocks::Capacity; ++i)
            tSpare.Give(GMemory::Alloc(kBlockSize));
    });
    EXPECT_EQ(before, BlocksInUse());
}

TEST_F(GSpareBlocksTest, BlocksGivenAfterTheThreadsEndGoBackAtOnce)
{
    OnThread([] {
        const long before = BlocksInUse();
        tSpare.Give(GMemory::Alloc(kBlockSize));
        tSpare.Release();  // what the thread's end does
        EXPECT_EQ(before, BlocksInUse());
        tSpare.Give(GMemory::Alloc(kBlockSize));
        EXPECT_EQ(before, BlocksInUse());
    });
}

}  // namespace
