/*
 * Checks SoundManager as a whole: linking and unlinking sound templates, play lists and dialogs
 * through the Resource registry, refusal of missing descriptions, the Lua identifier queries, the
 * statistics it reports, and how the game's pause, resume and reset reach every kind of sound.
 * SetUp adds the files and descriptions once, then resets the manager before each test, and
 * TearDown resets it again after. The linked-identifier lists the tests compare therefore start
 * empty.
 */
#include <AL/al.h>

#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Sound/Dialog.h"
#include "Quivrance/Resource/Sound/PlayList.h"
#include "Quivrance/Resource/Sound/Sound.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "sound/SoundTestEnvironment.h"

using qv::core::Handle;
using namespace qv::resource;

namespace {

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureSoundEngine();
        static bool files = false;
        if (!files) {
            files = true;
            qvtest::addOgg("mgr_beep.ogg", 1, 8000, 0.1);
            qvtest::addOgg("mgr_loop.ogg", 1, 8000, 0.5);
            qvtest::addOgg("mgr_music.ogg", 2, 8000, 4.0);
            qvtest::addOgg("mgr_line.ogg", 1, 8000, 4.0);
            auto& a = qvtest::archive();
            a.add("mgr_tpl_a", 16, "<soundTemplate><soundName>mgr_beep</soundName></soundTemplate>");
            a.add("mgr_tpl_b", 16, "<soundTemplate><soundName>mgr_beep</soundName></soundTemplate>");
            a.add("mgr_tpl_loop",
                  16, "<soundTemplate><soundName>mgr_loop</soundName><loop>true</loop></soundTemplate>");
            a.add("mgr_music", 18, "<musicPlayList><music>mgr_music.ogg</music></musicPlayList>");
            a.add("mgr_dialog", 19, "<dialog><dialogFile>mgr_line.ogg</dialogFile></dialog>");
        }
        // Resetting here as well as in TearDown makes sure the exact identifier lists expected
        // below hold whatever ran earlier in the process.
        manager()->reset();
    }
    void TearDown() override { manager()->reset(); }
    static SoundManager* manager() { return SoundManager::getInstance(); }
};

TEST_F(SoundManagerTest, LinkAndUnlinkByIdentifierThroughTheRegistry) {
    Resource::link("mgr_tpl_b");
    Resource::link("mgr_tpl_a");
    Resource::link("mgr_music");
    Resource::link("mgr_dialog");
    // mgr_tpl_b was linked first, yet the identifiers come back sorted by name rather than in the
    // order they were linked.
    EXPECT_EQ(manager()->linkedSoundTemplateIdentifiers(), (std::vector<std::string>{"mgr_tpl_a", "mgr_tpl_b"}));
    EXPECT_EQ(manager()->linkedPlayListIdentifiers(), std::vector<std::string>{"mgr_music"});
    EXPECT_EQ(manager()->linkedDialogIdentifiers(), std::vector<std::string>{"mgr_dialog"});

    // Resource::get hands back the object of the right kind for each identifier, whichever manager
    // list holds it.
    EXPECT_NE(dynamic_cast<Dialog*>(Resource::get("mgr_dialog").get()), nullptr);
    EXPECT_NE(dynamic_cast<PlayList*>(Resource::get("mgr_music").get()), nullptr);
    EXPECT_NE(dynamic_cast<SoundTemplate*>(Resource::get("mgr_tpl_a").get()), nullptr);

    // Held elsewhere: the unlink is refused; afterwards it goes through.
    Handle<PlayList> held = manager()->getPlayList("mgr_music");
    Resource::unlink("mgr_music");
    EXPECT_EQ(manager()->linkedPlayListIdentifiers().size(), 1u);
    held.release();
    Resource::unlink("mgr_music");
    Resource::unlink("mgr_tpl_a");
    // Unlinking an identifier that was never linked is expected to do nothing.
    manager()->unlinkSoundTemplate("not linked at all");
    EXPECT_TRUE(manager()->linkedPlayListIdentifiers().empty());
    EXPECT_EQ(manager()->linkedSoundTemplateIdentifiers(), std::vector<std::string>{"mgr_tpl_b"});

    Handle<Dialog> dialog = manager()->getDialog("mgr_dialog");
    // Removes mgr_tpl_b, which nothing holds, but keeps the dialog that `dialog` still holds.
    manager()->unlinkUnreferenced();
    EXPECT_TRUE(manager()->linkedSoundTemplateIdentifiers().empty());
    EXPECT_EQ(manager()->linkedDialogIdentifiers(), std::vector<std::string>{"mgr_dialog"});
}

TEST_F(SoundManagerTest, MissingDescriptionLinksNothing) {
    // A failed get throws runtime_error and must not leave a half-linked entry behind.
    EXPECT_THROW(manager()->getDialog("no_such_dialog"), std::runtime_error);
    EXPECT_THROW(manager()->getPlayList("no_such_list"), std::runtime_error);
    EXPECT_TRUE(manager()->linkedDialogIdentifiers().empty());
    EXPECT_TRUE(manager()->linkedPlayListIdentifiers().empty());
}

TEST_F(SoundManagerTest, LuaIdentifierListsAndHandles) {
    manager()->linkSoundTemplate("mgr_tpl_a");
    EXPECT_EQ(qvtest::luaError("SoundManager.linkDialog('mgr_dialog') d = SoundManager.getDialog('mgr_dialog')"
                               " p = SoundManager.getPlayList('mgr_music')"),
              "");
    const std::pair<const char*, const char*> cases[] = {
        {"return SoundManager.nbLinkedSoundTemplates()", "1"},
        {"return SoundManager.getLinkedSoundTemplateIdentifier(0)", "mgr_tpl_a"},
        {"return SoundManager.getLinkedSoundTemplateIdentifier(1)", ""},
        {"return SoundManager.nbLinkedDialogs()", "1"},
        {"return SoundManager.getLinkedDialogIdentifier(-1)", ""},
        {"return SoundManager.getLinkedDialogIdentifier(0)", "mgr_dialog"},
        {"return SoundManager.nbLinkedPlaylists()", "1"},
        {"return SoundManager.getLinkedPlaylistIdentifier(0)", "mgr_music"},
        {"return d:referenceCount()", "2"},
        {"return p:isPlaying()", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(qvtest::luaResult(c.first), c.second) << c.first;
    // Releases the Lua handles d and p before TearDown resets the manager.
    qvtest::luaError("d = nil p = nil collectgarbage()");
}

TEST_F(SoundManagerTest, StatisticsCountEveryKind) {
    qv::core::Statistics statistics;
    // Right after the reset in SetUp, every sound counter is 0 and no identifier has an entry.
    manager()->notify(statistics);
    auto& sound = statistics.child("Quivrance").child("Sound");
    for (const char* name : {"Sound Template", "Sound 2D", "Dialog", "PlayList"})
        EXPECT_EQ(sound.child(name).ownValue(), 0u) << name;
    EXPECT_TRUE(statistics.child("Identifier").children().empty());

    Handle<Sound> s = manager()->instanciateSoundFromTemplate("mgr_tpl_a");
    // The second notify updates the same Statistics object in place, so `sound`, taken before it,
    // shows the new counts. One instance made from mgr_tpl_a counts one template, one 2D sound and
    // 2 under its identifier.
    manager()->notify(statistics);
    EXPECT_EQ(sound.child("Sound Template").ownValue(), 1u);
    EXPECT_EQ(sound.child("Sound 2D").ownValue(), 1u);
    EXPECT_EQ(statistics.child("Identifier").child("mgr_tpl_a").ownValue(), 2u);
}

TEST_F(SoundManagerTest, PauseResumeAndResetReachEverySound) {
    Handle<Sound> looping = manager()->instanciateSoundFromTemplate("mgr_tpl_loop");
    Handle<Sound> once = manager()->instanciateSoundFromTemplate("mgr_tpl_a");
    Handle<PlayList> music = manager()->getPlayList("mgr_music");
    Handle<Dialog> dialog = manager()->getDialog("mgr_dialog");
    looping->play();
    once->play();
    music->play(0.0f);
    dialog->play();

    // The game's pause.
    manager()->pauseAllDialogs();
    manager()->pauseAllPlayLists();
    manager()->stopAllSounds();
    EXPECT_EQ(looping->source(), 0u);
    EXPECT_EQ(once->source(), 0u);
    EXPECT_FALSE(dialog->isPlaying());
    EXPECT_TRUE(music->isPlaying());
    auto* musicStream = qv::core::sound::getStream(music->getStreamId());
    EXPECT_EQ(qv::core::sound::sourceState(musicStream->source()), 2);

    // The game's resume: only the looping sound comes back.
    manager()->resumeDialogs();
    manager()->resumePlayLists();
    // Only the looping sound gets a source back. The one-shot sound stays without one.
    manager()->resumeSounds();
    EXPECT_TRUE(dialog->isPlaying());
    EXPECT_EQ(qv::core::sound::sourceState(musicStream->source()), 1);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_EQ(once->source(), 0u);

    // reset stops every sound, dialog and play list. The two Sound handles still alive stay in
    // sounds(), so stopAllSounds still reaches `looping` when it is played again.
    manager()->reset();
    EXPECT_EQ(looping->source(), 0u);
    EXPECT_FALSE(dialog->isPlaying());
    EXPECT_FALSE(manager()->isPlayingDialog(dialog.get()));
    EXPECT_FALSE(music->isPlaying());
    // Sounds that live on stay known: the game's pause still stops one played
    // after the reset, and a sound that goes leaves the set.
    EXPECT_EQ(manager()->sounds().size(), 2u);
    looping->play();
    manager()->stopAllSounds();
    EXPECT_EQ(looping->source(), 0u);
    once.release();
    // Releasing `once` removes it from sounds(), but both templates stay linked. They were held by
    // live sounds when the reset ran.
    EXPECT_EQ(manager()->sounds().size(), 1u);
    // Held objects stay linked; the rest is unlinked.
    EXPECT_EQ(manager()->linkedSoundTemplateIdentifiers(),
              (std::vector<std::string>{"mgr_tpl_a", "mgr_tpl_loop"}));
}

}  // namespace
