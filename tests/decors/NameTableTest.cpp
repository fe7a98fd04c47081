// The flat table of names the checks of scripts key variables and objects
// in: every name added is found at its entry through the table's growth,
// and taking back the entries added last (as a refused import's are)
// leaves the others found and those taken back missing, added anew after.
#include "Quivrance/Loader/Checks/NameTable.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using Table = qv::loader::NameTable<std::size_t>;

std::string nameOf(std::size_t i) { return "$v" + std::to_string(i); }

TEST(NameTable, NamesAreFoundThroughGrowthAndTakenBackLastFirst) {
    struct Case {
        const char* what;
        std::size_t names;
        std::size_t reservedFirst;
        std::size_t takenBack;
    };
    const Case cases[] = {
        {"grown a slot at a time", 5000, 0, 1200},
        {"room made at once", 5000, 5000, 2500},
        {"all taken back", 300, 0, 300},
        {"a long name among them", 40, 0, 20},
    };
    for (const Case& each : cases) {
        Table table;
        table.reserve(each.reservedFirst);
        for (std::size_t i = 0; i < each.names; ++i) {
            const std::string name = i == 7 ? std::string(100, 'n') : nameOf(i);
            const auto [at, added] = table.tryAdd(name);
            ASSERT_TRUE(added) << each.what << " " << name;
            ASSERT_EQ(at, i) << each.what;
            table[at].value = i + 1;
            // Found again, not added twice.
            ASSERT_EQ(table.tryAdd(name), std::make_pair(i, false)) << each.what;
        }
        for (std::size_t i = 0; i < each.takenBack; ++i) table.removeLast();
        const std::size_t kept = each.names - each.takenBack;
        ASSERT_EQ(table.size(), kept) << each.what;
        for (std::size_t i = 0; i < each.names; ++i) {
            const std::string name = i == 7 ? std::string(100, 'n') : nameOf(i);
            const std::size_t at = table.find(name);
            if (i < kept) {
                ASSERT_EQ(at, i) << each.what << " " << name;
                EXPECT_EQ(table[at].value, i + 1) << each.what;
            } else {
                EXPECT_EQ(at, Table::kMissing) << each.what << " " << name;
            }
        }
        // Those taken back are added anew, the others found where they were.
        for (std::size_t i = 0; i < each.names; ++i) {
            const std::string name = i == 7 ? std::string(100, 'n') : nameOf(i);
            EXPECT_EQ(table.tryAdd(name).second, i >= kept) << each.what << " " << name;
        }
        EXPECT_EQ(table.size(), each.names) << each.what;
        EXPECT_FALSE(table.contains("$absent")) << each.what;
    }
}

// A value whose making fails on demand, as memory running out would.
struct RefusedValue {
    static inline bool refused = false;
    RefusedValue() {
        if (refused) throw std::bad_alloc();
    }
};

TEST(NameTable, AnEntryWhoseMakingFailsLeavesTheTableAsItWas) {
    // The slot of the entry that failed is taken by a later one's index in
    // some tables, by the order of their slots: several names try it.
    for (std::size_t later = 0; later < 8; ++later) {
        qv::loader::NameTable<RefusedValue> table;
        for (std::size_t i = 0; i < 3; ++i) table.tryAdd(nameOf(i));
        RefusedValue::refused = true;
        EXPECT_THROW(table.tryAdd("$failed"), std::bad_alloc);
        RefusedValue::refused = false;
        EXPECT_EQ(table.size(), 3u);
        // Added after it, through the table's growth.
        const std::string laterName = "$later" + std::to_string(later);
        EXPECT_EQ(table.tryAdd(laterName), std::make_pair(std::size_t(3), true));
        for (std::size_t i = 3; i < 40; ++i) table.tryAdd(nameOf(i));
        EXPECT_EQ(table.find(laterName), 3u) << laterName;
        EXPECT_EQ(table.find("$failed"), Table::kMissing) << laterName;
        for (std::size_t i = 0; i < 40; ++i) EXPECT_NE(table.find(nameOf(i)), Table::kMissing) << laterName;
    }
}

}  // namespace
