// The flat table of names the checks of scripts key variables and objects
// in: every name added is found at its entry through the table's growth,
// and taking back the entries added last (as a refused import's are)
// leaves the others found and those taken back missing, added anew after.
#include "Quivrance/Loader/Checks/NameTable.h"

#include <gtest/gtest.h>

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

}  // namespace
