// Videos whose frames end before the count their container gives (a file
// cut, a copy that counted dropped frames), whose first frame does not
// decode, or whose headers claim more than the bounds of a game's video.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "Platform/Video/VideoBounds.h"
#include "Platform/Video/VideoDecoder.h"
#include "tools/MediaWriters/VideoWriter.h"
#include "video/AviHeaders.h"
#include "video/DecodedPlanes.h"
#include "video/VideoFixture.h"

using qv::platform::VideoBounds;
using qv::platform::VideoDecoder;
using qv::test::DecodedPlanes;
using qv::test::VideoSpec;

namespace {

// Frame i of the clips is grey 40 + 5 (i mod 36): which frame is shown can be told.
std::uint8_t lumaOf(int frame) { return std::uint8_t(40 + 5 * (frame % 36)); }

VideoSpec clip(const char* codec, int frames, bool withSound = false) {
    VideoSpec spec;
    spec.codec = codec;
    spec.withSound = withSound;
    for (int i = 0; i < frames; ++i) spec.frames.push_back({lumaOf(i), 128, 128});
    return spec;
}

class VideoDamageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
    std::string folder = qv::test::makeScratchFolder("damage");
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string write(const std::string& name, const VideoSpec& spec) {
        std::string path = folder + "/" + name;
        qv::test::writeTestVideo(path, spec);
        return path;
    }
};

struct ShortVideo {
    const char* name;
    const char* codec;
    bool withSound;
    int frames;              // written
    std::uint32_t counted;   // the header's count rewritten to this (0: kept)
    double keptFraction;     // of the file's bytes (1: all)
};

class ShortVideos : public VideoDamageTest, public ::testing::WithParamInterface<ShortVideo> {};

// The decoder converted the frame that receiving past the last one had
// emptied, and libswscale aborted the game on its size of 0 x 0. The video
// now ends at its last frame, showing it, says so once, and loops.
TEST_P(ShortVideos, PlayToTheirLastFrameThenLoop) {
    const ShortVideo& video = GetParam();
    const std::string path = write(video.name, clip(video.codec, video.frames, video.withSound));
    if (video.counted) qv::test::setAviFrameCount(path, video.counted);
    if (video.keptFraction < 1)
        std::filesystem::resize_file(path, std::uintmax_t(double(std::filesystem::file_size(path)) * video.keptFraction));
    std::string error;
    auto decoder = qv::test::openTestVideo(path, 0, &error);
    ASSERT_TRUE(decoder) << error << " (" << std::filesystem::file_size(path) << " bytes)";
    DecodedPlanes plane(*decoder);
    std::uint32_t shown = 0;
    std::string damage;
    for (int step = 0; step < 100 && decoder->frameNumber() > shown; ++step) {
        ASSERT_TRUE(decoder->doFrame()) << "frame " << decoder->frameNumber() << ": " << decoder->readErrorText();
        const std::string said = decoder->takeDamage();
        if (!said.empty()) {
            EXPECT_TRUE(damage.empty()) << "said twice: " << said;
            damage = said;
        }
        if (decoder->frameNumber() <= shown) break;  // the frames ended: the last one is shown again
        shown = decoder->frameNumber();
        EXPECT_NEAR(plane.centreY(), lumaOf(int(shown) - 1), 4) << "frame " << shown;
        decoder->nextFrame();
    }
    EXPECT_FALSE(decoder->readError()) << decoder->readErrorText();
    EXPECT_GE(shown, 1u);
    EXPECT_LE(shown, std::uint32_t(video.frames));
    if (video.keptFraction == 1) {
        EXPECT_EQ(shown, std::uint32_t(video.frames));
    }
    EXPECT_EQ(decoder->frameCount(), shown);
    EXPECT_NE(damage.find("its frames end at frame " + std::to_string(shown)), std::string::npos) << damage;
    EXPECT_NEAR(plane.centreY(), lumaOf(int(shown) - 1), 4) << "the last frame stays";
    // On past the end: the first frame again, and nothing said twice.
    decoder->nextFrame();
    EXPECT_EQ(decoder->frameNumber(), 1u);
    ASSERT_TRUE(decoder->doFrame());
    EXPECT_NEAR(plane.centreY(), lumaOf(0), 4);
    EXPECT_EQ(decoder->takeDamage(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShortVideos,
    ::testing::Values(ShortVideo{"counted_50_holds_29.avi", "mjpeg", false, 29, 50, 1},
                      ShortVideo{"mpeg1_counted_40.bik", "mpeg1video", false, 12, 40, 1},
                      ShortVideo{"with_sound_counted_30.avi", "mjpeg", true, 10, 30, 1},
                      ShortVideo{"cut_short.avi", "mjpeg", false, 40, 0, 0.6},
                      ShortVideo{"cut_with_sound.avi", "mjpeg", true, 40, 0, 0.5},
                      ShortVideo{"cut_mpeg.mpg", "mpeg1video", false, 40, 0, 0.6}),
    [](const ::testing::TestParamInfo<ShortVideo>& info) {
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

class CutWhilePlaying : public VideoDamageTest, public ::testing::WithParamInterface<const char*> {};

// Cut while it plays: the frames end where the file now ends.
TEST_P(CutWhilePlaying, EndsWhereTheFileNowEnds) {
    // More bytes than FFmpeg reads ahead.
    const std::string path = write(GetParam(), clip("mjpeg", 400));
    auto decoder = qv::test::openTestVideo(path);
    ASSERT_TRUE(decoder);
    DecodedPlanes plane(*decoder);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(decoder->doFrame());
        decoder->nextFrame();
    }
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    std::string damage;
    for (int i = 0; i < 400 && damage.empty(); ++i) {
        ASSERT_TRUE(decoder->doFrame()) << decoder->readErrorText();
        damage = decoder->takeDamage();
        decoder->nextFrame();
    }
    EXPECT_NE(damage.find("its header counts 400 frames"), std::string::npos) << damage;
    EXPECT_LT(decoder->frameCount(), 400u);
    EXPECT_GE(decoder->frameCount(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Containers, CutWhilePlaying, ::testing::Values("cut_later.avi", "cut_later.mkv"));

// Containers that store no frame count (Matroska, WebM, MPEG program
// streams) are counted packet by packet, and VP8's two passes write hidden
// frames, each a packet of its own that shows nothing: an honest WebM was
// said to be cut or damaged at its end, every time it was got. It plays
// its frames to its last and says nothing; a file cut while it plays
// (CutWhilePlaying) is still said.
TEST_F(VideoDamageTest, HiddenFramesOfAnHonestFileAreNoDamage) {
    const std::string path = folder + "/hidden_frames.webm";
    qv::tools::VideoSpec spec;
    spec.codec = "libvpx";
    spec.frameCount = 50;
    spec.keyFrameInterval = 50;
    spec.twoPassBitRate = 200000;
    spec.encoderOptions = {{"auto-alt-ref", "1"}, {"lag-in-frames", "16"}};
    spec.paint = [](int frame, qv::tools::VideoPicture& picture) {
        picture.fill(128, 128, 128);
        for (int row = 0; row < picture.height; ++row)
            for (int x = 0; x < picture.width; ++x)
                picture.y[row * picture.yStride + x] = std::uint8_t(16 + (x * 3 + row * 2) % 200);
        // A square crossing a still background, as libvpx's hidden frames like.
        for (int row = 16; row < 32; ++row)
            for (int x = frame % 48; x < frame % 48 + 16; ++x) picture.y[row * picture.yStride + x] = 235;
    };
    qv::tools::writeVideo(path, spec);
    auto decoder = qv::test::openTestVideo(path);
    ASSERT_TRUE(decoder);
    ASSERT_GT(decoder->frameCount(), 50u) << "the fixture holds no hidden frame";
    DecodedPlanes planes(*decoder);
    std::uint32_t shown = 0;
    for (int step = 0; step < 100 && decoder->frameNumber() > shown; ++step) {
        ASSERT_TRUE(decoder->doFrame()) << decoder->readErrorText();
        EXPECT_EQ(decoder->takeDamage(), "") << "frame " << decoder->frameNumber();
        if (decoder->frameNumber() <= shown) break;
        shown = decoder->frameNumber();
        decoder->nextFrame();
    }
    EXPECT_EQ(shown, 50u);
    EXPECT_EQ(decoder->frameCount(), 50u);
}

// Raw frames of 64 x 48 under a header claiming 128 x 96: taken, the video
// ended the game at its first frame, saying nothing. It is refused at its
// open, saying why.
TEST_F(VideoDamageTest, AVideoWhoseFirstFrameDoesNotDecodeIsRefusedAtItsOpen) {
    const std::string path = write("raw.avi", clip("rawvideo", 3));
    qv::test::setAviPictureSize(path, 128, 96);
    std::string error;
    EXPECT_FALSE(qv::test::openTestVideo(path, 0, &error));
    EXPECT_EQ(error.rfind("its first frame does not decode (", 0), 0u) << error;
}

struct Claim {
    const char* name;
    std::int32_t width, height;       // 0: as written
    std::uint32_t rate, scale;        // 0: as written
    const char* refusal;              // "" when it plays
};

class HeaderClaims : public VideoDamageTest, public ::testing::WithParamInterface<Claim> {};

// Sides, pixels and rates are judged from the headers at the open, before
// any frame is decoded: 16000 x 16000 took 26 s and 1.8 GB a frame.
TEST_P(HeaderClaims, AreJudgedAtTheOpen) {
    const Claim& claim = GetParam();
    const std::string path = write(std::string(claim.name) + ".avi", clip("rawvideo", 3));
    if (claim.width) qv::test::setAviPictureSize(path, claim.width, claim.height);
    if (claim.rate) qv::test::setAviFrameRate(path, claim.rate, claim.scale);
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    auto decoder = qv::test::openTestVideo(path, 0, &error);
    if (*claim.refusal) {
        EXPECT_FALSE(decoder);
        EXPECT_EQ(error, claim.refusal);
    } else {
        EXPECT_TRUE(decoder) << error;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(
    Claims, HeaderClaims,
    ::testing::Values(
        Claim{"sides_16000", 16000, 16000, 0, 0, "its header claims pictures of 16000 x 16000, more than 8192 on a side"},
        Claim{"wide_20000", 20000, 16, 0, 0, "its header claims pictures of 20000 x 16, more than 8192 on a side"},
        Claim{"pixels_8192", 8192, 8192, 0, 0,
              "its header claims pictures of 8192 x 8192, 67108864 pixels, more than the 9437184 a frame may have"},
        Claim{"rate_1e9", 0, 0, 1000000000, 1, "its header claims 1000000000/1 frames a second, outside the 1/60 to 1000 a video may have"},
        Claim{"rate_hour", 0, 0, 1, 3600, "its header claims 1/3600 frames a second, outside the 1/60 to 1000 a video may have"},
        Claim{"rate_240", 0, 0, 240, 1, ""}, Claim{"rate_slide", 0, 0, 1, 10, ""}),
    [](const ::testing::TestParamInfo<Claim>& info) { return std::string(info.param.name); });

// A file of more streams than a game's video may have is refused from its
// headers; one of a sound track for each language plays.
TEST_F(VideoDamageTest, StreamsAreCountedAtTheOpen) {
    for (const int copies : {31, 10}) {
        const std::string path = write("streams" + std::to_string(copies) + ".avi", clip("mjpeg", 3, true));
        qv::test::addAviStreams(path, copies);
        std::string error;
        auto decoder = qv::test::openTestVideo(path, 0, &error);
        if (copies == 31) {
            EXPECT_FALSE(decoder);
            EXPECT_EQ(error, "it holds 33 streams, more than the 32 a video may have");
        } else {
            EXPECT_TRUE(decoder) << error;
        }
    }
}

// A Matroska file carries its subtitles' fonts along as attachments,
// streams of no packets that nothing plays or probes: those do not count
// among its streams, and are held to a bound of their own.
TEST_F(VideoDamageTest, FilesCarriedAlongAreNotCountedAsStreams) {
    for (const int fonts : {40, 257}) {
        VideoSpec spec = clip("mjpeg", 3, true);
        spec.attachedFonts = fonts;
        const std::string path = write("fonts" + std::to_string(fonts) + ".mkv", spec);
        std::string error;
        auto decoder = qv::test::openTestVideo(path, 0, &error);
        if (fonts == 40) {
            ASSERT_TRUE(decoder) << error;
            EXPECT_TRUE(decoder->hasSound());
            EXPECT_EQ(decoder->frameCount(), 3u);
        } else {
            EXPECT_FALSE(decoder);
            EXPECT_EQ(error, "it carries 257 attached files, more than the 256 a video may have");
        }
    }
}

// A 4K video plays: the bounds hold honest game videos.
TEST_F(VideoDamageTest, FourKPicturesPlay) {
    VideoSpec spec = clip("mjpeg", 2);
    spec.width = 4096;
    spec.height = 2160;
    std::string error;
    auto decoder = qv::test::openTestVideo(write("uhd.avi", spec), 0, &error);
    ASSERT_TRUE(decoder) << error;
    DecodedPlanes plane(*decoder);
    ASSERT_TRUE(decoder->doFrame());
    EXPECT_NEAR(plane.centreY(), lumaOf(0), 4);
}

// A late video catches up by decoding the frames already due without
// showing them, a bounded number a step, and seeks on to the time due when
// it is further behind: a rate the file claims cannot make one step decode
// every frame to the last, and the video loses no time for good.
TEST_F(VideoDamageTest, CatchingUpDecodesABoundedNumberOfFramesAStep) {
    VideoSpec spec = clip("mjpeg", 400);
    spec.framesPerSecond = 1000;
    auto decoder = qv::test::openTestVideo(write("fast.avi", spec));
    ASSERT_TRUE(decoder);
    double wall = 0;
    decoder->setTimeSource([&wall, start = std::chrono::steady_clock::now()] {
        return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wall));
    });
    DecodedPlanes plane(*decoder);
    ASSERT_TRUE(decoder->doFrame());
    wall = 0.2;  // 200 frames late
    ASSERT_FALSE(decoder->waitForNext());
    decoder->nextFrame();
    ASSERT_TRUE(decoder->doFrame());
    int decodings = 1;
    while (decoder->shouldSkip()) {
        decoder->nextFrame();
        ASSERT_TRUE(decoder->doFrame());
        ++decodings;
    }
    EXPECT_LE(decodings, 1 + int(decoder->catchUpFrames()));
    // The frame shown is the one due (frames of 5 ms greys: 36 apart repeat).
    EXPECT_NEAR(decoder->shownSeconds(), 0.2, 0.002);
    EXPECT_NEAR(plane.centreY(), lumaOf(200), 4);
}

// The video fuzz target's kept finds (fuzz/corpus/engine_video_fuzz), each
// played as the target plays it: to its end, on into its loop, its sound
// decoded as it goes. An MPEG program stream whose MP3 frames carry fewer
// channels than its header read a plane they lack in libswresample (a
// crash on a null address): frames are converted as each one is.
TEST_F(VideoDamageTest, TheVideoFuzzTargetsKeptFindsPlayOrAreRefused) {
    int finds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QV_VIDEO_CORPUS_DIR)) {
        ++finds;
        const std::string path = entry.path().string();
        std::string error;
        auto decoder = qv::test::openTestVideo(path, 0, &error);
        if (!decoder) {
            EXPECT_FALSE(error.empty()) << path;
            continue;
        }
        DecodedPlanes planes(*decoder);
        // Past its end once (bounded: a find may count frames by the million).
        const std::uint32_t steps = std::min<std::uint32_t>(decoder->frameCount(), 64) + 1;
        std::uint32_t shown = 0;
        for (; shown < steps && decoder->doFrame(); ++shown) decoder->nextFrame();
        // Every frame shown, or a frame that failed said with why.
        if (decoder->readError()) EXPECT_NE(decoder->readErrorText().find("frame "), std::string::npos) << path;
        else EXPECT_EQ(shown, steps) << path;
    }
    EXPECT_GE(finds, 1);
}

}  // namespace

namespace {

// An MJPEG frame of 8200 x 16 spliced in as frame 3 of a 1024 x 768 video:
// within the codec's pixel bound, its own header passed the side bound
// unchecked, and it was decoded and converted. It is refused as a frame
// that does not decode; the frames before it play.
TEST_F(VideoDamageTest, AFrameWhoseOwnSidesPassTheBoundIsNotDecoded) {
    VideoSpec wide = clip("mjpeg", 1);
    wide.width = 8200;
    wide.height = 16;
    const std::string jpeg = qv::test::aviFrameData(write("wide.avi", wide), 1);
    ASSERT_FALSE(jpeg.empty());
    VideoSpec spec = clip("mjpeg", 4);
    spec.width = 1024;
    spec.height = 768;
    const std::string path = write("spliced.avi", spec);
    ASSERT_TRUE(qv::test::overwriteAviFrame(path, 3, jpeg)) << jpeg.size() << " bytes";
    auto decoder = qv::test::openTestVideo(path);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->width(), 1024);
    DecodedPlanes planes(*decoder);
    for (int frame = 1; frame <= 2; ++frame) {
        EXPECT_TRUE(decoder->doFrame()) << frame;
        decoder->nextFrame();
    }
    EXPECT_FALSE(decoder->doFrame());
    EXPECT_EQ(decoder->readErrorText(),
              "frame 3 does not decode (its header claims pictures of 8200 x 16, more than 8192 on a side)");
}

// 2^32 - 1 frames at a frame a minute put the last frame 8000 years after
// the first: the clock's nanoseconds overflowed at a seek near the end
// (undefined behaviour, UBSan's to see). Near the end the frame sought is
// due now and the next one a minute later, as anywhere else.
TEST_F(VideoDamageTest, TheClockHoldsNearTheEndOfAForgedCountAtAFrameAMinute) {
    const std::string path = write("long.avi", clip("mjpeg", 3));
    qv::test::setAviFrameCount(path, 0xFFFFFFFFu);
    qv::test::setAviFrameRate(path, 1, 60);
    auto decoder = qv::test::openTestVideo(path);
    ASSERT_TRUE(decoder);
    ASSERT_EQ(decoder->frameCount(), 0xFFFFFFFFu);
    decoder->gotoFrame(0xFFFFFFFEu);
    EXPECT_FALSE(decoder->wait());
    EXPECT_FALSE(decoder->shouldSkip());
    decoder->nextFrame();
    EXPECT_EQ(decoder->frameNumber(), 0xFFFFFFFFu);
    EXPECT_TRUE(decoder->wait());
}

// Over-counted, the frames end at frame 3: decoding frame 4 gives frame 3
// again, which the screens had shown already (a frame time held too long);
// it is told apart from a new frame, and the loop goes on from frame 1.
TEST_F(VideoDamageTest, TheLastFrameGivenAgainIsToldApart) {
    const std::string path = write("over.avi", clip("mjpeg", 3));
    qv::test::setAviFrameCount(path, 5);
    auto decoder = qv::test::openTestVideo(path);
    ASSERT_TRUE(decoder);
    DecodedPlanes planes(*decoder);
    using qv::platform::DecodedFrame;
    std::vector<DecodedFrame> given;
    for (int i = 0; i < 5; ++i) {
        given.push_back(qv::platform::decodeCurrentFrame(*decoder));
        decoder->nextFrame();
    }
    EXPECT_EQ(given, (std::vector<DecodedFrame>{DecodedFrame::New, DecodedFrame::New, DecodedFrame::New,
                                                  DecodedFrame::LastAgain, DecodedFrame::New}));
    EXPECT_EQ(decoder->frameNumber(), 2u);
}

}  // namespace
