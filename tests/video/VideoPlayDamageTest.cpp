// Videos of the game's data that are damaged, played as the game plays
// them: refused at their get when they cannot be shown, ended where their
// frames end, and never ending the game without a word.

#include <gtest/gtest.h>

#include <OGRE/OgreException.h>

#include <chrono>
#include <thread>

#include "Platform/Video/VideoBounds.h"
#include "Platform/Video/VideoDecoder.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/Video/Video.h"
#include "Quivrance/Resource/Video/VideoManager.h"
#include "video/AviHeaders.h"
#include "video/VideoTestEnvironment.h"

namespace {

using qv::core::Handle;
using qv::resource::Video;
using qv::resource::VideoManager;
using qvtest::luaValue;
using qvtest::runLua;

qv::test::VideoSpec clip(const char* codec, int frames, int framesPerSecond = 100) {
    qv::test::VideoSpec spec;
    spec.codec = codec;
    spec.framesPerSecond = framesPerSecond;
    for (int i = 0; i < frames; ++i) spec.frames.push_back({std::uint8_t(40 + 10 * i), 128, 128});
    return spec;
}

class VideoPlayDamageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qvtest::ensureVideoEngine(); }
    void SetUp() override {
        runLua("held = nil; stops = 0; collectgarbage()");
        manager()->unlinkAll();
        qv::core::forgetReportedLines();
    }
    static VideoManager* manager() { return VideoManager::getInstance(); }
    static std::string where(const std::string& name) { return qvtest::videoFolder() + "/" + name; }

    template <class Done>
    static bool pump(Done done) {
        return qvtest::pumpVideos(done);
    }
};

// Raw frames of 64 x 48 under a header of 128 x 96 were taken, and the
// first frame ended the game saying nothing. Refused at the get, the file
// named with why, as other videos that cannot be played are; and so is a
// header past the bounds, before any frame is decoded.
TEST_F(VideoPlayDamageTest, VideosThatCannotBeShownAreRefusedAtTheirGetNamingTheFile) {
    struct Refused {
        const char* identifier;
        const char* file;
        void (*damage)(const std::string& path);
        const char* why;
    };
    const Refused cases[] = {
        {"VID_raw", "VID_raw.bik", [](const std::string& path) { qv::test::setAviPictureSize(path, 128, 96); },
         "its first frame does not decode ("},
        {"VID_huge", "VID_huge.bik", [](const std::string& path) { qv::test::setAviPictureSize(path, 16000, 16000); },
         "its header claims pictures of 16000 x 16000, more than 8192 on a side"},
        {"VID_rate", "VID_rate.bik", [](const std::string& path) { qv::test::setAviFrameRate(path, 1000000000, 1); },
         "its header claims 1000000000/1 frames a second, outside the 1/60 to 1000 a video may have"},
    };
    for (const Refused& refused : cases) {
        qvtest::addVideo(refused.file, clip("rawvideo", 3));
        refused.damage(where(refused.file));
        qvtest::addVideoDescription(refused.identifier, refused.file);
        const std::string said =
            luaValue(std::string("return select(2, pcall(VideoManager.get, '") + refused.identifier + "'))");
        EXPECT_NE(said.find(std::string("the video ") + refused.file + " (" + where(refused.file) +
                            ") cannot be played: " + refused.why),
                  std::string::npos)
            << said;
    }
    EXPECT_TRUE(manager()->linkedIdentifiers().empty());
}

// A container counting 20 frames over 6: the frame past the sixth aborted
// the game in libswscale. The video stops at its sixth frame (said once,
// naming the file) and calls back once; looping, it starts again.
TEST_F(VideoPlayDamageTest, AnOverCountedVideoEndsAtItsLastFrameAndLoops) {
    qvtest::addVideo("VID_over.bik", clip("mjpeg", 6));
    qv::test::setAviFrameCount(where("VID_over.bik"), 20);
    qvtest::addVideoDescription("VID_O1", "VID_over.bik");
    qvtest::addVideoDescription("VID_O2", "VID_over.bik");
    testing::internal::CaptureStderr();
    ASSERT_EQ(runLua("held = VideoManager.get('VID_O1'); held:setLoop(false);"
                     "held:setStopCallback(function() stops = stops + 1 end); held:play()"),
              "");
    Handle<Video> once = manager()->get("VID_O1");
    EXPECT_TRUE(pump([&] { return !once->isPlaying(); }));
    EXPECT_EQ(luaValue("return stops"), "1");
    Handle<Video> looping = manager()->get("VID_O2");
    looping->play();
    EXPECT_TRUE(pump([&] { return looping->decoder().frameNumber() == 6; }));
    EXPECT_TRUE(pump([&] { return looping->decoder().frameNumber() == 1; }));
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_EQ(looping->decoder().frameCount(), 6u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Data error in " + where("VID_over.bik") +
                        ": its header counts 20 frames, but its frames end at frame 6 (the file is cut or "
                        "damaged); the video ends there"),
              std::string::npos)
        << said;
}

// A frame that does not decode in play ended the game with no word: the
// read error is said, naming the file and the frame, before it ends it.
TEST_F(VideoPlayDamageTest, AFrameThatDoesNotDecodeInPlayIsSaidBeforeTheGameEnds) {
    qvtest::addVideo("VID_broken.bik", clip("mjpeg", 8));
    ASSERT_GT(qv::test::damageAviFrames(where("VID_broken.bik"), 4), 0);
    qvtest::addVideoDescription("VID_K", "VID_broken.bik");
    Handle<Video> video = manager()->get("VID_K");
    video->play();
    testing::internal::CaptureStderr();
    bool ended = false;
    try {
        pump([&] { return video->decoder().frameNumber() >= 8; });
    } catch (const Ogre::IOException& error) {
        ended = error.getDescription() == "Disc Ejection";
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ended);
    EXPECT_NE(said.find("Data error in " + where("VID_broken.bik") + ": frame 4 does not decode ("),
              std::string::npos)
        << said;
    manager()->unlinkAll();
}

// A video far behind its clock (a rate its file claims, a slow machine)
// decoded every late frame in one game frame, then restarted its clock from
// the frame shown and lost the time for good. It catches up in one game
// frame, decoding a bounded number (the decoder's tests count them), and
// shows the frame due.
TEST_F(VideoPlayDamageTest, ALateVideoCatchesUpInOneGameFrame) {
    qvtest::addVideo("VID_fast.bik", clip("mjpeg", 400, 1000));
    qvtest::addVideoDescription("VID_L", "VID_fast.bik");
    Handle<Video> video = manager()->get("VID_L");
    video->play();
    manager()->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // 200 frames late
    manager()->update();
    EXPECT_GE(video->decoder().shownSeconds(), 0.2);
    EXPECT_NEAR(video->decoder().shownSeconds(), video->decoder().clockSeconds(), 0.05);
}

}  // namespace
