// The subtitles overlay: the demo's subtitles movie behind the template
// "subtitles", driven by the engine's four calls and by the Lua class
// SubtitlesManager; without the template nothing is shown and nothing fails.
#include "fmovies/FMoviesTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"
#include "tests/support/OgreTestLog.h"
#include "tools/DemoMovies/DemoMovieBuilder.h"

using fmoviestest::luaValue;
using fmoviestest::runLua;
using qv::resource::FMovieOverlay;
using qv::resource::SubtitlesManager;

namespace {

// Paths resolve against QV_SOURCE_DIR when it is set, otherwise against ../.. from the working
// directory, so with no variable "demo/movies/subtitles.movie.xml" becomes
// "../../demo/movies/subtitles.movie.xml".
std::string sourceFile(const std::string& path) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    return std::string(source ? source : "../..") + "/" + path;
}

// The manager is a process-wide singleton, so each test starts from a freshly reset overlay and
// ends by releasing it; the template is added in both SetUp and TearDown because one test removes
// it from the archive.
class SubtitlesManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fmoviestest::addMovieFile("subtitles.swf",
                                  qv::demomovies::buildMovieFile(sourceFile("demo/movies/subtitles.movie.xml")));
        fmoviestest::addOverlayTemplate("subtitles", "subtitles.swf");
        subtitles()->reset();
        // Every test reads the overlay afterwards, so a reset that found no template stops the
        // test here.
        ASSERT_TRUE(subtitles()->overlay());
    }
    void TearDown() override {
        fmoviestest::addOverlayTemplate("subtitles", "subtitles.swf");
        subtitles()->release();
    }
    static SubtitlesManager* subtitles() { return SubtitlesManager::getInstance(); }
    // What the subtitles movie's line shows: its text, whether it is
    // visible, and its place (24 at the top, 532 at the bottom).
    static std::string line() {
        // The overlay is dereferenced without a check, so this is called only where the template
        // is present.
        FMovieOverlay* overlay = subtitles()->overlay();
        return overlay->getVariableString("line.subtitleText") + "|" +
               (overlay->getVariableBoolean("line._visible") ? "shown" : "hidden") + "|" +
               std::to_string(int(overlay->getVariableDouble("line._y")));
    }
};

TEST_F(SubtitlesManagerTest, TheEngineFillsShowsPlacesAndHidesTheLine) {
    // Before any call the line is empty, hidden and at the bottom.
    EXPECT_EQ(line(), "|hidden|532");
    // Steps run in order on one overlay, so each expected line includes the effects of all earlier
    // steps; LF is not a cutting character, so "Up<LF>x" matches no position and the line goes
    // back to the bottom (532) after being at the top.
    struct Step {
        const char* what;
        void (*call)(SubtitlesManager*);
        const char* line;
    } steps[] = {
        {"setText", [](SubtitlesManager* s) { s->setText(u"Welcome, \u00e9l\u00e8ve!"); }, "Welcome, \u00e9l\u00e8ve!|hidden|532"},
        {"showText", [](SubtitlesManager* s) { s->showText(true); }, "Welcome, \u00e9l\u00e8ve!|shown|532"},
        {"setTextPosition Up", [](SubtitlesManager* s) { s->setTextPosition("Up"); }, "Welcome, \u00e9l\u00e8ve!|shown|24"},
        // The position text is cut at ',', TAB and CR: the first piece decides.
        {"setTextPosition Down,Up", [](SubtitlesManager* s) { s->setTextPosition("Down,Up"); }, "Welcome, \u00e9l\u00e8ve!|shown|532"},
        {"setTextPosition Up<TAB>x", [](SubtitlesManager* s) { s->setTextPosition("Up\tx"); }, "Welcome, \u00e9l\u00e8ve!|shown|24"},
        {"setTextPosition Up<LF>x", [](SubtitlesManager* s) { s->setTextPosition("Up\nx"); }, "Welcome, \u00e9l\u00e8ve!|shown|532"},
        {"hideText", [](SubtitlesManager* s) { s->showText(false); }, "Welcome, \u00e9l\u00e8ve!|hidden|532"},
    };
    for (const Step& step : steps) {
        step.call(subtitles());
        EXPECT_EQ(line(), step.line) << step.what;
    }
}

TEST_F(SubtitlesManagerTest, ScriptsShowMoveAndOrderTheOverlayUntilTheReset) {
    FMovieOverlay* overlay = subtitles()->overlay();
    EXPECT_EQ(luaValue("return SubtitlesManager.isVisible()"), "false");
    ASSERT_EQ(runLua("SubtitlesManager.setVisible(true) SubtitlesManager.setZOrder(7)"
                     " SubtitlesManager.changeViewport(0.25, 0, 0.5, 0.2)"), "");
    EXPECT_EQ(luaValue("return SubtitlesManager.isVisible()"), "true");
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(luaValue("return SubtitlesManager.getZOrder()"), "7");
    // Bottom-left corner given, y from the bottom: the top edge is 0.8 from the top.
    EXPECT_FLOAT_EQ(overlay->x(), 0.25f);
    EXPECT_FLOAT_EQ(overlay->y(), 0.8f);
    // Width and height pass through unchanged; only y is converted.
    EXPECT_FLOAT_EQ(overlay->width(), 0.5f);
    EXPECT_FLOAT_EQ(overlay->height(), 0.2f);

    // The reset loads a fresh overlay: hidden, z-order 0.
    subtitles()->reset();
    // The manager holds a new overlay after the reset, so the script values below come from it
    // rather than from the old one.
    EXPECT_NE(subtitles()->overlay(), nullptr);
    EXPECT_EQ(luaValue("return SubtitlesManager.isVisible()"), "false");
    EXPECT_EQ(luaValue("return SubtitlesManager.getZOrder()"), "0");
}

TEST_F(SubtitlesManagerTest, WithoutTheTemplateNothingIsShownAndOneLineIsLogged) {
    // Removing the template makes the next reset find nothing to load.
    fmoviestest::archive().remove("subtitles");
    subtitles()->reset();
    EXPECT_EQ(subtitles()->overlay(), nullptr);
    // The log is drained first so that only lines from the three calls below are counted.
    qvtest::takeOgreLogLines();
    subtitles()->setText(u"lost");
    subtitles()->showText(true);
    subtitles()->setTextPosition("Up");
    size_t said = 0;
    for (const std::string& line : qvtest::takeOgreLogLines())
        said += line.find("no \"subtitles\" overlay") != std::string::npos;
    // Three calls made without an overlay log the missing template once, not once per call.
    EXPECT_EQ(said, 1u);
    // The Lua calls still return no error, while the state they would change stays hidden with
    // z-order 0.
    ASSERT_EQ(runLua("SubtitlesManager.setVisible(true) SubtitlesManager.setZOrder(3)"
                     " SubtitlesManager.changeViewport(0, 0, 1, 1)"), "");
    EXPECT_EQ(luaValue("return SubtitlesManager.isVisible()"), "false");
    EXPECT_EQ(luaValue("return SubtitlesManager.getZOrder()"), "0");
}

}  // namespace
