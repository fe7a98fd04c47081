// What FFmpeg is let read of a video file: its own bytes, in one of the
// containers the game plays; never a file the container names.
#include "Platform/Video/VideoInput.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "video/VideoFixture.h"

namespace {

namespace fs = std::filesystem;
using qv::test::VideoSpec;

// Ten frames: fewer make a transport stream that FFmpeg takes for another
// container.
constexpr unsigned kClipFrames = 10;

VideoSpec flatClip(const char* codec) {
    VideoSpec spec;
    spec.codec = codec;
    spec.frames.assign(kClipFrames, {120, 90, 170});
    return spec;
}

class VideoInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
    void SetUp() override {
        fs::create_directories(game);
        fs::create_directories(outside);
        qv::test::writeTestVideo(secret, flatClip("mpeg1video"));
    }
    void TearDown() override { fs::remove_all(root); }

    // A video written in the container its extension gives, then given the
    // game's name for it: the name does not choose the container.
    std::string written(const std::string& extension, const char* codec) {
        const std::string path = game + "/written" + extension;
        qv::test::writeTestVideo(path, flatClip(codec));
        return renamed(path);
    }
    std::string text(const std::string& content) {
        const std::string path = game + "/written.txt";
        std::ofstream(path) << content;
        return renamed(path);
    }
    std::string renamed(const std::string& path) {
        const std::string named = game + "/clip" + std::to_string(++count) + ".bik";
        fs::rename(path, named);
        return named;
    }

    const std::string root = qv::test::makeScratchFolder("input");
    const std::string game = root + "/game/media", outside = root + "/outside";
    const std::string secret = outside + "/secret.ts";
    int count = 0;
};

// The demo writes AVI under the game's .bik names; Matroska and MPEG program
// streams are the others the game's documents name. A playlist, a
// concatenation script, a QuickTime movie or an MPEG transport stream is
// refused by its container, whatever its name, and what a playlist or
// script names outside the game is never opened.
TEST_F(VideoInputTest, OnlyTheListedContainersPlay) {
    struct Row {
        const char* what;
        std::function<std::string()> make;
        const char* container;  // as FFmpeg names it
        bool plays;
    };
    const Row rows[] = {
        {"AVI", [&] { return written(".avi", "mjpeg"); }, "avi", true},
        {"Matroska", [&] { return written(".mkv", "mjpeg"); }, "matroska,webm", true},
        {"MPEG program stream", [&] { return written(".mpg", "mpeg1video"); }, "mpeg", true},
        {"HLS playlist",
         [&] { return text("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + secret + "\n#EXT-X-ENDLIST\n"); },
         "hls", false},
        {"concatenation script", [&] { return text("ffconcat version 1.0\nfile '" + secret + "'\n"); }, "concat",
         false},
        {"QuickTime movie", [&] { return written(".mov", "mjpeg"); }, "mov,mp4,m4a,3gp,3g2,mj2", false},
        {"MPEG transport stream", [&] { return written(".ts", "mpeg1video"); }, "mpegts", false},
    };
    qv::test::OpenedFilesWatch watch(outside);
    for (const Row& row : rows) {
        const std::string path = row.make();
        std::string error;
        auto decoder = qv::test::openTestVideo(path, 0, &error);
        if (row.plays) {
            ASSERT_TRUE(decoder) << row.what << ": " << error;
            EXPECT_EQ(decoder->frameCount(), kClipFrames) << row.what;
        } else {
            EXPECT_FALSE(decoder) << row.what;
            EXPECT_NE(error.find(std::string("the container \"") + row.container + "\""), std::string::npos)
                << row.what << ": " << error;
        }
    }
    EXPECT_TRUE(watch.opened().empty()) << watch.opened().front();
}

// Behind the list: were a container that names other files let through (a
// playlist here), each file it names is refused at the open FFmpeg asks
// for, and said; nothing of it is read.
TEST_F(VideoInputTest, FilesAContainerNamesAreNeverOpened) {
    const std::string playlist =
        text("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + secret + "\n#EXT-X-ENDLIST\n");
    qv::test::OpenedFilesWatch watch(outside);
    std::string error;
    auto input = qv::platform::VideoInput::open(qv::platform::OwnedDescriptor(::open(playlist.c_str(), O_RDONLY)),
                                                "media/playlist.bik", error, {"hls"});
    EXPECT_FALSE(input);
    EXPECT_EQ(error, "it names another file (" + secret +
                         "), which is not opened: a video is read from its own file alone");
    EXPECT_TRUE(watch.opened().empty()) << watch.opened().front();
}

}  // namespace
