#include <regex>

#include "debugger/DebuggerTestSupport.h"

#include "Quivrance/Core/Profiler.h"

namespace {

using ProfilerRun = DebuggerFixture;

std::vector<std::string> edgesOf(const std::string& graph);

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
    EXPECT_EQ((std::vector<std::string>{"mid->leaf:3", "top->leaf:1", "top->mid:1"}), edgesOf(graph));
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
double zeroCounter() { return 0; }

lua_State* const thread = reinterpret_cast<lua_State*>(0x1);
lua_State* const otherThread = reinterpret_cast<lua_State*>(0x2);

TEST(Profiler, TimesAreInclusiveAndFormattedInMilliseconds) {
    readings = {0, 10};
    nextReading = 0;
    ldb::Profiler profiler(&scriptedCounter, 1000);  // ticks are milliseconds
    profiler.onCall(thread, "main", 1);   // at 0
    profiler.onCall(thread, "child", 2);  // at 10
    profiler.onReturn(thread, 2, 30);
    profiler.onReturn(thread, 1, 100);
    EXPECT_EQ("digraph G {\n"
              "   \"child\" [label = \"child\\n20 ms\", shape=box, style=filled, color=\"1 0.2 0.8\"]\n"
              "   \"main\" [label = \"main\\n100 ms\", shape=box, style=filled, color=\"1 1 0.8\"]\n"
              "   \"main\"->\"child\" [label = \"1\"]\n"
              "}\n",
              profiler.graphText());
}

TEST(Profiler, NoMeasuredTimeGivesZeroRatios) {
    ldb::Profiler profiler(&zeroCounter, 1);
    profiler.onCall(thread, "f", 1);
    profiler.onReturn(thread, 1, 0);
    EXPECT_EQ("digraph G {\n"
              "   \"f\" [label = \"f\\n0 ms\", shape=box, style=filled, color=\"1 0 0.8\"]\n"
              "}\n",
              profiler.graphText());
}

TEST(Profiler, UnmatchedReturnsUnnamedCallsAndWaitLeaveNoTrace) {
    ldb::Profiler profiler(&zeroCounter, 1);
    profiler.onReturn(thread, 3, 0);      // entered before profiling: nothing held
    profiler.onCall(thread, "a", 3);
    profiler.onCall(otherThread, "b", 4);  // another thread's stack
    profiler.onCall(thread, nullptr, 4);   // unnamed calls are not counted
    profiler.onReturn(thread, 4, 0);
    profiler.onCall(thread, "wait", 4);
    profiler.onReturn(thread, 4, 0);
    EXPECT_TRUE(profiler.getTotals().empty());
    profiler.onReturn(thread, 3, 0);
    EXPECT_EQ((std::map<std::string, double>{{"a", 0.0}}), profiler.getTotals());
    EXPECT_EQ(std::string::npos, profiler.graphText().find("->"));
}

TEST(Profiler, RepeatedCallsGiveOneEdgeWithTheirCount) {
    ldb::Profiler profiler(&zeroCounter, 1);
    profiler.onCall(thread, "caller", 1);
    for (int i = 0; i < 3; ++i) {
        profiler.onCall(thread, "callee", 2);
        profiler.onReturn(thread, 2, 0);
    }
    profiler.onReturn(thread, 1, 0);
    std::string graph = profiler.graphText();
    EXPECT_NE(std::string::npos, graph.find("   \"caller\"->\"callee\" [label = \"3\"]\n")) << graph;
}

// Edges of a graph as "caller->callee:count".
std::vector<std::string> edgesOf(const std::string& graph) {
    std::regex edges("   \"(\\w+)\"->\"(\\w+)\" \\[label = \"(\\d+)\"\\]\n");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(graph.begin(), graph.end(), edges); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str() + "->" + (*it)[2].str() + ":" + (*it)[3].str());
    return found;
}

TEST_F(ProfilerRun, TailCallsAndErrorsEndTheirActivations) {
    ldb::startProfiling(L);
    run("function g() end\n"
        "function f() return g() end\n"
        "function fail() error('x') end\n"
        "function h() end\n"
        "function top() f() f() pcall(fail) h() end\n"
        "top()\n");
    std::string graph;
    ldb::stopProfiling(L, &graph);
    // fail, called from C, has no name; the error that left it is closed
    // when pcall returns, so h is still counted against top.
    EXPECT_EQ((std::vector<std::string>{"f->g:2", "pcall->error:1", "top->f:2", "top->h:1", "top->pcall:1"}),
              edgesOf(graph))
        << graph;
}

}  // namespace
