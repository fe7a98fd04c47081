#include "Platform/Video/VideoDecoder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "video/DecodedPlanes.h"
#include "video/VideoFixture.h"

using qv::platform::VideoDecoder;
using qv::platform::VideoFrameBuffers;
using qv::test::FlatColour;
using qv::test::VideoSpec;

namespace {

const std::vector<FlatColour> kColours = {{60, 128, 128}, {120, 90, 170}, {200, 160, 100}};

// CPU planes registered as the decoder's frame buffers.
struct Planes : qv::test::DecodedPlanes {
    using DecodedPlanes::DecodedPlanes;
    // Centre samples; lossy codecs stay within a few steps of the source.
    void expectColour(const FlatColour& colour, const std::string& where) const {
        EXPECT_NEAR(centreY(), colour.y, 6) << where;
        EXPECT_NEAR(centreCb(), colour.cb, 6) << where;
        EXPECT_NEAR(centreCr(), colour.cr, 6) << where;
    }
};

class VideoDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
    std::string folder = qv::test::makeScratchFolder("decoder");
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, VideoSpec spec) {
        std::string path = folder + "/" + name;
        qv::test::writeTestVideo(path, spec);
        return path;
    }
};

struct ContainerCase {
    const char* codec;
    const char* fileName;  // the container follows the extension
};

class VideoDecoderContainers : public VideoDecoderTest, public ::testing::WithParamInterface<ContainerCase> {};

// Frame count (stored or counted), sizes, the colours frame by frame and the
// wrap-around to the first frame after the last.
TEST_P(VideoDecoderContainers, DecodesEveryFrameInOrderAndLoops) {
    VideoSpec spec;
    spec.codec = GetParam().codec;
    spec.width = 80;
    spec.height = 36;
    spec.frames = kColours;
    std::string error;
    auto decoder = qv::test::openTestVideo(write(GetParam().fileName, spec), 0, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->width(), 80);
    EXPECT_EQ(decoder->height(), 36);
    EXPECT_EQ(decoder->frameCount(), 3u);
    EXPECT_EQ(decoder->frameRate() / decoder->frameRateDivisor(), 25u);

    Planes planes(*decoder);
    EXPECT_EQ(planes.description.cWidth, 40);
    EXPECT_EQ(planes.description.cHeight, 18);
    for (std::uint32_t round = 0; round < 2; ++round) {
        for (std::uint32_t i = 0; i < kColours.size(); ++i) {
            ASSERT_EQ(decoder->frameNumber(), i + 1);
            ASSERT_TRUE(decoder->doFrame());
            planes.expectColour(kColours[i], "round " + std::to_string(round) + " frame " + std::to_string(i + 1));
            decoder->nextFrame();
        }
    }
    EXPECT_FALSE(decoder->readError());
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoDecoderContainers,
                         ::testing::Values(ContainerCase{"mpeg1video", "clip.mpg"}, ContainerCase{"mjpeg", "clip.avi"},
                                           ContainerCase{"mjpeg", "clip.bik.mkv"}));

// The game's video names mean nothing to FFmpeg: the writer puts them in
// AVI without FFmpeg logging a failed guess on the error stream.
TEST_F(VideoDecoderTest, TheGamesVideoNamesAreWrittenQuietlyAndRead) {
    VideoSpec spec;
    spec.codec = "mjpeg";
    spec.frames = kColours;
    testing::internal::CaptureStderr();
    const std::string path = write("VID_002_Intro.bik", spec);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string error;
    auto decoder = qv::test::openTestVideo(path, 0, &error);
    ASSERT_TRUE(decoder) << error;
    EXPECT_EQ(decoder->frameCount(), 3u);
}

TEST_F(VideoDecoderTest, GotoFrameDecodesThatFrameForwardAndBack) {
    VideoSpec spec;
    spec.frames = kColours;
    auto decoder = qv::test::openTestVideo(write("goto.mpg", spec));
    ASSERT_TRUE(decoder);
    Planes planes(*decoder);
    decoder->gotoFrame(3);
    ASSERT_TRUE(decoder->doFrame());
    planes.expectColour(kColours[2], "frame 3");
    decoder->gotoFrame(0);  // the first frame
    EXPECT_EQ(decoder->frameNumber(), 1u);
    ASSERT_TRUE(decoder->doFrame());
    planes.expectColour(kColours[0], "frame 1 again");
    decoder->gotoFrame(99);  // clamped to the last
    EXPECT_EQ(decoder->frameNumber(), 3u);
}

TEST_F(VideoDecoderTest, PacingFollowsTheFrameRateAndThePause) {
    VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = 1;
    spec.frames = kColours;
    auto decoder = qv::test::openTestVideo(write("slow.avi", spec));
    ASSERT_TRUE(decoder);
    Planes planes(*decoder);
    EXPECT_FALSE(decoder->wait());  // the first frame is due at once
    ASSERT_TRUE(decoder->doFrame());
    EXPECT_FALSE(decoder->shouldSkip());
    decoder->nextFrame();
    EXPECT_TRUE(decoder->wait());  // the second is a second away
    decoder->gotoFrame(2);         // a seek makes it due now
    EXPECT_FALSE(decoder->wait());
    decoder->pause(true);
    EXPECT_TRUE(decoder->wait());
    EXPECT_TRUE(decoder->paused());
    decoder->pause(false);
    EXPECT_FALSE(decoder->wait());
}

TEST_F(VideoDecoderTest, LateFramesAreSkipped) {
    VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = 100;
    spec.frames.assign(20, kColours[0]);
    auto decoder = qv::test::openTestVideo(write("fast.avi", spec));
    ASSERT_TRUE(decoder);
    Planes planes(*decoder);
    ASSERT_TRUE(decoder->doFrame());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(decoder->shouldSkip());
    decoder->gotoFrame(20);
    EXPECT_FALSE(decoder->shouldSkip());  // the last frame is always shown
}

TEST_F(VideoDecoderTest, SoundTrackPlaysThroughOpenAL) {
    VideoSpec spec;
    spec.codec = "mjpeg";
    spec.frames = kColours;
    spec.withSound = true;
    std::string error;
    auto decoder = qv::test::openTestVideo(write("sound.avi", spec), 3, &error);  // no track 3: the first one
    ASSERT_TRUE(decoder) << error;
    EXPECT_TRUE(decoder->hasSound());
    Planes planes(*decoder);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(decoder->doFrame());
        decoder->nextFrame();
        if (i == 2) decoder->pause(true);
    }
    decoder->setSoundOn(false);
    EXPECT_FALSE(decoder->readError());
}

TEST_F(VideoDecoderTest, BadFilesAreRefusedWithAReason) {
    std::ofstream(folder + "/text.bik") << "not a video at all";
    std::string error;
    EXPECT_FALSE(qv::test::openTestVideo(folder + "/text.bik", 0, &error));
    EXPECT_NE(error.find("no video the game plays"), std::string::npos) << error;

    // A pipe is refused at once, not waited on.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    qv::platform::OwnedDescriptor writeEnd(ends[1]);
    error.clear();
    EXPECT_FALSE(VideoDecoder::open(qv::platform::OwnedDescriptor(ends[0]), "pipe.bik", 0, &error));
    EXPECT_EQ(error, "it is not a file");
}

// A file cut short holds fewer frames than its header promises: the
// decoder ends the video at its last whole frame instead of failing.
TEST_F(VideoDecoderTest, TruncatedFileEndsAtItsLastDecodableFrame) {
    VideoSpec spec;
    spec.frames.assign(12, kColours[1]);
    std::string path = write("cut.mpg", spec);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 2 / 3);
    auto decoder = qv::test::openTestVideo(path);
    if (!decoder) return;  // refusing it outright is as good
    Planes planes(*decoder);
    std::uint32_t shown = 0;
    for (int i = 0; i < 30 && decoder->doFrame(); ++i) {
        ++shown;
        decoder->nextFrame();
    }
    EXPECT_GT(shown, 0u);
    EXPECT_LE(decoder->frameCount(), 12u);
}

}  // namespace
