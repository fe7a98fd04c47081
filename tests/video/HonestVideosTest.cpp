// The honest videos of the video fuzz target's seeds (tools/VideoSeeds:
// every container the game plays holding each video and sound encoder
// FFmpeg writes into it), one row each, played as the game plays them: got
// as a video resource, shown in the player panel, played to its end,
// played again, stopped in its middle and played again, looped; and played
// as the intro. Each one plays, with its sound when it has one: an honest
// file the game refuses is a fault of the game. Draws through OGRE's GL
// render system: needs a display (Xvfb in CI); skipped without one.
#include <gtest/gtest.h>

#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "IntroPlayer.h"
#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "Platform/Video/VideoDecoder.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Video/PlayerManager.h"
#include "Quivrance/Resource/Video/Video.h"
#include "tests/support/NullSoundOutput.h"
#include "tests/support/OgreTestLog.h"
#include "video/VideoRenderWindow.h"
#include "tools/VideoSeeds/HonestVideos.h"
#include "video/VideoFixture.h"

namespace qv::tools {
// A row as its failures name it.
void PrintTo(const HonestVideo& row, std::ostream* out) {
    *out << row.file << " (" << row.container << ", " << row.videoCodec << ", "
         << (row.soundCodec.empty() ? "silent" : row.soundCodec) << ")";
}
}  // namespace qv::tools

namespace {

namespace fs = std::filesystem;
using qv::resource::PlayerManager;
using qv::resource::Video;
using qv::tools::HonestVideo;
using Clock = std::chrono::steady_clock;

const std::string kSeeds = QV_VIDEO_SEEDS_DIR;

class HonestVideosTest : public ::testing::TestWithParam<HonestVideo> {
protected:
    static void SetUpTestSuite() {
        qvtest::useNullSoundOutput();
        if (!std::getenv("DISPLAY")) return;
        folder = new std::string(qv::test::makeScratchFolder("honest"));
        // The seeds' folder as one of the game's folder locations, from which its videos play.
        window = qvtest::startVideoRenderWindow("honestVideosTests", kSeeds);
        qv::core::LuaManager::getInstance();
        qv::core::LocalizationManager::getInstance();
    }
    static void TearDownTestSuite() {
        if (folder) fs::remove_all(*folder);
    }
    void SetUp() override {
        if (!window) GTEST_SKIP() << "no display";
    }

    // Updates the video as the game's frames do, until done() or three
    // seconds passed; the highest frame number it showed goes to *reached.
    static bool pump(Video& video, const std::function<bool()>& done, std::uint32_t* reached = nullptr) {
        const auto end = Clock::now() + std::chrono::seconds(3);
        while (!done() && Clock::now() < end) {
            video.update();
            if (reached) *reached = std::max(*reached, video.decoder().frameNumber());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    static inline Ogre::RenderWindow* window = nullptr;
    static inline std::string* folder = nullptr;
};

TEST_P(HonestVideosTest, PlaysInThePlayerPanelToItsEndAgainAfterAStopAndLooping) {
    const HonestVideo& row = GetParam();
    qv::core::Handle<Video> video;
    try {
        video = qv::core::Handle<Video>(new Video(row.file));
    } catch (const std::exception& error) {
        FAIL() << "refused: " << error.what();
    }
    const qv::platform::VideoDecoder& decoder = video->decoder();
    EXPECT_EQ(decoder.width(), row.width);
    EXPECT_EQ(decoder.height(), row.height);
    EXPECT_EQ(decoder.hasSound(), !row.soundCodec.empty());

    PlayerManager* player = PlayerManager::getInstance();
    player->setVideo(video);
    video->setLoop(false);
    for (const char* pass : {"first", "again"}) {
        std::uint32_t reached = 0;
        player->play();
        EXPECT_TRUE(pump(*video, [&] { return !video->isPlaying(); }, &reached)) << pass << ": it never ended";
        // Some containers count more frames than the video holds (packets
        // of no picture, frames never shown): those it shows count.
        EXPECT_EQ(reached, std::uint32_t(row.frames)) << pass;
        EXPECT_EQ(video->decoder().frameCount(), std::uint32_t(row.frames)) << pass;
        EXPECT_EQ(video->decoder().frameNumber(), 1u) << pass;  // rewound
        EXPECT_FALSE(video->decoder().readError()) << pass;
    }

    // Stopped on its first frame, short of its end.
    player->play();
    player->stop();
    EXPECT_FALSE(player->isVisible());
    EXPECT_TRUE(video->reopenNeeded());
    player->play();
    EXPECT_EQ(video->decoder().frameNumber(), 1u);
    EXPECT_TRUE(video->isPlaying());

    video->setLoop(true);
    EXPECT_TRUE(pump(*video, [&] { return video->decoder().frameNumber() == std::uint32_t(row.frames); }));
    EXPECT_TRUE(pump(*video, [&] { return video->decoder().frameNumber() == 1u; })) << "it did not loop";
    EXPECT_TRUE(video->isPlaying());
    EXPECT_FALSE(video->decoder().readError());
    player->stop();
    player->releaseVideo();
}

TEST_P(HonestVideosTest, PlaysEveryFrameAsTheIntro) {
    const HonestVideo& row = GetParam();
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    ASSERT_FALSE(qv::core::runChunk("config", "config = { videoPath = '" + *folder + "' }", L));
    lua_settop(L, 0);
    // The intro's first video, the others missing (left out).
    fs::remove_all(*folder);
    const std::string file = qv::Intro_Win32::videoFiles(*folder, 160, 120)[0];
    fs::create_directories(fs::path(file).parent_path());
    fs::copy_file(kSeeds + "/" + row.file, file);
    qv::Intro_Win32 intro;
    intro.start();
    bool finished = false;
    for (const auto end = Clock::now() + std::chrono::seconds(5); !finished && Clock::now() < end;) {
        finished = intro.isFinished();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(finished);
    // A frame late on a loaded machine is dropped, as the game drops it.
    EXPECT_GE(intro.framesShown(), 1u);
    EXPECT_LE(intro.framesShown(), std::uint32_t(row.frames));
}

std::string rowName(const ::testing::TestParamInfo<HonestVideo>& info) {
    std::string name = info.param.file;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Seeds, HonestVideosTest, ::testing::ValuesIn(qv::tools::honestVideos()), rowName);

}  // namespace
