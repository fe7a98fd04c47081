#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <OGRE/OgreException.h>

#include "GameTestSupport.h"
#include "Quivrance/Game/IntroInterface.h"
#include "Quivrance/Core/RenderLock.h"
#include "tests/support/ThreadCpuTime.h"

namespace qv::game::test {
namespace {

TEST(FrameSeconds, ClampsLongFramesAndSurvivesTheWrap) {
    struct Case {
        uint32_t last, now;
        float seconds;
    } cases[] = {
        {1000, 1016, 0.016f},
        {1000, 1200, 0.2f},
        {1000, 1250, 1.0f / 30.0f},         // 250 ms counts as 1/30 s
        {0xFFFFFFF0u, 5, 0.021f},           // wrapped past 2^32 ms
        {0xFFFFFFF0u, 0xFFFFFFF0u, 0.0f},   // a paused clock
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GameManager::frameSeconds(c.last, c.now), c.seconds) << c.last << " -> " << c.now;
    uint32_t bits;
    const float clamped = GameManager::frameSeconds(0, 250);
    std::memcpy(&bits, &clamped, 4);
    EXPECT_EQ(bits, 0x3D088889u);
}

class MainLoop : public GameLoopFixture {
protected:
    std::string startScript() override {
        return R"(
            frames, ticks = {}, {}
            function main()
                GameManager.registerThread(GameManager.newThread(function()
                    local dt = GameManager.wait()
                    while true do frames[#frames + 1] = dt; dt = GameManager.wait() end
                end), "AtEachFrame")
                local tick = coroutine.create(function(t)
                    while true do ticks[#ticks + 1] = t; t = coroutine.yield() end
                end)
                coroutine.resume(tick)
                GameManager.registerThread(tick, "AtEachTick")
            end)";
    }
};

TEST_F(MainLoop, StartUpRunsItsStepsInOrderAndStartsMain) {
    // The fixture cleared the start-up calls; run it again on a fresh manager.
    game->release();
    delete game;
    calls.clear();
    game = core::Manager<GameManager>::getInstance();
    game->startUp();
    // The Wii client gets nbAllowedControllers remotes (0 by default).
    const std::vector<std::string> expected = {"initialiseWii 0", "installArchive FileSystemWithXMLFat index.xml",
                                               "setupDefaultCamera", "createMovieManager", "createSaveSlots",
                                               "startMainScriptFunction"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(game->isGameStarted());
    lua().popGlobals();
}

// Services whose movies raise OGRE's I/O exception in the loop, as an
// archive or a video that cannot be read does; the player may have asked
// for the exit just before (an index loading while the game exits).
class EjectingServices : public RecordingServices {
public:
    EjectingServices(std::vector<std::string>& calls, const char* source, bool exitAsked)
        : RecordingServices(calls), source(source), exitAsked(exitAsked) {}
    void updateMovies(float) override {
        if (exitAsked) core::requestExit();
        throw Ogre::IOException(0, "Disc Ejection", source, __FILE__, __LINE__);
    }

private:
    const char* source;
    bool exitAsked;
};

// "Disc Ejection" ended the loop as the end of the game and said nothing:
// the game closed without a word. It still ends it, said on the error
// stream with the exception's description and source; an exit the player
// asked for ends it the same way, and quietly.
TEST_F(MainLoop, AnIOExceptionEndsTheGameSayingWhatEndedIt) {
    const struct {
        const char* source;
        bool exitAsked;
        std::string said;
    } cases[] = {
        {"bink read error", false, "The game ends on OGRE's I/O exception \"Disc Ejection\" from bink read error\n"},
        {"cellFsClose", false, "The game ends on OGRE's I/O exception \"Disc Ejection\" from cellFsClose\n"},
        {"", false, "The game ends on OGRE's I/O exception \"Disc Ejection\"\n"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        game->release();
        delete game;
        setGameServices(std::make_unique<EjectingServices>(calls, c.source, c.exitAsked));
        game = core::Manager<GameManager>::getInstance();
        testing::internal::CaptureStderr();
        game->run();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.source;
        core::clearExitRequest();
        lua().popGlobals();  // the layer the start-up pushed
    }
}

TEST_F(MainLoop, FrameThreadsGetTheClampedFrameTimeFromTheNextFrameOn) {
    frame(16);  // registered during start-up: moved into the list at the end of this frame
    EXPECT_EQ(number("#frames"), 0);
    frame(20);
    frame(250);
    ASSERT_EQ(number("#frames"), 2);
    EXPECT_NEAR(number("frames[1]"), 0.020, 1e-6);
    EXPECT_NEAR(number("frames[2]"), 1.0 / 30.0, 1e-6);
    // Every consumer of a frame gets the same order of calls.
    calls.clear();
    frame(10);
    const std::vector<std::string> expected = {"updateMovies", "updateInteractions", "updateVideos", "updateSound",
                                               "unlinkUnreferencedPackages"};
    EXPECT_EQ(calls, expected);
}

TEST_F(MainLoop, FrameTimeStaysRightAcrossTheMillisecondWrap) {
    frame(16);
    // Bring the game clock to 5 ms before 2^32 ms (that long frame counts 1/30 s).
    frame(static_cast<double>((uint64_t(1) << 32) - 5 - ogre::gameTimer().getMilliseconds()));
    EXPECT_EQ(ogre::gameTimer().getMilliseconds(), 0xFFFFFFFBu);
    frame(16);
    EXPECT_EQ(ogre::gameTimer().getMilliseconds(), 11u);
    ASSERT_EQ(number("#frames"), 2);
    EXPECT_NEAR(number("frames[1]"), 1.0 / 30, 1e-6);
    EXPECT_NEAR(number("frames[2]"), 0.016, 1e-6);
}

TEST_F(MainLoop, TicksAccumulateAtTheTickFrequency) {
    frame(1000.0 / 60);  // threads join at the end of this frame
    run("for k in pairs(ticks) do ticks[k] = nil end");
    for (int i = 0; i < 6; ++i)
        frame(1000.0 / 60);
    // Ticks at 30 Hz with 60 Hz frames: every second frame, about 1/30 s each.
    ASSERT_EQ(number("#ticks"), 3);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(number("ticks[" + std::to_string(i) + "]"), 1.0 / 30, 1e-3);
}

TEST_F(MainLoop, GarbageCollectorPacingFollowsTheFrameBudget) {
    struct Case {
        double ms;
        bool fullCollection;
    } cases[] = {
        {10, true},    // shorter than 1/85 s
        {13, false},   // 1/80 s or longer: one step
        {12, false},   // in between: steps within the time left
        {100, false},
    };
    for (const Case& c : cases) {
        calls.clear();
        run("garbage = {} for i = 1, 2000 do garbage[i] = {} end garbage = nil");
        const double before = number("collectgarbage('count')");
        frame(c.ms);
        EXPECT_EQ(count("unlinkUnreferencedPackages"), c.fullCollection ? 1 : 0) << c.ms;
        if (c.fullCollection) {
            EXPECT_LT(number("collectgarbage('count')"), before) << c.ms;
        }
    }
}

TEST_F(MainLoop, LoadingScreenStopsRenderingButNotThreads) {
    frame(16);
    run("LoadingManager.start('x')");
    EXPECT_EQ(text("LoadingManager.isPlaying()"), "true");
    calls.clear();
    frame(16);
    EXPECT_EQ(count("updateMovies"), 1);
    EXPECT_EQ(count("updateVideos"), 0);
    EXPECT_EQ(count("updateSound"), 0);
    EXPECT_EQ(number("#frames"), 1);
    run("LoadingManager.stop()");
    calls.clear();
    frame(16);
    EXPECT_EQ(count("updateSound"), 1);
    core::Manager<LoadingManager>::getInstance()->release();
    EXPECT_EQ(text("LoadingManager.isPlaying()"), "false");
}

TEST_F(MainLoop, ExitFromAScriptEndsTheLoopAtTheNextFrame) {
    run("GameManager.registerThread(GameManager.newThread(function() GameManager.wait() GameManager.exit() end), 'AtEachFrame')");
    EXPECT_TRUE(frame(16));
    EXPECT_TRUE(frame(16));  // the thread calls exit in this frame
    calls.clear();
    EXPECT_FALSE(frame(16));
    EXPECT_TRUE(calls.empty());
    core::clearExitRequest();
}

// An intro whose thread takes a while to wind down after stop.
class SlowIntro : public IntroInterface {
public:
    ~SlowIntro() override {
        if (winding.joinable()) winding.join();
    }
    void start() override {}
    void stop() override {
        winding = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
            changed.notify_all();
        });
    }
    bool isFinished() override {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }
    void waitUntilFinished() override {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return finished; });
    }

private:
    std::thread winding;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
};

using qvtest::threadCpuSeconds;

// exit waits for the intro to end before it sets the flag, and waits
// without spinning: the waiting thread uses next to no processor time.
TEST_F(MainLoop, ExitWaitsForTheIntroWithoutSpinning) {
    auto* intro = new SlowIntro();
    game->setIntro(intro);
    const double cpuBefore = threadCpuSeconds();
    game->exit();
    const double cpuSpent = threadCpuSeconds() - cpuBefore;
    EXPECT_TRUE(intro->isFinished());
    EXPECT_TRUE(core::exitRequested());
    EXPECT_LT(cpuSpent, 0.05) << "a 300 ms wait for the intro";
    game->setIntro(nullptr);
    core::clearExitRequest();
}

TEST(ExitFlag, IsWrittenOnlyUnderTheRenderLock) {
    std::promise<void> locked;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> guard(core::renderLock());
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    auto setter = std::async(std::launch::async, [] { core::requestExit(); });
    EXPECT_EQ(setter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    setter.wait();
    holder.join();
    EXPECT_TRUE(core::exitRequested());
    core::clearExitRequest();
    EXPECT_FALSE(core::exitRequested());
}

}  // namespace
}  // namespace qv::game::test
