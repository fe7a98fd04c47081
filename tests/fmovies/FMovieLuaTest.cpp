// Movie overlays as scripts hold them: the classes FMoviesManager, FMovie and
// FMovieOverlay; variables and arrays of every kind, invoke, input, showing,
// restarting, background alpha, viewports and z-order.
#include "fmovies/FMoviesTestEnvironment.h"
#include "fmovies/ProbeMovie.h"

#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GMvKeyboardState.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Entity/EngineObjectFactories.h"
#include "Quivrance/Entity/StructFieldType.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"

#include <gtest/gtest.h>

using fmoviestest::luaValue;
using fmoviestest::runLua;
using qv::core::Handle;
using qv::resource::FMovieOverlay;

namespace {

// kRed is what the probe movie paints around (20, 20) of the 160 x 120 window once its overlay is
// shown; kWhite is the movie's own background, seen at (120, 20) only while setBackgroundAlpha(1)
// lets it cover the scene.
const fmoviestest::Rgb kRed{255, 0, 0}, kWhite{255, 255, 255};

// Each test starts with a fresh hidden overlay of the "probe" template in the Lua global `movie`.
// The tests drive it through Lua and check the result through luaValue, rendered pixels, or the
// C++ object that held() returns.
class FMovieLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fmoviestest::addMovieFile("probe.swf", fmoviestest::probeMovie());
        fmoviestest::addOverlayTemplate("probe", "probe.swf");
        // A fatal failure here skips the test body, so no test runs without `movie` set.
        ASSERT_EQ(runLua("movie = FMoviesManager.instanciateFMovieOverlayFromTemplate('probe')"), "");
    }
    void TearDown() override {
        // The global is cleared and collected first, so the script no longer holds the overlay;
        // unlinkUnreferenced can then drop the probe template instead of leaving it linked for the
        // next test.
        runLua("movie = nil; collectgarbage()");
        qv::resource::FMoviesManager::getInstance()->unlinkUnreferenced();
    }
    // The overlay the script holds.
    static Handle<FMovieOverlay> held() {
        // held() reads the same global the scripts use, converts it to a handle, and pops it so
        // the Lua stack is left as it was found.
        lua_State* L = fmoviestest::lua();
        lua_getglobal(L, "movie");
        Handle<FMovieOverlay> overlay = qv::core::luaToHandle<FMovieOverlay>(L, -1);
        lua_pop(L, 1);
        return overlay;
    }
};

TEST_F(FMovieLuaTest, RegistersTheClassesAndHandsOutOverlayHandles) {
    for (const char* name : {"FMovie", "FMovieOverlay", "FMoviesManager"})
        EXPECT_EQ(luaValue(std::string("return type(") + name + ")"), "table") << name;
    // The script's global is the only holder of a newly made overlay.
    EXPECT_EQ(luaValue("return movie:referenceCount()"), "1");
    // Methods of the base class reach the overlay through its handle.
    EXPECT_EQ(luaValue("return movie:isVisible()"), "false");
    // A new overlay starts hidden at z-order 0 and is pausable.
    EXPECT_EQ(luaValue("return movie:getZOrder()"), "0");
    EXPECT_EQ(luaValue("return movie:isPausable()"), "true");
    // A value that is no overlay is refused with Lua's argument error.
    EXPECT_NE(runLua("FMovie.isVisible(42)"), "");
}

TEST_F(FMovieLuaTest, SetsAndGetsVariablesOfEveryKind) {
    // The cases run in order on one overlay, so the getters after each setter see the values it
    // wrote. The probe starts with count 3, label "hello" and flag true.
    struct Case { const char* code; const char* result; } cases[] = {
        {"return movie:getVariableDouble('count')", "3"},
        {"return movie:getVariableString('label')", "hello"},
        {"return movie:getVariableBoolean('flag')", "true"},
        {"return movie:setVariableDouble('count', 4.5) and movie:getVariableDouble('count')", "4.5"},
        {"return movie:setVariableString('label', 'bye') and movie:getVariableString('label')", "bye"},
        {"return movie:setVariableBoolean('flag', false) and movie:getVariableBoolean('flag')", "false"},
        // A number is read from a string that holds one; other kinds give defaults.
        {"movie:setVariableString('text', '12'); return movie:getVariableDouble('text')", "12"},
        {"local n = movie:getVariableDouble('label'); return n ~= n", "true"},  // NaN, as the script sees it
        {"return movie:getVariableString('count')", ""},
        {"return movie:getVariableBoolean('missing')", "false"},
        {"return movie:getVariableDouble('missing')", "0"},
        {"return movie:getVariableString('missing')", ""},
        // A path that names nothing yet is made, and the setter says so.
        {"return movie:setVariableString('_root.madeHere', 'x') and movie:getVariableString('_root.madeHere')", "x"},
    };
    // On a failure, the Lua code is streamed beside the mismatch, so the failing case can be
    // found.
    for (const auto& c : cases) EXPECT_EQ(luaValue(c.code), c.result) << c.code;
}

TEST_F(FMovieLuaTest, SetsAndGetsArrayElementsOfEveryKind) {
    // The probe's `list` has three elements and is indexed from 0. Each write is read back by a
    // later case. The refused writes at 3 and -1 leave the size at 3. Reading the boolean at index
    // 2 gives 1, the same value returned where no array exists.
    struct Case { const char* code; const char* result; } cases[] = {
        {"return movie:getVariableArraySize('list')", "3"},
        {"return movie:getVariableArrayDouble('list', 1)", "2"},
        {"return movie:setVariableArrayDouble('list', 1, 7.5)", "true"},
        {"return movie:getVariableArrayDouble('list', 1)", "7.5"},
        // Past the end (or negative) is refused and changes nothing.
        {"return movie:setVariableArrayDouble('list', 3, 9)", "false"},
        {"return movie:setVariableArrayDouble('list', -1, 9)", "false"},
        {"return movie:getVariableArraySize('list')", "3"},
        {"return movie:setVariableArrayString('list', 0, 'first') and movie:getVariableArrayString('list', 0)", "first"},
        {"return movie:setVariableArrayBoolean('list', 2, true) and movie:getVariableArrayBoolean('list', 2)", "true"},
        {"return movie:getVariableArrayDouble('list', 2)", "1"},  // a boolean is not read as a number
        // No array: nothing read gives 1.0; a write makes the element.
        {"return movie:getVariableArrayDouble('none', 0)", "1"},
        {"return movie:getVariableArraySize('none')", "0"},
        {"return movie:setVariableArrayDouble('made', 0, 5) and movie:getVariableArrayDouble('made', 0)", "5"},
        {"return movie:setVariableArraySize('made', 4) and movie:getVariableArraySize('made')", "4"},
    };
    for (const auto& c : cases) EXPECT_EQ(luaValue(c.code), c.result) << c.code;
}

TEST_F(FMovieLuaTest, InvokesFunctionsWithTheArgumentTextCutIntoStrings) {
    // invoke splits its text into string arguments at commas, tabs and carriage returns, but not
    // at newlines or spaces. An empty text is still one argument, and a trailing comma adds an
    // empty one: 'a,' gives 2. Calling a function the movie lacks gives "".
    struct Case { const char* code; const char* result; } cases[] = {
        {"return movie:invoke('join', 'x,y')", "x-y"},
        {"return movie:invoke('join', '1,2')", "1-2"},  // strings, not numbers
        {"return movie:invoke('argc', '')", "1"},
        {"return movie:invoke('argc', 'a,,b')", "3"},
        {"return movie:invoke('argc', 'a,')", "2"},
        {"return movie:invoke('argc', 'a\\tb\\rc')", "3"},
        {"return movie:invoke('argc', 'a\\nb c')", "1"},
        {"return movie:invoke('nothing', 'a')", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(luaValue(c.code), c.result) << c.code;
}

TEST_F(FMovieLuaTest, ShowsRestartsAndSetsTheBackgroundAlpha) {
    // Before setVisible, the hidden overlay leaves the scene's background untouched.
    EXPECT_TRUE(fmoviestest::near(fmoviestest::renderFrame().at(20, 20), fmoviestest::kBackground));
    ASSERT_EQ(runLua("movie:setVisible(true)"), "");
    EXPECT_EQ(luaValue("return movie:isVisible()"), "true");
    fmoviestest::Frame frame = fmoviestest::renderFrame();
    EXPECT_TRUE(fmoviestest::near(frame.at(20, 20), kRed));
    EXPECT_TRUE(fmoviestest::near(frame.at(120, 20), fmoviestest::kBackground));
    // The movie's own background covers the scene at alpha 1.
    ASSERT_EQ(runLua("movie:setBackgroundAlpha(1)"), "");
    EXPECT_TRUE(fmoviestest::near(fmoviestest::renderFrame().at(120, 20), kWhite));
    ASSERT_EQ(runLua("movie:setBackgroundAlpha(0)"), "");
    EXPECT_TRUE(fmoviestest::near(fmoviestest::renderFrame().at(120, 20), fmoviestest::kBackground));

    // A half-second update moves the probe's `stage` from 1 to 2. restart then brings back both
    // `stage` and `count` at their starting values, dropping the 10 written just before.
    qv::resource::FMoviesManager::getInstance()->update(0.5f);
    EXPECT_EQ(luaValue("return movie:getVariableDouble('stage')"), "2");
    ASSERT_EQ(runLua("movie:setVariableDouble('count', 10); movie:restart()"), "");
    EXPECT_EQ(luaValue("return movie:getVariableDouble('stage')"), "1");
    EXPECT_EQ(luaValue("return movie:getVariableDouble('count')"), "3");
}

TEST_F(FMovieLuaTest, PlacesOverlaysByViewportFromTheBottomLeft) {
    ASSERT_EQ(runLua("movie:setVisible(true)"), "");
    // The first draw lays the overlay out in the window, so changeViewport has a window to measure
    // against.
    fmoviestest::renderFrame();
    // Fractions of the 160 x 120 window, counted from its bottom left. For "0.25, 0.9, 0.5, 0.5":
    // left is 0.25 * 160 = 40 and the size is 80 x 60. The bottom sits 0.9 * 120 = 108 up, which
    // would put the top above the window, so top is clamped to 0. The red probe is expected at
    // (redX, redY) inside each placement.
    struct Case { const char* viewport; int left, top, width, height; int redX, redY; } cases[] = {
        {"0, 0, 0.5, 0.5", 0, 60, 80, 60, 10, 70},      // the bottom-left quarter
        {"0.25, 0.9, 0.5, 0.5", 40, 0, 80, 60, 50, 10},  // the top edge clamped to the window
        {"-1, 0, 2, 1", 0, 0, 160, 120, 20, 20},         // everything clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewport);
        ASSERT_EQ(runLua(std::string("movie:changeViewport(") + c.viewport + ")"), "");
        const GViewport& viewport = held()->view()->GetViewport();
        EXPECT_EQ(viewport.Left, c.left);
        EXPECT_EQ(viewport.Top, c.top);
        EXPECT_EQ(viewport.Width, c.width);
        EXPECT_EQ(viewport.Height, c.height);
        EXPECT_TRUE(fmoviestest::near(fmoviestest::renderFrame().at(c.redX, c.redY), kRed));
    }
    // The z-order a script sets is the one the C++ overlay reports.
    ASSERT_EQ(runLua("movie:setZOrder(-3)"), "");
    EXPECT_EQ(luaValue("return movie:getZOrder()"), "-3");
    EXPECT_EQ(held()->getZOrder(), -3);
}

TEST_F(FMovieLuaTest, InjectsMouseAndKeysAtWindowFractions) {
    ASSERT_EQ(runLua("movie:setVisible(true)"), "");
    fmoviestest::renderFrame();
    // The player reports mouse positions in twips, 20 per pixel. So (0.5, 0.5) of the 160 x 120
    // window reads as (80 * 20, 60 * 20), and y = 1 is the top edge.
    GMvMovieRoot* view = held()->view();
    // Events wait in the movie's input queue for its next advance.
    auto inject = [&](const std::string& code) {
        ASSERT_EQ(runLua(code), "");
        // update(0) lets the movie take its queued events without advancing its time.
        qv::resource::FMoviesManager::getInstance()->update(0);
    };
    inject("movie:mouseMove(0.5, 0.5, 0)");
    EXPECT_FLOAT_EQ(view->GetMousePosition(0).x, 80 * 20);
    EXPECT_FLOAT_EQ(view->GetMousePosition(0).y, 60 * 20);
    // (0, 1) is the window's top-left corner.
    inject("movie:mouseMove(0, 1, 0)");
    EXPECT_FLOAT_EQ(view->GetMousePosition(0).x, 0);
    EXPECT_FLOAT_EQ(view->GetMousePosition(0).y, 0);
    inject("movie:mousePress(0, 0.25, 0.75, 0)");
    // Bit 0 of the button state is button 0, set by the press and cleared by the release.
    EXPECT_EQ(view->GetMouseButtonState(0) & 1u, 1u);
    inject("movie:mouseRelease(0, 0.25, 0.75, 0)");
    EXPECT_EQ(view->GetMouseButtonState(0) & 1u, 0u);

    inject("movie:keyPress(65)");
    EXPECT_TRUE(view->GetKeyboardState()->IsKeyDown(65));
    inject("movie:keyRelease(65)");
    EXPECT_FALSE(view->GetKeyboardState()->IsKeyDown(65));

    // The cursor count goes to the movie as an unsigned count, which the
    // player holds to 1..4: a negative count is a very large one.
    struct Count { const char* set; const char* reads; } counts[] = {
        {"2", "2"}, {"0", "1"}, {"9", "4"}, {"2.9", "2"}, {"-1", "4"},
    };
    for (const Count& c : counts) {
        // Each case first sets 1, so the count read back comes from this case's call and not an
        // earlier one.
        ASSERT_EQ(runLua("movie:setCursorCount(1); movie:setCursorCount(" + std::string(c.set) + ")"), "");
        EXPECT_EQ(luaValue("return movie:getCursorCount()"), c.reads) << c.set;
    }
}

// NaN, or a point no window holds, reached the movie's pixel and twip
// conversions; each is an argument error that moves nothing.
TEST_F(FMovieLuaTest, NumbersAMovieCannotPlaceAreArgumentErrorsAndChangeNothing) {
    ASSERT_EQ(runLua("movie:setVisible(true)"), "");
    // The manager lays overlays out in the window at its first draw.
    fmoviestest::renderFrame();
    // The full-window viewport and centred mouse give every case the same known starting state.
    ASSERT_EQ(runLua("movie:changeViewport(0, 0, 1, 1) movie:mouseMove(0.5, 0.5, 0)"), "");
    auto* manager = qv::resource::FMoviesManager::getInstance();
    manager->update(0);
    // state() joins the overlay's placement and its mouse position in twips into one string, so a
    // refused call can be checked to have moved none of them.
    auto state = [&] {
        FMovieOverlay* overlay = held().get();
        const auto mouse = overlay->view()->GetMousePosition(0);
        return std::to_string(overlay->x()) + " " + std::to_string(overlay->y()) + " " +
               std::to_string(overlay->width()) + " " + std::to_string(overlay->height()) + " " +
               std::to_string(mouse.x) + " " + std::to_string(mouse.y);
    };
    const struct {
        const char* call;
        const char* error;  // "" when the call is taken
    } cases[] = {
        {"movie:changeViewport(0/0, 0, 1, 1)", "bad argument #1 to 'changeViewport' (finite number expected)"},
        {"movie:changeViewport(0, 0, 1e39, 1)", "(finite number expected)"},
        {"movie:mouseMove(1e39, 0.5, 0)", "bad argument #1 to 'mouseMove' (number from -100 to 100 expected)"},
        {"movie:mousePress(0, 0.5, 0/0, 0)", "(number from -100 to 100 expected)"},
        {"FMoviesManager.hitTest(0/0, 0.5)", "bad argument #1 to 'hitTest' (number from -100 to 100 expected)"},
        {"SubtitlesManager.changeViewport(0, 0/0, 1, 1)",
         "bad argument #2 to 'changeViewport' (finite number expected)"},
        {"assert(FMoviesManager.hitTest(3, -2) == false) movie:mouseMove(-1, 2, 0)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string before = state();
        const std::string error = runLua(c.call);
        // The update lets any queued mouse event reach the movie before the state is compared.
        manager->update(0);
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(state(), before);
        } else {
            EXPECT_EQ(error, "");
        }
    }
}

TEST_F(FMovieLuaTest, StructFieldsOfMovieOverlaysAreNewHiddenOverlays) {
    lua_State* L = fmoviestest::lua();
    // The factories are installed before pushEngineObject, which builds the movie-overlay field's
    // object through them.
    qv::entity::installEngineObjectFactories();
    // The field's overlay is made from the "probe" template named here, at the given struct path.
    // It is a second overlay: distinct from `movie`, hidden, and sharing its template.
    qv::entity::pushEngineObject(L, qv::entity::FieldMovieOverlay, "probe", "StructManager.get(ID.main).menu");
    Handle<FMovieOverlay> field = qv::core::luaToHandle<FMovieOverlay>(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(field);
    EXPECT_NE(field, held());
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(field->overlayTemplate(), held()->overlayTemplate());
}

}  // namespace
