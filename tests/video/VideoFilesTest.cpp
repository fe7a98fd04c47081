// A video resource plays the file of the game found under its name, read
// through the descriptor it was opened by: not a file its container names,
// nor one a link swapped in leads to.
#include <gtest/gtest.h>

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Quivrance/Resource/Video/Video.h"
#include "Quivrance/Resource/Video/VideoManager.h"
#include "video/VideoTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using qv::core::Handle;
using qv::resource::Video;

qv::test::VideoSpec sized(int width, int frames, const char* codec = "mjpeg") {
    qv::test::VideoSpec spec;
    spec.codec = codec;
    spec.width = width;
    spec.frames.assign(std::size_t(frames), {120, 90, 170});
    return spec;
}

// The game's media folder in a resource group of its own, beside a folder
// outside the game holding a real video.
class VideoFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureVideoEngine();
        fs::create_directories(media);
        fs::create_directories(outside);
    }
    void TearDown() override {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        if (groups.resourceGroupExists(kGroup)) groups.destroyResourceGroup(kGroup);
        qv::resource::VideoManager::getInstance()->unlinkAll();
        fs::remove_all(root);
    }
    // The media folder as the game's location, its files found from now on.
    void addMediaLocation() {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(kGroup);
        groups.addResourceLocation(media, "FileSystem", kGroup);
    }

    static constexpr const char* kGroup = "VideoFilesGame";
    const std::string root = qv::test::makeScratchFolder("files");
    const std::string media = root + "/game/media", outside = root + "/outside";
};

// An HLS playlist under a video's name made the game open and play the
// video it names outside the game; a link leading out, or a file that is no
// video, said only "Disc Ejection" (which ends the game), as did a pipe or
// a folder under the video's name. Each is refused
// as a data error that names the file and why, and nothing outside is
// opened.
TEST_F(VideoFilesTest, RefusedVideosAreDataErrorsNamingTheFileAndWhy) {
    const std::string secret = outside + "/secret.ts";
    qv::test::writeTestVideo(secret, sized(96, 10, "mpeg1video"));
    std::ofstream(media + "/playlist.bik") << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
                                           << secret << "\n#EXT-X-ENDLIST\n";
    fs::create_symlink(secret, media + "/away.bik");
    std::ofstream(media + "/notes.bik") << "not a video at all";
    ASSERT_EQ(::mkfifo((media + "/pipe.bik").c_str(), 0600), 0);
    fs::create_directories(media + "/folder.bik");
    addMediaLocation();
    const struct {
        const char* file;
        std::string said;
    } rows[] = {
        {"playlist.bik", "the video playlist.bik (" + media +
                             "/playlist.bik) cannot be played: it is in the container \"hls\", which the game does "
                             "not play: videos are in avi, matroska,webm, mpeg, bink"},
        {"away.bik", "the video away.bik cannot be played: a symbolic link on its way leads out of its location"},
        {"notes.bik", "the video notes.bik (" + media +
                          "/notes.bik) cannot be played: it is no video the game plays (Invalid data found when "
                          "processing input)"},
        // There when the location was read, as a pipe or a folder: said as
        // what it is (it was counted missing, "Disc Ejection"), at once.
        {"pipe.bik", "the video pipe.bik cannot be played: it is a FIFO, not a file: videos are read from files only"},
        {"folder.bik", "the video folder.bik cannot be played: it is a folder, not a file: videos are read from files "
                       "only"},
    };
    qv::test::OpenedFilesWatch watch(outside);
    for (const auto& row : rows) {
        const std::string identifier = std::string("VID_") + row.file;
        qvtest::addVideoDescription(identifier, row.file);
        EXPECT_EQ(qvtest::luaValue("return select(2, pcall(VideoManager.get, '" + identifier + "'))"), row.said);
        const std::vector<std::string> linked = qv::resource::VideoManager::getInstance()->linkedIdentifiers();
        EXPECT_EQ(std::count(linked.begin(), linked.end(), identifier), 0) << identifier;
    }
    EXPECT_TRUE(watch.opened().empty()) << watch.opened().front();
}

// The look and the decoder's open were two lookups of the name: with the
// file swapped in a loop for a link to a video outside the game, some gets
// played the outside video. The file is opened once where its name leads,
// and a link leading out is refused there.
TEST_F(VideoFilesTest, AVideoSwappedForALinkOutNeverPlaysTheOutsideFile) {
    constexpr int kInsideWidth = 64, kOutsideWidth = 96;
    const std::string kept = root + "/game/kept.bik", secret = outside + "/secret.bik";
    qv::test::writeTestVideo(kept, sized(kInsideWidth, 2));
    qv::test::writeTestVideo(secret, sized(kOutsideWidth, 2));
    const std::string late = media + "/late.bik", swapped = media + "/.swap";
    fs::copy_file(kept, late);
    addMediaLocation();

    qv::test::OpenedFilesWatch watch(outside);
    std::atomic<bool> swapping{true};
    std::thread swapper([&] {
        // Each swap replaces the name at once (a rename over it).
        for (bool link = true; swapping; link = !link) {
            fs::remove(swapped);
            if (link)
                fs::create_symlink(secret, swapped);
            else
                fs::create_hard_link(kept, swapped);
            fs::rename(swapped, late);
        }
    });
    int inside = 0, outsidePlayed = 0, refused = 0;
    for (int attempt = 0; attempt < 500; ++attempt) {
        try {
            Handle<Video> video(new Video("late.bik"));
            (video->decoder().width() == kOutsideWidth ? outsidePlayed : inside) += 1;
        } catch (const Ogre::IOException&) {
            ++refused;  // not found: the folder was read with the link there, and the file is back
        } catch (const std::runtime_error& error) {
            // At the look (the folder read with the link there) or at the open.
            ++refused;
            const std::string said = error.what();
            EXPECT_TRUE(said == "the video late.bik (" + late +
                                    ") cannot be played: a symbolic link on its way leads out of " + media ||
                        said == "the video late.bik cannot be played: a symbolic link on its way leads out of its "
                                "location")
                << said;
        }
    }
    swapping = false;
    swapper.join();
    EXPECT_EQ(outsidePlayed, 0);
    EXPECT_GT(inside, 0) << refused << " refused";
    EXPECT_TRUE(watch.opened().empty()) << watch.opened().front();
}

// A video stopped before its end is opened again when played: it read the
// file found again by its name then, wherever the name led since. It reads
// the file it opened at first.
TEST_F(VideoFilesTest, AReopenReadsTheFileOpenedAtFirst) {
    const std::string again = media + "/again.bik", secret = outside + "/secret.bik";
    qv::test::writeTestVideo(again, sized(64, 4));
    qv::test::writeTestVideo(secret, sized(96, 4));
    addMediaLocation();
    Handle<Video> video(new Video("again.bik"));
    video->play();
    video->update();
    video->stop();
    ASSERT_TRUE(video->reopenNeeded());
    fs::remove(again);
    fs::create_symlink(secret, again);
    qv::test::OpenedFilesWatch watch(outside);
    const qv::platform::VideoDecoder* before = &video->decoder();
    video->play();
    EXPECT_NE(&video->decoder(), before);
    EXPECT_EQ(video->decoder().width(), 64);
    EXPECT_TRUE(watch.opened().empty()) << watch.opened().front();
}

}  // namespace
