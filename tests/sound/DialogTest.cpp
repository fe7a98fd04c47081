/*
 * Exercises Dialog through SoundManager on a test sound engine. Audio files and dialog archive
 * entries are registered once and shared by every test, while the recorded overlay calls are
 * cleared before each test and the manager is reset after it. Time is driven by bumping
 * qvtest::clockMs and calling update, and markers fire from that clock. The cases cover choice of
 * language variant, marker parsing and order, subtitle timing while the game clock is paused,
 * pause, resume and stop, pitch correction, fade-out, and end of stream through the Lua binding.
 */
#include <AL/al.h>

#include "OgreChanges/PausableTimer.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Resource/Sound/Dialog.h"
#include "Quivrance/Resource/Sound/SoundManager.h"
#include "sound/SoundTestEnvironment.h"

using qv::core::Handle;
using namespace qv::resource;
using qv::core::sound::getStream;

namespace {

// UK has markers at 1.0, 1.0, 2.0 and 2.5; FR has one at 0.5; XX appears on one marker only. Only
// the first marker gives a position; the others read Down.
const char* const markersXml =
    "<markers>"
    "<marker name='TXT_TITLE_036' pos='Up'><language name='UK' time='1.0'/><language name='FR' time='0.5'/></marker>"
    "<marker name='TXT_BLANK_END'><language name='UK' time='2.0'/><language name='XX' time='0.1'/></marker>"
    "<marker name='txt_blank'><language name='UK' time='2.5'/></marker>"
    "<marker name='SECOND_AT_ONE'><language name='UK' time='1.0'/></marker>"
    "</markers>";

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        qvtest::ensureSoundEngine();
        // A static flag, so the files and archive entries are added once for the whole process and
        // every test shares them.
        static bool files = false;
        if (!files) {
            files = true;
            qvtest::addOgg("dlg_line.ogg", 1, 8000, 4.0);
            qvtest::addOgg("dlg_plain.ogg", 1, 8000, 0.1);
            qvtest::addOgg("dlg_plain_UK.ogg", 1, 8000, 0.2);
            qvtest::addOgg("dlg_only.ogg", 1, 8000, 0.1);
            qvtest::addOgg("dlg_short.ogg", 1, 8000, 0.1);
            auto& a = qvtest::archive();
            a.add("dlg_main", 19, std::string("<dialog><dialogFile>dlg_line.ogg</dialogFile>") + markersXml + "</dialog>");
            a.add("dlg_variant", 19, "<dialog><dialogFile>dlg_plain.ogg</dialogFile></dialog>");
            a.add("dlg_no_variant", 19, "<dialog><dialogFile>dlg_only.ogg</dialogFile></dialog>");
            a.add("dlg_short", 19, "<dialog><dialogFile>dlg_short.ogg</dialogFile></dialog>");
            // This entry names an audio file that is never added, so getDialog throws for it.
            a.add("dlg_bad", 19, "<dialog><dialogFile>dlg_missing.ogg</dialogFile></dialog>");
        }
        qvtest::overlayCalls().clear();
    }
    // Resetting the manager keeps dialogs and playback from carrying over into the next test.
    void TearDown() override { manager()->reset(); }
    static SoundManager* manager() { return SoundManager::getInstance(); }
    // Update is passed zero elapsed time, so marker timing depends on clockMs and not on update's
    // argument.
    static void advanceClock(std::uint32_t ms) {
        qvtest::clockMs += ms;
        manager()->update(0.0f);
    }
};

TEST_F(DialogTest, LanguageVariantIsPreferredWhenItExists) {
    // dlg_plain has a _UK file, which is chosen; dlg_only has none, so the plain name is kept.
    EXPECT_EQ(manager()->getDialog("dlg_variant")->getSourceName(), "dlg_plain_UK.ogg");
    EXPECT_EQ(manager()->getDialog("dlg_no_variant")->getSourceName(), "dlg_only.ogg");
    EXPECT_ANY_THROW(manager()->getDialog("dlg_bad"));
    // Only dialogs that loaded are listed, and in name order: dlg_variant was loaded first but is
    // listed second, and dlg_bad is absent.
    EXPECT_EQ(manager()->linkedDialogIdentifiers(), (std::vector<std::string>{"dlg_no_variant", "dlg_variant"}));
}

TEST_F(DialogTest, MarkersAreKeptPerLanguageInTimeOrder) {
    Handle<Dialog> dialog = manager()->getDialog("dlg_main");
    const auto& markers = dialog->markers();
    // Markers are keyed by language index: 1 is UK and 0 is FR, and 3 is used for German further
    // down.
    ASSERT_EQ(markers.count(1), 1u);  // UK
    ASSERT_EQ(markers.count(0), 1u);  // FR
    EXPECT_EQ(markers.size(), 2u);    // XX is no language of the table
    std::vector<std::string> uk;
    // substr(0, 3) keeps "1.0" out of std::to_string's "1.000000".
    for (const auto& m : markers.at(1)) uk.push_back(m.key + "@" + std::to_string(m.time).substr(0, 3) + ":" + m.position);
    // The two markers at 1.0 keep their document order.
    EXPECT_EQ(uk, (std::vector<std::string>{"TXT_TITLE_036@1.0:Up", "SECOND_AT_ONE@1.0:Down", "TXT_BLANK_END@2.0:Down",
                                            "txt_blank@2.5:Down"}));
    EXPECT_EQ(markers.at(0).front().time, 0.5);
}

// Times are leading decimal numbers: "nan" and "0x10" read 0, and a time
// no play reaches is said, naming the description, and left out, so the
// markers keep an order.
TEST_F(DialogTest, MarkerTimesAreLeadingDecimalNumbersWithinABillionSeconds) {
    // nan and 0x10 are not leading decimal numbers, so they read 0; 1e99 is beyond 1e9, so it is
    // reported and dropped.
    qvtest::archive().add("dlg_times", 19,
                          "<dialog><dialogFile>dlg_line.ogg</dialogFile><markers>"
                          "<marker name='LATE'><language name='UK' time='2'/></marker>"
                          "<marker name='NAN'><language name='UK' time='nan'/></marker>"
                          "<marker name='HEX'><language name='UK' time='0x10'/></marker>"
                          "<marker name='NEVER'><language name='UK' time='1e99'/></marker>"
                          "</markers></dialog>");
    testing::internal::CaptureStderr();
    Handle<Dialog> dialog = manager()->getDialog("dlg_times");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in dialog dlg_times: marker NEVER time 1e+99 is not within -1e+09 to 1e+09; the entry is "
              "skipped\n");
    std::vector<std::string> uk;
    for (const auto& m : dialog->markers().at(1)) uk.push_back(m.key + "@" + std::to_string(m.time).substr(0, 3));
    // The two zero times keep their document order ahead of LATE at 2.
    EXPECT_EQ(uk, (std::vector<std::string>{"NAN@0.0", "HEX@0.0", "LATE@2.0"}));
}

TEST_F(DialogTest, MarkersFireOnTheDialogClock) {
    Handle<Dialog> dialog = manager()->getDialog("dlg_main");
    dialog->play();
    EXPECT_TRUE(dialog->isPlaying());
    // A marker fires only once the time has passed it: at exactly 1.0 nothing fires, and at 1.001
    // both 1.0 markers fire, three overlay calls each.
    advanceClock(1000);  // exactly 1.0 s: nothing yet
    EXPECT_TRUE(qvtest::overlayCalls().empty());
    advanceClock(1);
    EXPECT_EQ(qvtest::overlayCalls(),
              (std::vector<std::string>{"setText(QvLauncher)", "showText", "setTextPosition(Up)",
                                        "setText(SECOND_AT_ONE)", "showText", "setTextPosition(Down)"}));
    qvtest::overlayCalls().clear();
    // A single update that passes two markers gives a hide for the one at 2.0, then the full show
    // sequence for txt_blank at 2.5.
    advanceClock(1600);  // passes 2.0 and 2.5 in one frame
    EXPECT_EQ(qvtest::overlayCalls(), (std::vector<std::string>{"hideText", "setText(txt_blank)", "showText",
                                                                "setTextPosition(Down)"}));
    qvtest::overlayCalls().clear();
    dialog->stop();
    // Stopping a playing dialog hides the text and drops it from the manager's playing set.
    EXPECT_EQ(qvtest::overlayCalls(), std::vector<std::string>{"hideText"});
    EXPECT_FALSE(manager()->isPlayingDialog(dialog.get()));
}

// The subtitle clock is the game's clock: while a script or the debugger
// holds it (GameManager.pause), no marker comes due.
TEST_F(DialogTest, MarkersWaitWhileTheGameClockIsPaused) {
    Handle<Dialog> dialog = manager()->getDialog("dlg_main");
    dialog->play();
    advanceClock(900);
    // Game time is 0.9 here; the 3000 ms while paused add nothing, so 100 ms more makes exactly
    // 1.0 and the next 1 ms fires the markers.
    qv::ogre::gameTimer().setPaused(true);
    advanceClock(3000);
    EXPECT_TRUE(qvtest::overlayCalls().empty());
    qv::ogre::gameTimer().setPaused(false);
    advanceClock(100);  // exactly 1.0 s of game time
    EXPECT_TRUE(qvtest::overlayCalls().empty());
    advanceClock(1);
    EXPECT_EQ(qvtest::overlayCalls().size(), 6u);
    EXPECT_NEAR(dialog->getTime(), 1.001, 1e-9);
}

TEST_F(DialogTest, OnlyTheCurrentLanguageMarkersFire) {
    // Creates the language text files so the localization manager can load one and switch
    // languages.
    for (const char* suffix : {"_UK", "_FR", "_GER"}) qvtest::addFile(std::string("texts") + suffix + ".lua", "_LK = {}\n");
    auto* localization = qv::core::LocalizationManager::getInstance();
    localization->loadFile(qvtest::soundFolder() + "/texts_UK.lua");
    Handle<Dialog> dialog = manager()->getDialog("dlg_main");

    localization->setCurrentLanguage(0);  // French: its marker is at 0.5 s
    dialog->play();
    // 501 ms passes the FR marker at 0.5, so one marker gives three overlay calls.
    advanceClock(501);
    EXPECT_EQ(qvtest::overlayCalls().size(), 3u);
    EXPECT_EQ(qvtest::overlayCalls().back(), "setTextPosition(Up)");
    dialog->stop();

    localization->setCurrentLanguage(3);  // German: no markers at all
    qvtest::overlayCalls().clear();
    dialog->play();
    advanceClock(3000);
    EXPECT_TRUE(qvtest::overlayCalls().empty());
    dialog->stop();
    // Switches back to UK (index 1), the language the other tests expect.
    localization->setCurrentLanguage(1);
}

TEST_F(DialogTest, PauseHoldsTheClockAndResumeRefiresTheCurrentMarker) {
    Handle<Dialog> dialog = manager()->getDialog("dlg_main");
    dialog->play();
    advanceClock(1500);
    qvtest::overlayCalls().clear();
    manager()->pauseAllDialogs();
    EXPECT_FALSE(dialog->isPlaying());
    // The clock moves while the dialogs are paused, and none of that time is counted: the dialog
    // time stays 1.5.
    qvtest::clockMs += 3000;
    manager()->resumeDialogs();
    EXPECT_TRUE(dialog->isPlaying());
    advanceClock(0);
    EXPECT_NEAR(dialog->getTime(), 1.5, 1e-9);
    // Resuming fires again both markers at or before 1.5 s: 2 × 3 calls.
    EXPECT_EQ(qvtest::overlayCalls().size(), 6u);  // both markers before 1.5 s again

    // Stopping a paused dialog leaves its text; the next play starts at 0.
    dialog->pause();
    qvtest::overlayCalls().clear();
    dialog->stop();
    EXPECT_TRUE(qvtest::overlayCalls().empty());
    dialog->play();
    advanceClock(100);
    EXPECT_NEAR(dialog->getTime(), 0.1, 1e-9);
}

TEST_F(DialogTest, RemovedSubtitlesStayAwayUntilTheNextPlay) {
    Handle<Dialog> dialog = manager()->getDialog("dlg_main");
    dialog->play();
    // Only one hide is recorded; after 3 s of clock no marker shows anything.
    dialog->removeSubtitles();
    EXPECT_EQ(qvtest::overlayCalls(), std::vector<std::string>{"hideText"});
    advanceClock(3000);
    EXPECT_EQ(qvtest::overlayCalls().size(), 1u);
    EXPECT_TRUE(dialog->isPlaying());

    // The audio lags three seconds behind the clock: it is sped up, but only
    // once more than 0.03 s of it has played.
    auto* stream = getStream(dialog->getStreamId());
    EXPECT_FLOAT_EQ(stream->pitch, 1.0f);
    // By now the audio is almost 3 s behind the clock, far outside the ±0.2 band, so the next
    // update raises the pitch to 1.1 on both the stream and the AL source.
    ASSERT_TRUE(qvtest::pumpUntil([&] { return stream->position() > 0.05; }, 0.0f));
    manager()->update(0.0f);
    EXPECT_FLOAT_EQ(stream->pitch, 1.1f);
    ALfloat sourcePitch = 0;
    alGetSourcef(stream->source(), AL_PITCH, &sourcePitch);
    EXPECT_FLOAT_EQ(sourcePitch, 1.1f);
}

TEST_F(DialogTest, PitchSteersAudioTowardsTheClock) {
    // The first argument is 5.0 plus the offset in the first column. Offsets of ±0.2 keep the
    // pitch at 1.0; 0.26 or more gives 1.1, and -0.3 or less gives 0.9. The step stays the same
    // however large the gap, as the -2.0 case shows.
    const double cases[][2] = {{0.3, 1.1}, {0.2, 1.0}, {-0.2, 1.0}, {-0.3, 0.9}, {0.26, 1.1}, {-2.0, 0.9}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(Dialog::correctedPitch(5.0 + c[0], 5.0), float(c[1])) << c[0];
}

TEST_F(DialogTest, FadeOutLowersGainThenStopsAndRestoresIt) {
    Handle<Dialog> dialog = manager()->getDialog("dlg_main");
    // Fading out a dialog that is not playing starts no fade.
    dialog->fadeOut(1.0f);  // not playing: nothing
    EXPECT_FALSE(manager()->isFadingOut(dialog.get()));
    dialog->setGain(0.8f);
    dialog->play();
    dialog->fadeOut(1.0f);
    auto* stream = getStream(dialog->getStreamId());
    // After the first 0.5 s the gain is still 0.8; after the next it is 0.4. A third update stops
    // the dialog, puts the gain back to 0.8 and releases the source (0).
    manager()->update(0.5f);
    EXPECT_NEAR(stream->gain, 0.8f, 1e-6);
    manager()->update(0.5f);
    EXPECT_NEAR(stream->gain, 0.4f, 1e-6);
    EXPECT_TRUE(dialog->isPlaying());
    manager()->update(0.5f);
    EXPECT_FALSE(dialog->isPlaying());
    EXPECT_FLOAT_EQ(stream->gain, 0.8f);
    EXPECT_EQ(stream->source(), 0u);
}

TEST_F(DialogTest, EndOfStreamStopsTheDialog) {
    // dlg_short lasts 0.1 s, so its stream ends and the dialog stops without a stop call.
    EXPECT_EQ(qvtest::luaError("d = SoundManager.getDialog('dlg_short') d:play()"), "");
    EXPECT_EQ(qvtest::luaResult("return d:isPlaying()"), "true");
    Handle<Dialog> dialog = manager()->getDialog("dlg_short");
    ASSERT_TRUE(qvtest::pumpUntil([&] { return !dialog->isPlaying(); }));
    EXPECT_FALSE(manager()->isPlayingDialog(dialog.get()));
    EXPECT_EQ(qvtest::luaResult("d:setGain(0.5) return d:getGain()"), "0.5");
    // Drops the Lua reference and runs a collection, so the handle does not stay alive into the
    // reset.
    qvtest::luaError("d = nil collectgarbage()");
}

}  // namespace
