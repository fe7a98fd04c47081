// The built launcher started under limits of threads and of address space:
// each start ends within seconds, running the game or saying in words what
// failed, never hanging in its shut-down or dying on a signal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LauncherProcess.h"
#include "support/WithinMoreMemory.h"

namespace fs = std::filesystem;

namespace {

using launchertest::ChildSettings;
using launchertest::Outcome;
using launchertest::runProgram;

class StartupLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_limitsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::ofstream(dir / "index.xml")
            << "<resources><quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n";
        std::ofstream(dir / "main.lua") << "return function()\n"
                                           "  GameManager.registerThread(GameManager.newThread(function()\n"
                                           "    for i = 1, 3 do GameManager.wait() end\n"
                                           "    print('ran')\n"
                                           "    GameManager.exit()\n"
                                           "  end), 'AtEachFrame')\n"
                                           "end\n";
        // The intro starts a thread of its own (it has no videos to play).
        std::ofstream(dir / "start.lua") << launchertest::unbuffered << "\nconfig.playIntro = true\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome launch(const ChildSettings& settings) {
        return runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, dir, 20, {}, settings);
    }

    // Ran the game, or ended with exit code 1 and words: no hang, no signal,
    // no bare library error.
    static void expectRanOrSaidWhy(const Outcome& outcome, const std::string& limit) {
        ASSERT_FALSE(outcome.stillRunning) << limit << ": the launcher hung\n" << outcome.output;
        if (outcome.exitCode == 0) {
            EXPECT_NE(outcome.output.find("ran\n"), std::string::npos) << limit << "\n" << outcome.output;
            return;
        }
        EXPECT_EQ(outcome.exitCode, 1) << limit << " (-1: ended by a signal)\n" << outcome.output;
        EXPECT_FALSE(outcome.errors.empty()) << limit;
        for (const char* bare : {"std::bad_alloc\n", "\nResource temporarily unavailable\n"})
            EXPECT_EQ(("\n" + outcome.errors).find(bare), std::string::npos) << limit << "\n" << outcome.errors;
    }

    fs::path dir;
};

TEST_F(StartupLimitsTest, AThreadThatCannotBeStartedEndsTheStartUpNamingIt) {
    // Mesa's software renderer starts threads of its own: none here, so that
    // the count reaches the engine's and OGRE's.
    std::vector<std::string> saidOfOgre;
    int lastOgreFailure = -1;
    bool ran = false;
    for (int allowed = 0; allowed < 40 && !ran; ++allowed) {
        const Outcome outcome = launch({{"LD_PRELOAD=" QV_THREAD_LIMIT_SHIM, "LP_NUM_THREADS=0",
                                         "QV_THREADS_ALLOWED=" + std::to_string(allowed)}});
        expectRanOrSaidWhy(outcome, std::to_string(allowed) + " threads");
        ran = outcome.exitCode == 0;
        const std::size_t at = outcome.errors.find("OGRE's worker threads cannot be started (");
        if (at != std::string::npos) {
            saidOfOgre.push_back(outcome.errors.substr(at, outcome.errors.find('\n', at) - at));
            lastOgreFailure = allowed;
        }
        // Past OGRE's threads, the intro's and the loading screen's are
        // done without: the game runs, saying so.
        if (lastOgreFailure >= 0 && allowed == lastOgreFailure + 1) {
            EXPECT_EQ(outcome.exitCode, 0) << allowed << " threads\n" << outcome.errors;
        }
    }
    EXPECT_TRUE(ran) << "no count of threads let the game run";
    // OGRE's threads fail at each place in their start: none started, and
    // some started, which its shut-down waited for for ever.
    ASSERT_FALSE(saidOfOgre.empty());
    EXPECT_EQ(saidOfOgre.front().rfind("OGRE's worker threads cannot be started (0 of ", 0), 0u) << saidOfOgre.front();
    EXPECT_EQ(saidOfOgre.back().rfind("OGRE's worker threads cannot be started (0 of ", 0), std::string::npos)
        << saidOfOgre.back();
    EXPECT_NE(saidOfOgre.back().find(" started): Resource temporarily unavailable"), std::string::npos)
        << saidOfOgre.back();
}

TEST_F(StartupLimitsTest, AFaultInTheDriverWhileTheWindowIsMadeIsSaidAsTheStepThatFailed) {
    // Mesa's software renderer, short of memory, dereferences what malloc
    // refused while the first window's context is made: 400 MiB of address
    // space did it here, on eight processors.
    const Outcome outcome = launch({{"LD_PRELOAD=" QV_DRIVER_FAULT_SHIM}});
    ASSERT_FALSE(outcome.stillRunning) << outcome.output;
    EXPECT_EQ(outcome.exitCode, 1) << "(-1: ended by a signal)\n" << outcome.output;
    EXPECT_NE(outcome.errors.find("The start-up failed while the game window was made: a library it called ended on "
                                  "SIGSEGV (as when the memory runs out)\n"),
              std::string::npos)
        << outcome.errors;
}

TEST_F(StartupLimitsTest, UnderAnAddressSpaceLimitTheGameRunsOrTheStartUpSaysWhatFailed) {
    if (!qvtest::addressSpaceLimitsApply()) GTEST_SKIP() << "a sanitizer's runtime maps beyond any limit";
    // Two renderer threads, whatever the machine's processors.
    const unsigned long long mebibyte = 1ull << 20;
    for (unsigned long long limit : {250, 350, 450, 550, 700, 900, 1200, 1600, 2000}) {
        const Outcome outcome = launch({{"LP_NUM_THREADS=2"}, limit * mebibyte});
        expectRanOrSaidWhy(outcome, std::to_string(limit) + " MiB");
        // The Lua pool reserved half the limit and every thread's arena of
        // the C allocator 64 MiB: the game needed 2.5 GiB, and below it
        // Mesa died on the memory it lacked.
        if (limit >= 1200) {
            EXPECT_EQ(outcome.exitCode, 0) << limit << " MiB\n" << outcome.output;
        }
    }
}

}  // namespace
