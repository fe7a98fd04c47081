#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "IntroPlayer.h"
#include "LoadingScreen.h"
#include "Platform/Video/VideoFiles.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Game/InputDevices.h"
#include "tests/support/LoopbackSound.h"
#include "tools/MediaWriters/VideoWriter.h"
#include "video/AviHeaders.h"
#include "video/VideoFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

qv::test::VideoSpec clip(int frames, int framesPerSecond) {
    qv::test::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = framesPerSecond;
    for (int i = 0; i < frames; ++i) spec.frames.push_back({std::uint8_t(50 + 30 * i), 128, 128});
    return spec;
}

// Keeps an AVI file's headers and chunk framing and overwrites the data of
// every video frame, so that the file opens and no frame decodes.
void damageFrames(const std::string& path) { ASSERT_GT(qv::test::damageAviFrames(path), 0) << path; }

class VideoScreensTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 1); }
    void SetUp() override { configure(800, 600); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void configure(int width, int height) {
        lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
        const std::string chunk = "config = { videoPath = '" + folder + "', imagePath = '" + folder +
                                  "', window_width = " + std::to_string(width) +
                                  ", window_height = " + std::to_string(height) + " }";
        ASSERT_FALSE(qv::core::runChunk("config", chunk, L)) << qv::core::luaToString(L, -1);
        lua_settop(L, 0);
    }
    void addVideo(const std::string& path, const qv::test::VideoSpec& spec) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        qv::test::writeTestVideo(path, spec);
    }
    template <class Done>
    static bool waitFor(Done done, int milliseconds = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    }

    std::string folder = qv::test::makeScratchFolder("screens");
};

TEST(IntroFiles, LayoutFollowsTheWindowRatio) {
    struct Case {
        unsigned width, height;
        const char* layout;
    } cases[] = {{1280, 1024, "4_3"}, {800, 600, "4_3"}, {1920, 1080, "16_9"}, {1500, 1000, "16_9"}};
    for (const Case& c : cases) {
        auto files = qv::Intro_Win32::videoFiles("D", c.width, c.height);
        ASSERT_EQ(files.size(), 4u);
        const std::string layout = c.layout;
        EXPECT_EQ(files[0], "D/Fullscreen/" + layout + "/VID_003_Pelagon_" + layout + ".bik") << c.width;
        EXPECT_EQ(files[3], "D/Fullscreen/" + layout + "/VID_005_Legals_" + layout + ".bik") << c.width;
    }
    EXPECT_EQ(qv::Intro_Win32::videoFiles("D", 1, 1)[1], "D/Fullscreen/4_3/VID_002_Tamsel_4_3.bik");
    EXPECT_EQ(qv::Intro_Win32::videoFiles("D", 1, 1)[2], "D/Fullscreen/4_3/VID_004_Halvorn_4_3.bik");
}

// Without a window the intro thread still plays every video through at its
// frame rate and then reports the end. A missing video is left out. Each
// video's frames are due from the moment it becomes current, so none of them
// is late and dropped, whatever time the videos before it took (and however
// long ago they were all opened). A video's last frame stays up for its
// duration too, so the intro lasts as long as all its frames together.
TEST_F(VideoScreensTest, IntroPlaysEveryFrameOfItsVideosInTurnAndFinishes) {
    auto files = qv::Intro_Win32::videoFiles(folder, 800, 600);
    addVideo(files[0], clip(6, 20));
    addVideo(files[2], clip(4, 20));
    addVideo(files[3], clip(6, 20));
    qv::Intro_Win32 intro;
    EXPECT_FALSE(intro.isFinished());
    const auto started = Clock::now();
    intro.start();
    EXPECT_TRUE(waitFor([&] { return intro.isFinished(); }));
    EXPECT_FALSE(qv::game::InputDevices::isInputBlocked());
    EXPECT_EQ(intro.framesShown(), 6u + 4u + 6u);
    // 16 frames of 50 ms; a last frame taken down at once would save 150 ms.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_GE(took.count(), 16 * 50 - 40);
}

TEST_F(VideoScreensTest, IntroStopEndsItEarly) {
    addVideo(qv::Intro_Win32::videoFiles(folder, 800, 600)[0], clip(10, 1));
    qv::Intro_Win32 intro;
    intro.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(qv::game::InputDevices::isInputBlocked());  // keyboard and mouse, while it plays
    const auto before = Clock::now();
    intro.stop();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_TRUE(intro.isFinished());
    EXPECT_FALSE(qv::game::InputDevices::isInputBlocked());
    EXPECT_EQ(intro.framesShown(), 1u);
}

// The game manager's exit stops the intro and waits for its end, also when
// `playIntro` was false and the intro never started.
TEST_F(VideoScreensTest, AnIntroNeverStartedIsFinishedOnceStopped) {
    qv::Intro_Win32 intro;
    intro.stop();
    EXPECT_TRUE(intro.isFinished());
}

// A video whose frames do not decode (headers kept, frame data damaged)
// froze the start-up: the intro thread took its frame lock a second time.
// It is left out with a data error, as a video that cannot be opened is;
// the loading screen shows its picture alone.
TEST_F(VideoScreensTest, VideosWhoseFramesDoNotDecodeAreLeftOutWithADataError) {
    auto files = qv::Intro_Win32::videoFiles(folder, 800, 600);
    addVideo(files[0], clip(3, 50));
    damageFrames(files[0]);
    addVideo(files[1], clip(4, 50));
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    {
        qv::Intro_Win32 intro;
        intro.start();
        EXPECT_TRUE(waitFor([&] { return intro.isFinished(); }, 5000));
        EXPECT_EQ(intro.framesShown(), 4u);
    }
    configure(1280, 720);
    const std::string loading = qv::LoadingManagerImpl_Win32::videoFile(folder, true);
    addVideo(loading, clip(2, 50));
    damageFrames(loading);
    {
        qv::LoadingManagerImpl_Win32 screen;
        screen.start("");
        EXPECT_TRUE(waitFor([&] { return !screen.hasVideo(); }));
        EXPECT_TRUE(screen.isPlaying());
        screen.stop();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Data error in " + files[0] + ": its first frame does not decode ("), std::string::npos)
        << said;
    EXPECT_NE(said.find("; the intro goes on without it\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Data error in " + loading + ": its first frame does not decode ("), std::string::npos)
        << said;
    EXPECT_NE(said.find("; the loading screen shows its picture alone\n"), std::string::npos) << said;
}

// Intro videos whose frames end before their container's count (the first
// as a copy of a recording with dropped frames is written, the second the
// demo's first intro video cut at 14000 bytes) aborted the launcher at its
// start in libswscale. Each ends at its last frame, said naming it, and the
// intro goes on; so does the loading video, which loops from its last frame.
TEST_F(VideoScreensTest, IntroAndLoadingScreenCarryOnPastVideosWhoseFramesEndEarly) {
    auto files = qv::Intro_Win32::videoFiles(folder, 800, 600);
    addVideo(files[0], clip(5, 50));
    qv::test::setAviFrameCount(files[0], 12);
    const std::string demoVideos = std::string(QV_DEMO_DIR) + "/generated/Videos";
    std::filesystem::copy_file(demoVideos + "/" + qv::Intro_Win32::videoNames(800, 600)[0], files[1]);
    std::filesystem::resize_file(files[1], 14000);
    addVideo(files[2], clip(3, 50));
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    {
        qv::Intro_Win32 intro;
        intro.start();
        EXPECT_TRUE(waitFor([&] { return intro.isFinished(); }, 5000));
        EXPECT_GE(intro.framesShown(), 5u + 1u + 3u);
    }
    configure(1280, 720);
    const std::string loading = qv::LoadingManagerImpl_Win32::videoFile(folder, true);
    addVideo(loading, clip(3, 50));
    qv::test::setAviFrameCount(loading, 9);
    {
        qv::LoadingManagerImpl_Win32 screen;
        screen.start("");
        EXPECT_TRUE(waitFor([&] { return screen.framesDecoded() >= 7; }));  // looped twice
        EXPECT_TRUE(screen.hasVideo());
        screen.stop();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Data error in " + files[0] + ": its header counts 12 frames, but its frames end at frame 5"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Data error in " + files[1] + ": its header counts "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Data error in " + loading + ": its header counts 9 frames, but its frames end at frame 3"),
              std::string::npos)
        << said;
}

// The intro's and the loading screen's videos were opened by their path,
// so that a link among them led anywhere and a pipe blocked the start-up.
// Each is opened below the videos folder where its name leads at the open:
// a link leading out of it, or a pipe, is left out with a data error saying
// why, and nothing outside is opened; a link within it is followed.
TEST_F(VideoScreensTest, VideosAreReadFromBelowTheVideosFolderOnly) {
    namespace fs = std::filesystem;
    const std::string outside = folder + "-outside";
    fs::create_directories(outside);
    addVideo(outside + "/logo.bik", clip(5, 50));
    const auto files = qv::Intro_Win32::videoFiles(folder, 800, 600);
    fs::create_directories(folder + "/Fullscreen/4_3");
    fs::create_symlink(outside + "/logo.bik", files[0]);
    ASSERT_EQ(::mkfifo(files[1].c_str(), 0600), 0);
    addVideo(files[2], clip(2, 50));
    addVideo(folder + "/kept/legals.bik", clip(3, 50));
    fs::create_symlink("../../kept/legals.bik", files[3]);
    const std::string loading = qv::LoadingManagerImpl_Win32::videoFile(folder, false);
    fs::create_symlink(outside + "/logo.bik", loading);
    qv::test::OpenedFilesWatch watch(outside);
    // A reader waiting on the pipe is let go (and told), not left to hang.
    std::atomic<bool> done{false}, pipeWaitedOn{false};
    std::thread writer([&] {
        while (!done) {
            const int end = ::open(files[1].c_str(), O_WRONLY | O_NONBLOCK);
            if (end >= 0) {
                pipeWaitedOn = true;
                ::close(end);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    {
        qv::Intro_Win32 intro;
        intro.start();
        EXPECT_TRUE(waitFor([&] { return intro.isFinished(); }));
        EXPECT_EQ(intro.framesShown(), 2u + 3u);
    }
    {
        qv::LoadingManagerImpl_Win32 screen;
        screen.start("");
        EXPECT_FALSE(screen.hasVideo());
        screen.stop();
    }
    done = true;
    writer.join();
    EXPECT_FALSE(pipeWaitedOn);
    const std::string said = testing::internal::GetCapturedStderr();
    for (const std::string& refused : {files[0], loading})
        EXPECT_NE(said.find("Data error in " + refused + ": a symbolic link on its way leads out of " + folder),
                  std::string::npos)
            << said;
    EXPECT_NE(said.find("Data error in " + files[1] +
                        ": it is not a file (a folder, a pipe or a device); the intro goes on without it\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(watch.opened().empty()) << watch.opened().front();
    fs::remove_all(outside);
}

// The demo's own intro and loading videos, in both layouts, are opened
// below its videos folder and are in a container the game plays.
TEST(DemoVideos, OpenBelowTheDemosVideosFolder) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::string videos = std::string(QV_DEMO_DIR) + "/generated/Videos";
    for (const auto& [width, height] : {std::pair{800u, 600u}, std::pair{1280u, 720u}}) {
        std::vector<std::string> names = qv::Intro_Win32::videoNames(width, height);
        names.push_back(qv::LoadingManagerImpl_Win32::videoName(width == 1280));
        for (const std::string& name : names) {
            std::string error;
            auto video = qv::platform::openVideoBelow(videos, name, 0, error);
            ASSERT_TRUE(video) << name << ": " << error;
            EXPECT_GT(video->frameCount(), 1u) << name;
        }
    }
}

TEST(LoadingLayout, ChoosesTheNearestRatioAndPlacesTheVideo) {
    EXPECT_FALSE(qv::LoadingLayout::forSize(800, 600, 0, 0).wide);
    EXPECT_TRUE(qv::LoadingLayout::forSize(1280, 720, 0, 0).wide);
    EXPECT_FALSE(qv::LoadingLayout::forSize(1280, 1024, 0, 0).wide);

    const qv::LoadingLayout layout = qv::LoadingLayout::forSize(1280, 720, 320, 180);
    EXPECT_NEAR(1280 * layout.videoX, 859.9, 0.05);
    EXPECT_NEAR(720 * layout.videoY, 470.0, 0.1);  // 469.94
    EXPECT_NEAR(320 * layout.videoXScale, 320.1, 0.05);
    EXPECT_NEAR(180 * layout.videoYScale, 192.0, 0.05);
    EXPECT_FLOAT_EQ(layout.imageHeight, 0.7111f);
    EXPECT_FLOAT_EQ(qv::LoadingLayout::forSize(800, 600, 0, 0).imageY, 0.2541f);
}

TEST_F(VideoScreensTest, LoadingScreenIsASingleton) {
    qv::LoadingManagerImpl_Win32 first;
    try {
        qv::LoadingManagerImpl_Win32 second;
        FAIL() << "a second loading screen was made";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("LoadingManager already initialized"), std::string::npos);
    }
}

// The loading video loops for as long as the screen plays; a second start
// is ignored, and stop when idle does nothing.
TEST_F(VideoScreensTest, LoadingVideoLoopsUntilStopped) {
    configure(1280, 720);
    addVideo(qv::LoadingManagerImpl_Win32::videoFile(folder, true), clip(2, 50));
    qv::LoadingManagerImpl_Win32 screen;
    screen.stop();
    EXPECT_FALSE(screen.isPlaying());
    screen.start("");
    EXPECT_TRUE(screen.isPlaying());
    EXPECT_TRUE(qv::game::InputDevices::isInputBlocked());  // from start to stop
    EXPECT_TRUE(screen.hasVideo());
    EXPECT_TRUE(screen.layout().wide);
    EXPECT_TRUE(waitFor([&] { return screen.framesDecoded() >= 2; }));
    screen.start("");  // ignored: the count goes on
    EXPECT_TRUE(waitFor([&] { return screen.framesDecoded() >= 5; }));  // past the end: it looped
    screen.stop();
    EXPECT_FALSE(screen.isPlaying());
    EXPECT_FALSE(qv::game::InputDevices::isInputBlocked());
    const unsigned decoded = screen.framesDecoded();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(screen.framesDecoded(), decoded);
}

// A loading video whose container counts 9 frames and holds 3 (at 4 a
// second): finding the end at frame 4, the decoder gives frame 3 again. The
// screen took it for a new frame, held frame 3 a frame time more and showed
// frame 1 at once after it; the loop goes on from frame 1 instead, which
// stays up for its frame time like any other.
TEST_F(VideoScreensTest, LoadingScreenLoopsOverCountedVideosWithoutHoldingTheirLastFrame) {
    configure(1280, 720);
    const std::string loading = qv::LoadingManagerImpl_Win32::videoFile(folder, true);
    addVideo(loading, clip(3, 4));
    qv::test::setAviFrameCount(loading, 9);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::LoadingManagerImpl_Win32 screen;
    screen.start("");
    ASSERT_TRUE(waitFor([&] { return screen.framesDecoded() >= 4; }));  // the loop's first frame
    const auto fourth = Clock::now();
    ASSERT_TRUE(waitFor([&] { return screen.framesDecoded() >= 5; }));
    const auto fifthAfter = Clock::now() - fourth;
    screen.stop();
    testing::internal::GetCapturedStderr();
    EXPECT_GE(fifthAfter, std::chrono::milliseconds(150));
}

// A loading video of four frames at 5 a second whose sound is silent but
// under its last frame. The screen moved on to the first frame as soon as
// it had decoded the last, so the last frame was up for the screen's poll
// (33 ms), not its 200 ms, and the loop restarted the sound there: that
// frame's sound was never heard. Heard through a device that plays in real
// time (the loopback device, rendered every 5 ms), both rounds' last
// frames sound for their length.
TEST_F(VideoScreensTest, LoadingVideoLoopsAfterItsLastFrameAndItsSound) {
    qvtest::LoopbackSound capture(48000);
    if (!capture.available()) GTEST_SKIP() << "this OpenAL has no loopback device";
    configure(1280, 720);
    const std::string loading = qv::LoadingManagerImpl_Win32::videoFile(folder, true);
    std::filesystem::create_directories(std::filesystem::path(loading).parent_path());
    qv::tools::writeVideo(loading, qv::test::soundClip(5, 4, [](double t) {
                              return t >= 0.6 ? 0.3 * std::sin(2 * M_PI * 440 * t) : 0.0;
                          }));

    std::mutex rendering;
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    std::thread device([&] {
        while (!done) {
            {
                std::lock_guard<std::mutex> lock(rendering);
                capture.renderUntil(std::chrono::duration<double>(Clock::now() - start).count());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<double> decodedAt;
    {
        qv::LoadingManagerImpl_Win32 screen;
        screen.start("");
        // Two rounds and a half.
        for (unsigned seen = 0; Clock::now() - start < std::chrono::milliseconds(2000);) {
            if (screen.framesDecoded() > seen) {
                seen = screen.framesDecoded();
                decodedAt.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        screen.stop();
    }
    done = true;
    device.join();

    // The fourth frame (the last) stays up its 200 ms before the first
    // comes back.
    ASSERT_GE(decodedAt.size(), 6u);
    EXPECT_GT(decodedAt[4] - decodedAt[3], 0.15);
    // The tone sounds for the last frame of each whole round: 0.4 s.
    const std::vector<float>& heard = capture.captured();
    const std::size_t block = 480;
    int loud = 0;
    for (std::size_t at = 0; at + block <= heard.size(); at += block) {
        double power = 0;
        for (std::size_t i = at; i < at + block; ++i) power += double(heard[i]) * heard[i];
        if (std::sqrt(power / block) > 0.03) ++loud;
    }
    EXPECT_NEAR(loud / 100.0, 0.4, 0.08) << "seconds of the last frames' sound heard";
}

TEST_F(VideoScreensTest, LoadingScreenWithoutItsVideoStillStartsAndStops) {
    qv::LoadingManagerImpl_Win32 screen;
    screen.start("");
    EXPECT_TRUE(screen.isPlaying());
    EXPECT_FALSE(screen.hasVideo());
    EXPECT_FALSE(screen.layout().wide);
    screen.stop();
    EXPECT_FALSE(screen.isPlaying());
}

}  // namespace
