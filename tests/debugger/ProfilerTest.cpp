#include <regex>

#include "debugger/DebuggerTestSupport.h"

#include "Quivrance/Core/Profiler.h"

namespace {

using ProfilerRun = DebuggerFixture;

TEST_F(ProfilerRun, GraphOfAKnownCallPattern) {
    ldb::startProfiling(L);
    run("function leaf() end\n"
        "function mid() leaf() leaf() leaf() end\n"
        "function wait() leaf() end\n"
        "function top() mid() wait() end\n"
        "top()\n");
    std::string graph;
    ldb::stopProfiling(L, &graph);

    EXPECT_EQ(0u, graph.rfind("digraph G {\n", 0));
    EXPECT_EQ("}\n", graph.substr(graph.size() - 2));
    EXPECT_EQ(std::string::npos, graph.find("\"wait\""));
    // Edges, callers then callees in ascending order; leaf called from
    // inside wait is counted against top, wait being invisible.
    std::smatch match;
    std::regex edges("   \"(\\w+)\"->\"(\\w+)\" \\[label = \"(\\d+)\"\\]\n");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(graph.begin(), graph.end(), edges); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str() + "->" + (*it)[2].str() + ":" + (*it)[3].str());
    EXPECT_EQ((std::vector<std::string>{"mid->leaf:3", "top->leaf:1", "top->mid:1"}), found);
    // One node per function in name order, each with its time and colour.
    std::regex nodes("   \"(\\w+)\" \\[label = \"\\1\\\\n[0-9.e+-]+ ms\", shape=box, style=filled, "
                     "color=\"1 [0-9.e+-]+ 0.8\"\\]\n");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(graph.begin(), graph.end(), nodes); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    EXPECT_EQ((std::vector<std::string>{"leaf", "mid", "top"}), names);
    // The root takes the longest (times are inclusive): full saturation.
    EXPECT_NE(std::string::npos, graph.find("   \"top\" [label = \"top\\n")) << graph;
    std::regex topNode("   \"top\" [^\n]*color=\"1 1 0.8\"");
    EXPECT_TRUE(std::regex_search(graph, topNode)) << graph;
}

// A hand-driven clock: each reading is the next value.
std::vector<double> readings;
size_t nextReading = 0;
double scriptedCounter() { return nextReading < readings.size() ? readings[nextReading++] : 0; }

TEST(Profiler, TimesAreInclusiveAndFormattedInMilliseconds) {
    readings = {0, 10, 30, 100};
    nextReading = 0;
    ldb::Profiler profiler(&scriptedCounter, 1000);  // ticks are milliseconds
    lua_State* thread = reinterpret_cast<lua_State*>(0x1);
    profiler.onCall(thread, "main");   // 0
    profiler.onCall(thread, "child");  // 10
    profiler.onReturn(thread, "child");  // 30
    profiler.onReturn(thread, "main");   // 100
    EXPECT_EQ("digraph G {\n"
              "   \"child\" [label = \"child\\n20 ms\", shape=box, style=filled, color=\"1 0.2 0.8\"]\n"
              "   \"main\" [label = \"main\\n100 ms\", shape=box, style=filled, color=\"1 1 0.8\"]\n"
              "   \"main\"->\"child\" [label = \"1\"]\n"
              "}\n",
              profiler.graphText());
}

TEST(Profiler, NoMeasuredTimeGivesZeroRatios) {
    ldb::Profiler profiler([] { return 5.0; }, 1);
    lua_State* thread = reinterpret_cast<lua_State*>(0x1);
    profiler.onCall(thread, "f");
    profiler.onReturn(thread, "f");
    EXPECT_EQ("digraph G {\n"
              "   \"f\" [label = \"f\\n0 ms\", shape=box, style=filled, color=\"1 0 0.8\"]\n"
              "}\n",
              profiler.graphText());
}

TEST(Profiler, ReturnsPairWithTheLastCallAndUnmatchedReturnsLeaveNoTrace) {
    ldb::Profiler profiler([] { return 0.0; }, 1);
    lua_State* thread = reinterpret_cast<lua_State*>(0x1);
    lua_State* other = reinterpret_cast<lua_State*>(0x2);
    profiler.onReturn(thread, "early");  // entered before profiling: empty stack
    profiler.onCall(thread, "a");
    profiler.onCall(other, "b");           // another thread's stack
    profiler.onReturn(thread, "mismatch");  // pairs with a
    profiler.onCall(thread, nullptr);       // unnamed calls are not counted
    profiler.onReturn(thread, "wait");
    EXPECT_EQ((std::map<std::string, double>{{"a", 0.0}}), profiler.getTotals());
    EXPECT_EQ(std::string::npos, profiler.graphText().find("->"));
}

TEST(Profiler, RepeatedCallsGiveOneEdgeWithTheirCount) {
    ldb::Profiler profiler([] { return 0.0; }, 1);
    lua_State* thread = reinterpret_cast<lua_State*>(0x1);
    profiler.onCall(thread, "caller");
    for (int i = 0; i < 3; ++i) {
        profiler.onCall(thread, "callee");
        profiler.onReturn(thread, "callee");
    }
    profiler.onReturn(thread, "caller");
    std::string graph = profiler.graphText();
    EXPECT_NE(std::string::npos, graph.find("   \"caller\"->\"callee\" [label = \"3\"]\n")) << graph;
}

}  // namespace
