// The demo's menu movie (demo/movies/menu.movie.xml) as the game uses it:
// a click on each of its buttons reaches the coroutine registered for the
// overlay with ("menu", choice).
#include "fmovies/FMoviesTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "tools/DemoMovies/DemoMovieBuilder.h"

using fmoviestest::luaValue;
using fmoviestest::runLua;

namespace {

std::string sourceFile(const std::string& path) {
    const char* source = std::getenv("QV_SOURCE_DIR");
    return std::string(source ? source : "../..") + "/" + path;
}

// Shows the menu overlay ("menu" in Lua) with a listener that collects the
// movie's calls as "method:choice" in `choices`, and draws it once, which
// gives the overlay its viewport.
void openMenu() {
    fmoviestest::addMovieFile("menu.swf", qv::demomovies::buildMovieFile(sourceFile("demo/movies/menu.movie.xml")));
    fmoviestest::addOverlayTemplate("demoMenu", "menu.swf");
    ASSERT_EQ(runLua(R"lua(
        menu = FMoviesManager.instanciateFMovieOverlayFromTemplate('demoMenu')
        menu:setVisible(true)
        choices = {}
        listener = coroutine.create(function()
            while true do
                local method, choice = coroutine.yield()
                table.insert(choices, method .. ":" .. tostring(choice))
            end
        end)
        coroutine.resume(listener)
        FMoviesManager.registerFMovieThread(listener, menu)
    )lua"), "");
    fmoviestest::renderFrame();
}

// The pointer at (x, y) on the 800 x 600 stage, which fills the window, as
// the overlay's Lua methods take it.
std::string stagePoint(int x, int y) {
    return std::to_string(x / 800.0) + ", " + std::to_string(1 - y / 600.0);
}

// Moves there, presses and releases, one frame each; what the movie called.
std::string clickAt(int x, int y) {
    qv::resource::FMoviesManager* movies = qv::resource::FMoviesManager::getInstance();
    const std::string at = stagePoint(x, y);
    for (const std::string& step : {"choices = {} menu:mouseMove(" + at + ", 0)", "menu:mousePress(0, " + at + ", 0)",
                                    "menu:mouseRelease(0, " + at + ", 0)"}) {
        EXPECT_EQ(runLua(step), "");
        movies->update(1 / 30.0f);
    }
    return luaValue("return table.concat(choices, ' ')");
}

TEST(DemoMenuTest, EachButtonCallsTheGameWithItsChoice) {
    openMenu();
    // Button centres.
    struct Case {
        int x, y;
        const char* choice;
    } cases[] = {{140, 101, "menu:dialog"}, {140, 141, "menu:cutscene"}, {140, 181, "menu:music"}};
    for (const Case& c : cases)
        EXPECT_EQ(clickAt(c.x, c.y), c.choice);
    qv::resource::FMoviesManager* movies = qv::resource::FMoviesManager::getInstance();
    // Beside the buttons a click calls nothing.
    ASSERT_EQ(runLua("choices = {} menu:mousePress(0, 0.5, 0.5, 0) menu:mouseRelease(0, 0.5, 0.5, 0)"), "");
    movies->update(1 / 30.0f);
    EXPECT_EQ(luaValue("return #choices"), "0");
    ASSERT_EQ(runLua("menu = nil listener = nil collectgarbage()"), "");
}

// The last bar, "hide", is a clip whose hit area is the yellow box at its
// right end (stage 214-248 x 208-234): only there does it light up, take
// presses and call the game; over the rest of its face it is inert.
TEST(DemoMenuTest, TheHideBarAnswersOnlyOverItsHitArea) {
    openMenu();
    qv::resource::FMoviesManager* movies = qv::resource::FMoviesManager::getInstance();
    auto frame = [] { return luaValue("return menu:getVariableDouble('hide._currentframe')"); };
    // A point of the bar's face left of its label, in the 160 x 120 window.
    auto face = [] { return fmoviestest::renderFrame().at(7, 44); };
    const fmoviestest::Rgb up{0x2c, 0x54, 0x88}, over{0x3c, 0x6c, 0xb0};
    EXPECT_EQ(frame(), "1");
    EXPECT_TRUE(fmoviestest::near(face(), up, 8));

    EXPECT_EQ(clickAt(100, 221), "") << "on the bar, beside its hit area";
    EXPECT_EQ(frame(), "1");

    ASSERT_EQ(runLua("menu:mouseMove(" + stagePoint(231, 221) + ", 0)"), "");
    movies->update(1 / 30.0f);
    EXPECT_EQ(frame(), "2") << "over the hit area";
    EXPECT_TRUE(fmoviestest::near(face(), over, 8));
    ASSERT_EQ(runLua("menu:mousePress(0, " + stagePoint(231, 221) + ", 0)"), "");
    movies->update(1 / 30.0f);
    EXPECT_EQ(frame(), "3");
    EXPECT_EQ(clickAt(231, 221), "menu:hide");

    ASSERT_EQ(runLua("menu = nil listener = nil collectgarbage()"), "");
}

}  // namespace
