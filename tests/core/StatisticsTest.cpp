/*
 * Tests the Statistics tree, where each Entry holds a value, a unit and a counted flag, and
 * parents sum their counted children. Entries are built with child(), which creates a node on its
 * first call, and are printed with report(). The registry test shows the order a caller relies on:
 * a Manager instance registers with Statistics when created. update() drops the old roots and asks
 * each manager to fill the tree, report() prints it, and deleting the manager unregisters it.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/Statistics.h"

using qv::core::Statistics;

namespace {

// Copies the report lines into a vector so they can be checked by position.
std::vector<std::string> lines(const std::list<std::string>& list) { return {list.begin(), list.end()}; }

Statistics::Entry leaf(std::uint32_t value, Statistics::Unit unit, bool counted = true) {
    return Statistics::Entry(value, unit, counted);
}

TEST(StatisticsEntryTest, LeafLinesAlignNameAndValue) {
    // A line: name, blank, fill to 40 (at least 1), blank, value in 9 columns.
    auto line = [](const std::string& name, size_t fill, const std::string& value) {
        // For "count" (5 characters) the fill is 35, so name plus fill reach 40. Names of 40 or
        // more characters still get a fill of 1. Byte values are shown in kibibytes rounded down,
        // so 1023 shows as 0 ko. Time values are shown in thousandths, so 1234 shows as 1.234 ms.
        // An uncounted entry prints no value.
        return name + " " + std::string(fill, ' ') + " " + value;
    };
    struct Case {
        std::string name;
        Statistics::Entry entry;
        std::string line;
    } cases[] = {
        {"count", leaf(42, Statistics::UNIT_NUMBER), line("count", 35, "       42")},
        {"kb", Statistics::bytes(2048), line("kb", 38, "        2 ko")},
        {"small", Statistics::bytes(1023), line("small", 35, "        0 ko")},
        {"time", leaf(1234, Statistics::UNIT_TIME), line("time", 36, "    1.234 ms")},
        {"short", leaf(5, Statistics::UNIT_TIME), line("short", 35, "    0.005 ms")},
        {std::string(40, 'n'), leaf(1, Statistics::UNIT_NUMBER), line(std::string(40, 'n'), 1, "        1")},
        {std::string(45, 'n'), leaf(1, Statistics::UNIT_NUMBER), line(std::string(45, 'n'), 1, "        1")},
        {"hidden", leaf(7, Statistics::UNIT_NUMBER, false), line("hidden", 34, "")},
    };
    for (const Case& c : cases) {
        const auto report = lines(c.entry.report(c.name));
        ASSERT_EQ(report.size(), 1u) << c.name;
        EXPECT_EQ(report[0], c.line) << c.name;
    }
}

// 3072 + 1024 counted bytes give 4096, shown as 4 ko. The uncounted 1 MiB child is left out of the
// sum.
TEST(StatisticsEntryTest, ParentsSumCountedChildrenInTheirFirstChildsUnit) {
    Statistics::Entry memory;
    memory.child("os") = Statistics::bytes(3 * 1024);
    memory.child("Lua") = Statistics::bytes(1024);
    memory.child("ignored") = leaf(1u << 20, Statistics::UNIT_BYTES, false);
    EXPECT_EQ(memory.value(), 4u * 1024);
    EXPECT_EQ(memory.unit(), Statistics::UNIT_BYTES);
    const auto report = lines(memory.report("Memory"));
    ASSERT_EQ(report.size(), 4u);
    // A parent's line fills with underscores instead of blanks. Its children follow under "Memory
    // <name>", in byte order, so "Lua" comes before "os".
    EXPECT_EQ(report[0], "Memory " + std::string(34, '_') + "         4 ko");
    EXPECT_EQ(report[1].rfind("Memory Lua ", 0), 0u);
    EXPECT_EQ(report[2].rfind("Memory ignored ", 0), 0u);
    // The uncounted child's line ends with blanks instead of a value.
    EXPECT_EQ(report[2].back(), ' ');
    EXPECT_EQ(report[3].rfind("Memory os ", 0), 0u);
}

TEST(StatisticsEntryTest, NewChildrenAreCountedZeroNumbers) {
    Statistics::Entry parent;
    Statistics::Entry& child = parent.child("x").child("y");
    EXPECT_EQ(child.ownValue(), 0u);
    EXPECT_EQ(child.ownUnit(), Statistics::UNIT_NUMBER);
    EXPECT_TRUE(child.isCounted());
    EXPECT_EQ(&parent.child("x").child("y"), &child);
}

// notify writes its own call count into the tree, so the test can see both the call and where the
// entry falls in the report.
struct CountingManager : qv::core::Manager<CountingManager> {
    int notified = 0;
    void notify(Statistics& statistics) override {
        ++notified;
        statistics.child("Quivrance").child("counting") = Statistics::Entry(notified, Statistics::UNIT_NUMBER, true);
    }
};

// The "stale" root added before update() must be gone afterwards, because update() rebuilds the
// tree from the notifiers and the built-in Memory entries.
TEST(StatisticsRegistryTest, ManagersRegisterOnCreationAndReportOnUpdate) {
    CountingManager* manager = CountingManager::getInstance();
    EXPECT_EQ(CountingManager::getInstance(), manager);
    Statistics* statistics = Statistics::getInstance();
    EXPECT_EQ(statistics->notifiers().count(manager), 1u);
    statistics->child("stale");
    statistics->update();
    EXPECT_EQ(manager->notified, 1);
    EXPECT_EQ(statistics->roots().count("stale"), 0u);
    const auto& memory = statistics->roots().at("Memory");
    ASSERT_EQ(memory.children().count("os"), 1u);
    EXPECT_GT(memory.children().at("os").ownValue(), 1024u * 1024u);
    EXPECT_EQ(memory.children().count("OgreManagers"), 1u);

    const auto report = lines(statistics->report());
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front().rfind("Memory ", 0), 0u);
    EXPECT_EQ(report.back().rfind("Quivrance counting ", 0), 0u);

    const size_t notifierCount = statistics->notifiers().size();
    delete manager;
    EXPECT_EQ(statistics->notifiers().size(), notifierCount - 1);
    EXPECT_EQ(CountingManager::peekInstance(), nullptr);
}

}  // namespace
