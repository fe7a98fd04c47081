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

TEST(DemoMenuTest, EachButtonCallsTheGameWithItsChoice) {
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
    fmoviestest::renderFrame();  // the first draw gives the overlay its viewport
    qv::resource::FMoviesManager* movies = qv::resource::FMoviesManager::getInstance();
    // Button centres on the 800 x 600 stage, which fills the window.
    struct Case {
        int x, y;
        const char* choice;
    } cases[] = {{140, 101, "menu:dialog"}, {140, 141, "menu:cutscene"}, {140, 181, "menu:music"}};
    for (const Case& c : cases) {
        const std::string at = std::to_string(c.x / 800.0) + ", " + std::to_string(1 - c.y / 600.0);
        ASSERT_EQ(runLua("choices = {} menu:mouseMove(" + at + ", 0)"), "");
        movies->update(1 / 30.0f);
        ASSERT_EQ(runLua("menu:mousePress(0, " + at + ", 0)"), "");
        movies->update(1 / 30.0f);
        ASSERT_EQ(runLua("menu:mouseRelease(0, " + at + ", 0)"), "");
        movies->update(1 / 30.0f);
        EXPECT_EQ(luaValue("return table.concat(choices, ' ')"), c.choice);
    }
    // Beside the buttons a click calls nothing.
    ASSERT_EQ(runLua("choices = {} menu:mousePress(0, 0.5, 0.5, 0) menu:mouseRelease(0, 0.5, 0.5, 0)"), "");
    movies->update(1 / 30.0f);
    EXPECT_EQ(luaValue("return #choices"), "0");
    ASSERT_EQ(runLua("menu = nil listener = nil collectgarbage()"), "");
}

}  // namespace
