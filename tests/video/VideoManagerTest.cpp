/*
 * Tests VideoManager and Video through the shared video environment. SetUpTestSuite registers two
 * clips: VID_short.bik, with 4 frames at 100 fps, and VID_slow.bik, with 3 frames at 2 fps. Each
 * test adds descriptions that point at these clips, links videos from C++ or from Lua, and drives
 * playback through manager updates and pumpVideos. SetUp clears the Lua globals held and stops,
 * collects garbage, unlinks every video and empties the archive's open counts, so counts and
 * linked lists start from nothing in each test.
 */
#include <gtest/gtest.h>

#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "Platform/Video/VideoDecoder.h"
#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Video/Video.h"
#include "Quivrance/Resource/Video/VideoManager.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "tools/ArchiveBuilder/ArchivePacker.h"
#include "tools/ArchiveBuilder/ZipWriter.h"
#include "video/VideoTestEnvironment.h"
#include "tests/support/DeepXml.h"

namespace {

using qv::core::Handle;
using qv::resource::Video;
using qv::resource::VideoManager;
using qvtest::luaValue;
using qvtest::runLua;

// Frame i gets luma 40 + 20 * i, so four frames give 40, 60, 80 and 100. The value fits in uint8_t
// only up to 11 frames (40 + 20 * 10 = 240). At the default 100 fps, a frame falls due every 10
// ms.
qv::test::VideoSpec clip(int frames, int framesPerSecond = 100) {
    qv::test::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = framesPerSecond;
    for (int i = 0; i < frames; ++i) spec.frames.push_back({std::uint8_t(40 + 20 * i), 128, 128});
    return spec;
}

class VideoManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qvtest::ensureVideoEngine();
        // At 2 fps the frames of VID_slow.bik are half a second apart, so tests can stop or pause
        // it in the middle.
        qvtest::addVideo("VID_short.bik", clip(4));
        qvtest::addVideo("VID_slow.bik", clip(3, 2));
    }
    void SetUp() override {
        // Collecting garbage drops the handles earlier tests left with Lua, so unlinkAll is not
        // held back by them.
        runLua("held = nil; stops = 0; collectgarbage()");
        manager()->unlinkAll();
        // This makes counts such as opens["VID_A"] count only the opens made in this test.
        qvtest::videoArchive().opens.clear();
    }
    static VideoManager* manager() { return VideoManager::getInstance(); }

    // Returns whatever pumpVideos returns; the tests use it as whether done became true.
    template <class Done>
    static bool pump(Done done) {
        return qvtest::pumpVideos(done);
    }
};

TEST_F(VideoManagerTest, GetLinksOnceAndReturnsTheSameVideo) {
    qvtest::addVideoDescription("VID_A", "VID_short.bik");
    EXPECT_EQ(luaValue("held = VideoManager.get('VID_A'); return held == VideoManager.get('VID_A')"), "true");
    EXPECT_EQ(qvtest::videoArchive().opens["VID_A"], 1);
    EXPECT_EQ(manager()->linkedIdentifiers(), std::vector<std::string>{"VID_A"});
    EXPECT_EQ(manager()->get("VID_A")->fileName(), "VID_short.bik");
    EXPECT_EQ(qv::resource::Resource::typeIdOf("Video"), 20);
    // Collecting first drops the temporary handle from the second get, which leaves two
    // references: the manager's table and the script's held.
    EXPECT_EQ(luaValue("collectgarbage(); return held:referenceCount()"), "2");  // the table and the script
}

TEST_F(VideoManagerTest, UnlinkLeavesAVideoAScriptStillHolds) {
    qvtest::addVideoDescription("VID_B", "VID_short.bik");
    // Unlinking while the script still holds the video leaves it linked, as the count of 1 below
    // shows.
    ASSERT_EQ(runLua("held = VideoManager.get('VID_B'); VideoManager.unlink('VID_B')"), "");
    EXPECT_EQ(manager()->linkedIdentifiers().size(), 1u);
    // Once held is gone the unlink removes the video. Unlinking an unknown identifier returns no
    // error.
    ASSERT_EQ(runLua("held = nil; collectgarbage(); VideoManager.unlink('VID_B'); VideoManager.unlink('nothing')"), "");
    EXPECT_TRUE(manager()->linkedIdentifiers().empty());
}

// Descriptions whose video cannot be had raise the I/O exception and store
// nothing: no <binkVideo> (an empty file name), a file no group holds, and a
// file that is not a video.
TEST_F(VideoManagerTest, UnplayableDescriptionsRaiseDiscEjectionAndLinkNothing) {
    // A null file name stands for a description that has no binkVideo element.
    qvtest::addVideoDescription("VID_none", nullptr);
    qvtest::addVideoDescription("VID_missing", "VID_missing.bik");
    qvtest::videoArchive().add("VID_nodescription", Video::kTypeId, "<notavideo/>");
    for (const char* identifier : {"VID_none", "VID_missing"}) {
        try {
            manager()->link(identifier);
            ADD_FAILURE() << identifier << " linked";
        } catch (const Ogre::IOException& error) {
            EXPECT_EQ(error.getDescription(), "Disc Ejection") << identifier;
        }
    }
    EXPECT_THROW(manager()->link("VID_nodescription"), std::runtime_error);
    // Through Lua, the second result of pcall is the error message, which still carries "Disc
    // Ejection".
    EXPECT_NE(luaValue("return select(2, pcall(VideoManager.get, 'VID_missing'))").find("Disc Ejection"),
              std::string::npos);
    EXPECT_TRUE(manager()->linkedIdentifiers().empty());
}

// The decoder reads files on disk: a video found in a zip (every file of a
// packed game is) was handed to it as "zip/name", which it could not open,
// and the get raised "Disc Ejection", which ends the game saying nothing.
TEST_F(VideoManagerTest, AVideoInAZipIsSaidAsOneTheDecoderCannotRead) {
    qv::resource::installArchiveFactories();
    const std::string file = qvtest::videoFolder() + "/VID_plain.bik";
    qv::test::writeTestVideo(file, clip(2));
    std::string bytes;
    ASSERT_TRUE(qv::tools::readFile(file, bytes));
    // The plain file is removed so that the name can only be found inside the zip.
    std::filesystem::remove(file);
    qv::tools::ZipWriter zip;
    zip.add("VID_zipped.bik", bytes);
    const std::string zipPath = qvtest::videoFolder() + "/../qv_video_tests_zipped.zip";
    ASSERT_TRUE(qv::tools::writeFile(zipPath, qv::tools::scrambleBytes(zip.bytes())));
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("VideoZip");
    groups.addResourceLocation(zipPath, "Zip", "VideoZip");
    qvtest::addVideoDescription("VID_zipped", "VID_zipped.bik");
    try {
        manager()->link("VID_zipped");
        ADD_FAILURE() << "it linked";
    } catch (const std::exception& error) {
        // The message names the zip path and says that only folder locations play.
        EXPECT_EQ(std::string(error.what()),
                  "the video VID_zipped.bik lies in the zip " + zipPath +
                      ", from which it cannot be played: videos play from folder locations only");
    }
    EXPECT_TRUE(manager()->linkedIdentifiers().empty());
    groups.destroyResourceGroup("VideoZip");
    std::filesystem::remove(zipPath);
}

// The decoder reads files on disk, and a packed game once kept every file in
// its zips: a video the plain game plays from a folder location (a
// PackedStreamFileSystem folder too) is played by the packed game from a
// folder beside its packed index, the plain game's folder being gone.
TEST_F(VideoManagerTest, APackedGamePlaysTheVideosItsPlainGamePlaysFromFolders) {
    namespace fs = std::filesystem;
    qv::resource::installArchiveFactories();
    // Everything, both the plain game and the packed output, goes under one scratch root that is
    // removed at the end.
    const std::string root = qv::test::makeScratchFolder("qv_video_packed"), game = root + "/game",
                      out = root + "/packed";
    fs::create_directories(game + "/media");
    fs::create_directories(game + "/streams/sub");
    qv::test::writeTestVideo(game + "/media/VID_inFolder.bik", clip(2));
    qv::test::writeTestVideo(game + "/streams/sub/VID_inStream.bik", clip(2));
    // The index maps media as a flat FileSystem location and streams as a recursive
    // PackedStreamFileSystem location, one video in each. notes.txt gives media a file that is not
    // a video.
    const std::map<std::string, std::string> texts = {
        {"index.xml",
         "<resources><ogre><FileSystem type=\"flat\">media</FileSystem>"
         "<PackedStreamFileSystem type=\"recursive\">streams</PackedStreamFileSystem></ogre><quivrance>"
         "<video identifier=\"VID_folder\" path=\"folder.xml\"/><video identifier=\"VID_stream\" "
         "path=\"stream.xml\"/></quivrance></resources>"},
        {"folder.xml", "<video><binkVideo>VID_inFolder.bik</binkVideo></video>"},
        {"stream.xml", "<video><binkVideo>VID_inStream.bik</binkVideo></video>"},
        {"media/notes.txt", "zipped as before"}};
    for (const auto& [name, text] : texts) ASSERT_TRUE(qv::tools::writeFile(game + "/" + name, text));
    // Installs an archive for the given index, checks that each video opens with its 2 frames,
    // then unlinks everything and reinstalls the shared test archive so the tests after this one
    // read their usual descriptions.
    const auto playsBoth = [&](const std::string& index) {
        qv::resource::FileSystemWithXMLFATArchive archive(index);
        qv::resource::ArchiveManager::install(&archive);
        for (const char* identifier : {"VID_folder", "VID_stream"}) {
            try {
                EXPECT_EQ(manager()->get(identifier)->decoder().frameCount(), 2u) << index << " " << identifier;
            } catch (const std::exception& error) {
                ADD_FAILURE() << index << " " << identifier << ": " << error.what();
            }
        }
        manager()->unlinkAll();
        qv::resource::ArchiveManager::install(&qvtest::videoArchive());
        // The index's folders, that the next game's lookup does not find them.
        if (Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(index))
            Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(index);
    };
    playsBoth(game + "/index.xml");
    ASSERT_EQ(qv::tools::packIndex(game + "/index.xml", out), 0);
    // Deleting the plain game means the second run can only find the videos in the packed output.
    fs::remove_all(game);
    // The packer must have copied each video out as a plain file, keeping the folder it had in the
    // plain game.
    EXPECT_TRUE(fs::is_regular_file(out + "/media/VID_inFolder.bik"));
    EXPECT_TRUE(fs::is_regular_file(out + "/streams/sub/VID_inStream.bik"));
    ASSERT_TRUE(runLua("config.packedQuivrenceResources = true").empty());
    playsBoth(out + "/index.xml");
    ASSERT_TRUE(runLua("config.packedQuivrenceResources = nil").empty());
    // Drops the packed output's General.zip from the General group before its folder is removed.
    Ogre::ResourceGroupManager::getSingleton().removeResourceLocation(out + "/General.zip", "General");
    fs::remove_all(root);
}

// Nested beyond the XML reader's bound, a description is refused naming it
// instead of TinyXML recursing until the stack runs out.
TEST_F(VideoManagerTest, ADescriptionNestedBeyondTheBoundIsRefusedNamingIt) {
    const std::string deep = qvtest::deeplyNestedXml();
    // The check expects the message from tooDeepRefusal, naming "video VID_deep", and nothing left
    // linked.
    qvtest::videoArchive().add("VID_deep", Video::kTypeId, deep);
    EXPECT_NE(luaValue("return select(2, pcall(VideoManager.get, 'VID_deep'))")
                  .find(qvtest::tooDeepRefusal("video VID_deep")),
              std::string::npos);
    EXPECT_TRUE(manager()->linkedIdentifiers().empty());
}

TEST_F(VideoManagerTest, PauseKeepsOnlyPlayingVideosAndResumeRestartsThem) {
    qvtest::addVideoDescription("VID_P1", "VID_slow.bik");
    qvtest::addVideoDescription("VID_P2", "VID_slow.bik");
    Handle<Video> playing = manager()->get("VID_P1");
    Handle<Video> idle = manager()->get("VID_P2");
    playing->play();
    // Only VID_P1 is playing, so pauseAll records one video. VID_P2 was only linked and is left
    // alone.
    manager()->pauseAll();
    EXPECT_EQ(manager()->pausedCount(), 1u);
    EXPECT_FALSE(playing->isPlaying());
    EXPECT_TRUE(playing->decoder().paused());
    // Resuming clears the record, marks VID_P1 as playing again and unpauses its decoder. The idle
    // video stays stopped.
    manager()->resumeAll();
    EXPECT_EQ(manager()->pausedCount(), 0u);
    EXPECT_TRUE(playing->isPlaying());
    EXPECT_FALSE(playing->decoder().paused());
    EXPECT_FALSE(idle->isPlaying());
    EXPECT_EQ(manager()->linkedIdentifiers().size(), 2u);
}

TEST_F(VideoManagerTest, AVideoDoesNotAdvanceUntilPlayed) {
    qvtest::addVideoDescription("VID_C", "VID_short.bik");
    Handle<Video> video = manager()->get("VID_C");
    // Ten updates 5 ms apart would move a 100 fps video past frame 1 if it were playing; an
    // unplayed one stays at frame 1.
    for (int i = 0; i < 10; ++i) {
        manager()->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(video->decoder().frameNumber(), 1u);
    video->play();
    EXPECT_TRUE(pump([&] { return video->decoder().frameNumber() > 1; }));
}

// With looping off, a 4-frame clip at 100 fps ends quickly under pump.
TEST_F(VideoManagerTest, ANonLoopingVideoStopsAtItsLastFrameAndCallsBackOnce) {
    qvtest::addVideoDescription("VID_D", "VID_short.bik");
    ASSERT_EQ(runLua("held = VideoManager.get('VID_D'); held:setLoop(false);"
                     "held:setStopCallback(function() stops = stops + 1 end); held:play()"),
              "");
    Handle<Video> video = manager()->get("VID_D");
    EXPECT_TRUE(pump([&] { return !video->isPlaying(); }));
    EXPECT_EQ(luaValue("return stops"), "1");
    // At its end the decoder is back at frame 1 and no reopen is needed. A video stopped in the
    // middle needs a reopen, as the next test shows.
    EXPECT_EQ(video->decoder().frameNumber(), 1u);  // rewound
    EXPECT_FALSE(video->reopenNeeded());            // it ran to its end
    // Further updates after the end must not run the callback again, so stops stays at 1.
    for (int i = 0; i < 20; ++i) manager()->update();
    EXPECT_EQ(luaValue("return stops"), "1");
}

TEST_F(VideoManagerTest, ALoopingVideoWrapsToItsFirstFrame) {
    qvtest::addVideoDescription("VID_E", "VID_short.bik");
    Handle<Video> video = manager()->get("VID_E");
    video->play();
    // Reaching frame 4 and then frame 1 while still playing shows that looping is the default.
    ASSERT_TRUE(pump([&] { return video->decoder().frameNumber() == 4; }));
    EXPECT_TRUE(pump([&] { return video->decoder().frameNumber() == 1; }));
    EXPECT_TRUE(video->isPlaying());
}

TEST_F(VideoManagerTest, StopInTheMiddleReopensAndRestartsOnPlay) {
    qvtest::addVideoDescription("VID_F", "VID_slow.bik");
    // The second setStopCallback, with nil, clears the first, so the stop below counts nothing.
    ASSERT_EQ(runLua("held = VideoManager.get('VID_F'); held:setStopCallback(function() stops = stops + 1 end)"
                     "; held:setStopCallback(nil); held:play()"),
              "");
    Handle<Video> video = manager()->get("VID_F");
    manager()->update();  // frame 1 shown, frame 2 half a second away
    ASSERT_EQ(runLua("held:stop()"), "");
    EXPECT_EQ(luaValue("return stops"), "0");  // the callback was cleared
    // A stop in the middle marks the video for a reopen, and play then builds a new decoder
    // starting at frame 1.
    EXPECT_TRUE(video->reopenNeeded());
    const qv::platform::VideoDecoder* before = &video->decoder();
    video->play();
    EXPECT_FALSE(video->reopenNeeded());
    EXPECT_NE(&video->decoder(), before);
    EXPECT_EQ(video->decoder().frameNumber(), 1u);
    EXPECT_TRUE(video->isPlaying());
}

TEST_F(VideoManagerTest, StopCallbackErrorsAreDropped) {
    qvtest::addVideoDescription("VID_G", "VID_short.bik");
    // A callback that raises an error and a callback set to 42 both leave runLua with an empty
    // result: neither problem reaches the script.
    ASSERT_EQ(runLua("held = VideoManager.get('VID_G'); held:setStopCallback(function() error('boom') end)"
                     "; held:play(); held:stop(); held:setStopCallback(42); held:play(); held:stop()"),
              "");
    EXPECT_FALSE(manager()->get("VID_G")->isPlaying());
}

// The reset drops the scripts' callbacks before stopping, so none runs, and
// unlinks what only the table holds.
TEST_F(VideoManagerTest, ResetStopsWithoutCallbacksAndUnlinksUnreferenced) {
    qvtest::addVideoDescription("VID_H", "VID_short.bik");
    qvtest::addVideoDescription("VID_I", "VID_short.bik");
    ASSERT_EQ(runLua("held = VideoManager.get('VID_H'); held:setStopCallback(function() stops = stops + 1 end);"
                     "held:play(); VideoManager.get('VID_I'):play(); collectgarbage()"),
              "");
    // Pausing first puts both videos in the paused set, so the check below shows that unlinkAll
    // empties that set too.
    manager()->pauseAll();
    manager()->unlinkAll();
    EXPECT_EQ(luaValue("return stops"), "0");
    EXPECT_EQ(manager()->pausedCount(), 0u);
    // VID_I was held only by the table once its temporary handle was collected, so it is unlinked.
    // VID_H stays because held still refers to it, and it is stopped.
    EXPECT_EQ(manager()->linkedIdentifiers(), std::vector<std::string>{"VID_H"});
    EXPECT_FALSE(manager()->get("VID_H")->isPlaying());
}

TEST_F(VideoManagerTest, StatisticsCountVideosAndTheirReferences) {
    qvtest::addVideoDescription("VID_J", "VID_short.bik");
    Handle<Video> held = manager()->get("VID_J");
    qv::core::Statistics statistics;
    manager()->notify(statistics);
    // One linked video is counted under Quivrance/Video. VID_J has two references: the manager's
    // table and the handle named held.
    EXPECT_EQ(statistics.child("Quivrance").child("Video").value(), 1u);
    EXPECT_EQ(statistics.child("Identifier").child("VID_J").value(), 2u);
}

TEST(VideoSoundTrack, FollowsTheLanguageTable) {
    // The index is the language and the value is the sound track: languages 2 to 5 move down one
    // track to 6, 2, 3 and 4; language 6 takes track 5; the others keep their number.
    const int expected[] = {0, 1, 6, 2, 3, 4, 5, 7, 8, 9};
    for (int language = 0; language < 10; ++language)
        EXPECT_EQ(Video::soundTrackForLanguage(language), expected[language]) << language;
    // Both 10 and -1, outside the table, fall back to track 1.
    EXPECT_EQ(Video::soundTrackForLanguage(10), 1);
    EXPECT_EQ(Video::soundTrackForLanguage(-1), 1);
}

}  // namespace
