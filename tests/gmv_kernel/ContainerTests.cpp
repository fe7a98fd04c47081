/*
 * Checks the kernel containers against expected numbers: garray's size-to-capacity policy and its
 * flags, zeroing and copy semantics, GHash against a std::map model with its growth point, order
 * and key variants, and the paged and flat POD vectors. Each test builds its own containers and
 * shares no state.
 */
#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Kernel/GString.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(garray, CapacityPolicy)
{
    garray<UInt64> a;
    // The table expects growth to size plus a quarter once size passes capacity (4 gives 5, 10
    // gives 12, 100 gives 125). Capacity is left alone while size stays at least half of it, so 63
    // keeps 125. Below half it reallocates by the same rule, so 62 gives 77 and 3 gives 3.
    struct Step { UPInt Size; UPInt Capacity; } steps[] = {
        {4, 5}, {5, 5}, {6, 7}, {3, 3}, {10, 12}, {6, 7}, {100, 125}, {63, 125}, {62, 77}, {61, 77},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(a.Resize(s.Size));
        EXPECT_EQ(s.Size, a.GetSize());
        EXPECT_EQ(s.Capacity, a.GetCapacity()) << "after Resize(" << s.Size << ")";
    }
    for (UPInt i = 0; i < a.GetSize(); ++i)
        a[i] = i;
    a.Resize(0);
    EXPECT_EQ(0u, a.GetCapacity()) << "storage is freed at size 0";

    // With keep-on-empty, Resize(0) leaves the 12 slots from Resize(10); never-shrink keeps the 50
    // from Resize(40) through both smaller sizes.
    garray<UInt64> kept;
    kept.SetKeepOnEmpty(true);
    kept.Resize(10);
    kept.Resize(0);
    EXPECT_EQ(12u, kept.GetCapacity());
    garray<UInt64> noShrink;
    noShrink.SetNeverShrink(true);
    noShrink.Resize(40);
    noShrink.Resize(2);
    EXPECT_EQ(50u, noShrink.GetCapacity());
    noShrink.Resize(0);
    EXPECT_EQ(50u, noShrink.GetCapacity());
}

TEST(garray, NewElementsAreZeroAndObjectsAreCopiedProperly)
{
    garray<int> ints;
    ints.Resize(3);
    ints[1] = 5;
    // Growing from 3 to 6 must zero slots 3 to 5 and keep the value already at slot 1.
    ints.Resize(6);
    EXPECT_EQ(0, ints[5]);
    EXPECT_EQ(5, ints[1]);

    garray<GString> strings;
    for (int i = 0; i < 50; ++i)
        strings.PushBack(GString("item ") + GString(std::to_string(i).c_str()));
    strings.PushBack(strings[0]); // element of the array itself, across a regrowth
    EXPECT_STREQ("item 0", strings.Back().ToCStr());
    strings.RemoveAt(0);
    EXPECT_STREQ("item 1", strings[0].ToCStr());
    strings.InsertAt(0, GString("first"));
    EXPECT_STREQ("first", strings[0].ToCStr());
    // The copy must own its strings: changing copy[0] leaves strings[0] as "first".
    garray<GString> copy = strings;
    copy[0] = "changed";
    EXPECT_STREQ("first", strings[0].ToCStr());
    strings.RemoveMultipleAt(1, 1000);
    EXPECT_EQ(1u, strings.GetSize());
}

TEST(GHash, MatchesAModelUnderRandomInsertsAndRemoves)
{
    GHash<int, int> h;
    std::map<int, int> model;
    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        int key = (int)(rng() % 300) * 8; // many keys share low bits: long chains
        if (rng() % 3 == 0) {
            EXPECT_EQ(model.erase(key) == 1, h.Remove(key));
        } else {
            h.Set(key, i);
            model[key] = i;
        }
        // Every 997 steps, from step 0, the test compares size, each model lookup and a full
        // iteration, so iteration must visit each live entry exactly once.
        if (i % 997 == 0) {
            ASSERT_EQ(model.size(), h.GetSize());
            for (auto& kv : model) {
                const int* v = h.Get(kv.first);
                ASSERT_TRUE(v) << kv.first;
                EXPECT_EQ(kv.second, *v);
            }
            UPInt visited = 0;
            for (auto& e : h) {
                EXPECT_EQ(model[e.First], e.Second);
                ++visited;
            }
            EXPECT_EQ(model.size(), visited);
        }
    }
}

TEST(GHash, GrowsAtFourFifthsAndIteratesInTableOrder)
{
    GHash<UInt32, int> h;
    EXPECT_EQ(0u, h.GetCapacity());
    // Six entries fit in 8 slots because 6 * 5 = 30 does not exceed 8 * 4 = 32; the seventh gives
    // 35 and doubles the table to 16.
    for (UInt32 i = 0; i < 6; ++i)
        h.Set(i, (int)i);
    EXPECT_EQ(8u, h.GetCapacity());
    h.Set(6, 6); // 7 * 5 > 8 * 4
    EXPECT_EQ(16u, h.GetCapacity());
    std::vector<UInt32> order;
    for (auto it = h.begin(); it != h.end(); ++it)
        order.push_back(it.GetKey());
    EXPECT_EQ((std::vector<UInt32>{0, 1, 2, 3, 4, 5, 6}), order); // identity hash: table order
}

TEST(GHash, StringKeysEnumerateTheSameWayEveryTime)
{
    // Builds the same hash twice, with a remove and reinsert of "b", so enumeration order must
    // depend only on the operations; the reinsert leaves ten entries.
    auto build = [] {
        GHash<GString, int> h;
        const char* names[] = {"_x", "_y", "onEnterFrame", "length", "a", "b", "c", "prototype", "z9", "__proto__"};
        for (int i = 0; i < 10; ++i)
            h.Set(GString(names[i]), i);
        h.Remove("b");
        h.Set(GString("b"), 42);
        std::vector<std::string> order;
        for (auto& e : h)
            order.push_back(e.First.ToCStr());
        return order;
    };
    std::vector<std::string> first = build();
    EXPECT_EQ(first, build());
    EXPECT_EQ(10u, first.size());
    GHash<GString, int> h;
    h.Set(GString("key"), 1);
    EXPECT_TRUE(h.Contains("key")); // lookup by plain text
    EXPECT_EQ(1, *h.Get(GString("key")));
}

TEST(GHash, CaseInsensitiveKeys)
{
    GHash<GString, int, GStringNoCaseHash, GStringNoCaseEqual> h;
    h.Set(GString("Arial"), 1);
    EXPECT_TRUE(h.Contains("ARIAL"));
    // With the no-case hash and equality, "arial" replaces the value stored under "Arial" instead
    // of adding a second entry.
    h.Set(GString("arial"), 2);
    EXPECT_EQ(1u, h.GetSize());
    EXPECT_EQ(2, *h.Get("Arial"));
}

TEST(GHash, PointerKeysAndSets)
{
    int objects[20];
    GHashSet<int*> set;
    for (int& o : objects)
        set.Add(&o);
    EXPECT_EQ(20u, set.GetSize());
    EXPECT_TRUE(set.Contains(&objects[7]));
    EXPECT_TRUE(set.Remove(&objects[7]));
    EXPECT_FALSE(set.Contains(&objects[7]));
    set.Clear();
    EXPECT_TRUE(set.IsEmpty());
}

TEST(GPodBVector, ElementsNeverMove)
{
    // With four elements per page, 40 pushes fill 10 pages, and each address taken at push time
    // must stay valid as later pages are added.
    GPodBVector<int, 2, 2> v; // 4 elements per page, page table grows by 2
    std::vector<int*> addresses;
    for (int i = 0; i < 40; ++i) {
        v.PushBack(i);
        addresses.push_back(&v[(UPInt)i]);
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(addresses[(size_t)i], &v[(UPInt)i]);
        EXPECT_EQ(i, v[(UPInt)i]);
    }
    EXPECT_EQ(10u, v.GetNumPages());
    v.Clear();
    EXPECT_EQ(0u, v.GetSize());
    EXPECT_EQ(10u, v.GetNumPages()); // pages are kept for reuse
    v.PushBack(99);
    EXPECT_EQ(addresses[0], &v[0]);
}

TEST(GPodVector, GrowsAndCopies)
{
    GPodVector<UInt16> v;
    for (UInt16 i = 0; i < 1000; ++i)
        v.PushBack(i);
    // The copy must not share storage: removing from v leaves w[0] at 0, and growing w zero-fills
    // the new tail.
    GPodVector<UInt16> w = v;
    v.RemoveAt(0);
    EXPECT_EQ(999u, v.GetSize());
    EXPECT_EQ(1, v[0]);
    EXPECT_EQ(0, w[0]);
    w.Resize(1005);
    EXPECT_EQ(0, w[1004]);
}

} // namespace
