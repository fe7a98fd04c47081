/*
 * Checks the play lists SoundManager builds from musicPlayList descriptions in the test archive:
 * playing in order and stopping after the last music, looping, linear fades advanced by the
 * manager's update, how the game's pause treats fades, empty and broken lists, and the Lua
 * methods. SetUp writes the short Ogg files and the descriptions only once, and later tests use
 * the entries the first one added. TearDown resets the manager after each test, so each test gets
 * its list again through getPlayList.
 */
#include <AL/al.h>

#include "Quivrance/Resource/Sound/PlayList.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "sound/SoundTestEnvironment.h"

using qv::core::Handle;
using namespace qv::resource;
using qv::core::sound::getStream;
using qv::core::sound::SoundStream;

namespace {

class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureSoundEngine();
        // Static, so the files and archive entries are added once in the run and not again for
        // each test of the fixture.
        static bool files = false;
        if (!files) {
            files = true;
            qvtest::addOgg("pl_one.ogg", 1, 8000, 0.1);
            qvtest::addOgg("pl_two.ogg", 1, 8000, 0.1);
            qvtest::addOgg("pl_long.ogg", 1, 8000, 5.0);
            auto& a = qvtest::archive();
            // The second name sits under an <other> tag and both end in .wav.
            // PlaysInOrderAndStopsAfterTheLast expects both names kept in the list exactly as
            // written.
            a.add("pl_two_files", 18,
                  "<musicPlayList><music>pl_one.wav</music><other>pl_two.wav</other></musicPlayList>");
            a.add("pl_same", 18, "<musicPlayList><music>pl_one</music><music>pl_one</music></musicPlayList>");
            a.add("pl_long", 18, "<musicPlayList><music>pl_long</music></musicPlayList>");
            a.add("pl_empty", 18, "<musicPlayList/>");
            a.add("pl_missing", 18, "<musicPlayList><music>pl_gone</music></musicPlayList>");
            a.add("pl_gap", 18, "<musicPlayList><music>pl_one</music><music>pl_gone</music></musicPlayList>");
        }
    }
    void TearDown() override { manager()->reset(); }
    static SoundManager* manager() { return SoundManager::getInstance(); }
    // Dereferences what getStream returns, so call it only while the list has a live stream id.
    static float streamGain(const Handle<PlayList>& list) { return getStream(list->getStreamId())->gain; }
};

TEST_F(PlayListTest, PlaysInOrderAndStopsAfterTheLast) {
    Handle<PlayList> list = manager()->getPlayList("pl_two_files");
    EXPECT_EQ(list->getMusics(), (std::vector<std::string>{"pl_one.wav", "pl_two.wav"}));
    // Linking prepares the first music without playing it.
    EXPECT_EQ(list->getCurrentIndex(), 0);
    int firstStream = list->getStreamId();
    ASSERT_NE(firstStream, 0);
    EXPECT_FALSE(getStream(firstStream)->playing);

    // Once the first short music ends, the list moves to index 1 under a new stream id and
    // destroys the first music's stream. After the last music, the index becomes -1.
    list->play(0.0f);
    ASSERT_TRUE(qvtest::pumpUntil([&] { return list->getCurrentIndex() == 1; }));
    EXPECT_NE(list->getStreamId(), firstStream);
    EXPECT_EQ(getStream(firstStream), nullptr);
    ASSERT_TRUE(qvtest::pumpUntil([&] { return !list->isPlaying(); }));
    EXPECT_EQ(list->getCurrentIndex(), -1);

    // Playing a finished list starts again at index 0 straight away, with no update needed.
    list->play(0.0f);
    EXPECT_EQ(list->getCurrentIndex(), 0);
    EXPECT_TRUE(list->isPlaying());
}

// pl_same names the same file twice, so the stream id stays the same across both moves of the
// index. With loop set, the index wraps from the last music back to 0.
TEST_F(PlayListTest, LoopingListWrapsAndSameFileReusesItsStream) {
    Handle<PlayList> list = manager()->getPlayList("pl_same");
    list->setLoop(true);
    int stream = list->getStreamId();
    list->play(0.0f);
    ASSERT_TRUE(qvtest::pumpUntil([&] { return list->getCurrentIndex() == 1; }));
    ASSERT_TRUE(qvtest::pumpUntil([&] { return list->getCurrentIndex() == 0; }));
    EXPECT_EQ(list->getStreamId(), stream);
    EXPECT_TRUE(list->isPlaying());
    list->stop(0.0f);
    EXPECT_FALSE(list->isPlaying());
}

TEST_F(PlayListTest, FadeInRisesLinearlyFromZero) {
    Handle<PlayList> list = manager()->getPlayList("pl_long");
    list->setGain(0.8f);
    list->stop(0.0f);
    // A 2 s fade towards gain 0.8 starts at gain 0. Each expectation lags the time passed by one
    // update: the first update(0.5) leaves 0, then each further update adds 0.8 × 0.5 / 2 = 0.2.
    // The gain reaches 0.8 at the fifth update and stays there at the sixth.
    list->play(2.0f);
    EXPECT_FLOAT_EQ(streamGain(list), 0.0f);
    const float expected[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.8f};
    for (float gain : expected) {
        manager()->update(0.5f);
        EXPECT_NEAR(streamGain(list), gain, 1e-5) << gain;
    }
    EXPECT_FALSE(manager()->isFadingIn(list.get()));
}

TEST_F(PlayListTest, FadeOutLowersThenStops) {
    Handle<PlayList> list = manager()->getPlayList("pl_long");
    list->play(0.0f);
    // stop with a fade clears isPlaying at once, but the stream keeps its source while the gain
    // falls, one step behind as in the fade-in: 1.0, then 0.5. The third update of 0.5 s gives up
    // the source and ends the fade-out.
    list->stop(1.0f);
    EXPECT_FALSE(list->isPlaying());
    const float expected[] = {1.0f, 0.5f};
    for (float gain : expected) {
        manager()->update(0.5f);
        EXPECT_NEAR(streamGain(list), gain, 1e-5);
        EXPECT_NE(getStream(list->getStreamId())->source(), 0u);
    }
    manager()->update(0.5f);
    EXPECT_EQ(getStream(list->getStreamId())->source(), 0u);
    EXPECT_FALSE(manager()->isFadingOut(list.get()));
}

TEST_F(PlayListTest, GamePauseStopsFadeOutsAndDropsFadeIns) {
    Handle<PlayList> fading = manager()->getPlayList("pl_long");
    fading->play(0.0f);
    fading->stop(2.0f);
    // Pausing ends a fade-out at once: the source goes, and resuming does not bring the list back.
    manager()->pauseAllPlayLists();
    EXPECT_EQ(getStream(fading->getStreamId())->source(), 0u);
    manager()->resumePlayLists();
    EXPECT_FALSE(fading->isPlaying());

    fading->play(2.0f);
    manager()->update(0.5f);
    // A pause during a fade-in keeps the list playing. On resume the fade is dropped and the gain
    // jumps to the full value of 1.0 instead of going on rising.
    manager()->pauseAllPlayLists();
    EXPECT_TRUE(fading->isPlaying());
    manager()->resumePlayLists();
    EXPECT_FALSE(manager()->isFadingIn(fading.get()));
    EXPECT_FLOAT_EQ(streamGain(fading), 1.0f);

    // Unlinking while held cancels the fades but keeps the list.
    fading->stop(2.0f);
    // The handle `fading` still holds the list, so unlinking only cancels its fade-out and the
    // identifier stays linked.
    manager()->unlinkPlayList("pl_long");
    EXPECT_FALSE(manager()->isFadingOut(fading.get()));
    EXPECT_EQ(manager()->linkedPlayListIdentifiers(), std::vector<std::string>{"pl_long"});
}

TEST_F(PlayListTest, EmptyAndMissingLists) {
    Handle<PlayList> empty = manager()->getPlayList("pl_empty");
    empty->setLoop(true);
    // Even with loop set, an empty list does not start and keeps index -1, so looping never spins
    // on zero musics.
    empty->play(0.0f);
    EXPECT_FALSE(empty->isPlaying());
    EXPECT_EQ(empty->getCurrentIndex(), -1);
    // Linking prepares the first music, so a list whose first music is missing fails in
    // getPlayList itself.
    EXPECT_THROW(manager()->getPlayList("pl_missing"), std::exception);

    // A missing next music stops the list during the frame update instead of
    // throwing out of it.
    Handle<PlayList> gap = manager()->getPlayList("pl_gap");
    // Here only the second music is missing. The failure shows up while moving on during update:
    // it is written to stderr, the list stops, and its stream id goes back to 0.
    gap->play(0.0f);
    testing::internal::CaptureStderr();
    const bool stopped = qvtest::pumpUntil([&] { return !gap->isPlaying(); });
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(report.find("Data error in pl_gone.ogg: the play list's next music cannot be played: Cannot locate sound "
                          "file pl_gone.ogg"),
              0u)
        << report;
    EXPECT_NE(report.find("; the list stops\n"), std::string::npos) << report;
    EXPECT_EQ(gap->getStreamId(), 0);
}

TEST_F(PlayListTest, LuaPlayListMethods) {
    // The cases run one after another against the same global p, so each one relies on the calls
    // before it. The pause case expects isPlaying to stay true.
    const std::pair<const char*, const char*> cases[] = {
        {"p = SoundManager.getPlayList('pl_long') p:setGain(0.5) return p:getGain()", "0.5"},
        {"p:setPitch(1.25) return p:getPitch()", "1.25"},
        {"p:setLoop(true) return p:getLoop()", "true"},
        {"p:play() return p:isPlaying()", "true"},
        {"p:pause() return p:isPlaying()", "true"},
        {"p:stop() return p:isPlaying()", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(qvtest::luaResult(c.first), c.second) << c.first;
    // Clears p and collects garbage so that Lua no longer holds the list when TearDown resets the
    // manager.
    qvtest::luaError("p = nil collectgarbage()");
}

}  // namespace
