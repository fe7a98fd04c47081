/*
 * Checks that the debug allocator tracks only tagged blocks, with their size and extra values, and
 * returns 16-byte aligned blocks with guard bytes past the end. It also checks that the tracked
 * count stays right through Realloc, Free, aligned allocation and a Realloc to size zero.
 */
#include "Gmv/Kernel/GDebugAllocator.h"
#include "Gmv/Kernel/GMemory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(GDebugAllocator, TracksTaggedBlocksOnly)
{
    GDebugAllocator debug;
    void* tagged = debug.Alloc(100, "sprite", 1, 2, 3);
    void* untagged = debug.Alloc(50, nullptr);
    ASSERT_TRUE(tagged && untagged);
    EXPECT_EQ(0u, reinterpret_cast<UPInt>(tagged) % 16);
    EXPECT_EQ(1u, debug.GetTrackedCount());
    std::vector<std::string> tags;
    debug.ForEachTracked([&](const GDebugAllocator::Node& n) {
        tags.push_back(n.pTag);
        EXPECT_EQ(100u, n.Size);
        EXPECT_EQ(3u, n.Values[2]);
    });
    EXPECT_EQ((std::vector<std::string>{"sprite"}), tags);

    std::memset(tagged, 0, 100);
    EXPECT_TRUE(GDebugAllocator::CheckGuards(tagged));
    static_cast<char*>(tagged)[100] = 1; // one byte past the end
    EXPECT_FALSE(GDebugAllocator::CheckGuards(tagged));
    // Restores the guard byte before Realloc, so the grown block's guard check starts clean.
    static_cast<char*>(tagged)[100] = (char)0xCC;

    void* grown = debug.Realloc(tagged, 5000, "sprite");
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(1u, debug.GetTrackedCount());
    EXPECT_TRUE(GDebugAllocator::CheckGuards(grown));
    debug.Free(grown, "sprite");
    debug.Free(untagged, nullptr);
    EXPECT_EQ(0u, debug.GetTrackedCount());

    void* aligned = debug.AllocAligned(64, 64, 0, "aligned");
    ASSERT_NE(nullptr, aligned);
    EXPECT_EQ(0u, reinterpret_cast<UPInt>(aligned) % 64);
    EXPECT_EQ(1u, debug.GetTrackedCount());
    debug.FreeAligned(aligned, "aligned");
    EXPECT_EQ(0u, debug.GetTrackedCount());
    // Realloc to size zero returns null and drops the block from tracking.
    EXPECT_EQ(nullptr, debug.Realloc(debug.Alloc(8, "x"), 0, "x"));
    EXPECT_EQ(0u, debug.GetTrackedCount());
}

} // namespace
