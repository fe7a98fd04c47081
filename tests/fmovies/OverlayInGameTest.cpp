// The launcher's own start-up and run loop, in this process, on a small test
// game: an overlay over a 3D scene (a lit box in front of the default
// camera). The game's script takes pictures of the window at chosen frames
// (testShot), pauses and resumes the game, loses and restores the device
// (testDeviceEvent) and resets the game; every picture shows the movie
// where it draws and the scene where it does not.
#include "fmovies/ProbeMovie.h"

#include "EngineModules.h"
#include "LauncherStartup.h"
#include "Platform/DeviceEvents.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/StartupHooks.h"
#include "tests/support/OwnDisplay.h"
#include "tests/support/ScratchDirectory.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};
using Picture = std::vector<std::uint8_t>;  // RGBA, top row first

constexpr int kWidth = 320, kHeight = 240;

// Pictures taken after the next render of the game window.
class PictureTaker : public Ogre::RenderTargetListener {
public:
    static PictureTaker& get() {
        static PictureTaker taker;
        return taker;
    }
    void request(const std::string& name) {
        if (!mWindow) {
            mWindow = Ogre::Root::getSingleton().getRenderTarget("Quivrance/Game");
            if (mWindow) mWindow->addListener(this);
        }
        mPending = name;
    }
    void postRenderTargetUpdate(const Ogre::RenderTargetEvent&) override {
        if (mPending.empty()) return;
        Picture pixels(std::size_t(kWidth) * kHeight * 4);
        Ogre::PixelBox box(kWidth, kHeight, 1, Ogre::PF_BYTE_RGBA, pixels.data());
        mWindow->copyContentsToMemory(Ogre::Box(0, 0, kWidth, kHeight), box, Ogre::RenderTarget::FB_BACK);
        pictures[mPending] = std::move(pixels);
        mPending.clear();
    }
    std::map<std::string, Picture> pictures;

private:
    Ogre::RenderTarget* mWindow = nullptr;
    std::string mPending;
};

int luaTestShot(lua_State* L) {
    PictureTaker::get().request(qv::core::luaToString(L, 1));
    return 0;
}

int luaTestShotTaken(lua_State* L) {
    lua_pushboolean(L, PictureTaker::get().pictures.count(qv::core::luaToString(L, 1)) != 0);
    return 1;
}

int luaTestDeviceEvent(lua_State* L) {
    qv::platform::raiseDeviceEvent(qv::core::luaToString(L, 1));
    return 0;
}

void registerTestFunctions() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    lua_register(L, "testShot", &qv::core::luaGuarded<&luaTestShot>);
    lua_register(L, "testShotTaken", &qv::core::luaGuarded<&luaTestShotTaken>);
    lua_register(L, "testDeviceEvent", &qv::core::luaGuarded<&luaTestDeviceEvent>);
}

Rgb at(const Picture& picture, int x, int y) {
    const std::uint8_t* p = &picture[(std::size_t(y) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
}

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

const char* const kMain = R"(return function()
    hud = FMoviesManager.instanciateFMovieOverlayFromTemplate("hud")
    hud:setVisible(true)
    box = VisualManager._instantiate("box", "box", Vector3.new(0, 0, 0), Vector3.new(0, 1, 0), 0)
    box:setMaterialByName(0, "Test/Box")
    box:setScale(Vector3.new(100, 100, 100))
    local again = GameManager.resetString() ~= ""
    GameManager.registerThread(GameManager.newThread(function()
        local function frames(n) for i = 1, n do GameManager.wait() end end
        -- A picture waits for a frame that is drawn (none is while the
        -- loading screen plays after the reset).
        local function shot(name)
            testShot(name)
            local waited = 0
            repeat GameManager.wait(); waited = waited + 1 until testShotTaken(name) or waited > 600
        end
        frames(3)
        if again then
            shot("after reset")
            GameManager.exit()
            return
        end
        shot("first")
        GameManager.pauseGame(); frames(3)
        shot("paused")
        GameManager.resumeGame(); frames(3)
        shot("resumed")
        testDeviceEvent("DeviceLost"); frames(3)
        testDeviceEvent("DeviceRestored"); frames(3)
        shot("device restored")
        GameManager.resetGame("again")
    end), "AtEachFrame")
end
)";

TEST(OverlayInGame, TheOverlayIsDrawnOverTheSceneThroughPauseDeviceLossAndReset) {
    // Launchers of other tests would cover the window on a shared display.
    const qvtest::OwnDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb (package xvfb) did not start";
    setenv("DISPLAY", display.name().c_str(), 1);
    const qvtest::ScratchDirectory game("qv-fmovies-game-");
    const fs::path dir = game.path();
    write(dir / "start.lua",
          "config.window_width = 320\nconfig.window_height = 240\nconfig.window_fullscreen = false\n"
          "config.archive_type = 'FileSystemWithXMLFat'\nconfig.archive_path = 'index.xml'\n"
          "config.archive_relative = true\nconfig.backgroundColour = 0xA03040FF\n");
    write(dir / "index.xml",
          "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre><quivrance>"
          "<scriptFunction identifier=\"main\" path=\"main.lua\"/>"
          "<fMovieOverlay identifier=\"hud\" path=\"hud.xml\"/>"
          "<visual identifier=\"box\" path=\"box.visual.xml\"/>"
          "</quivrance></resources>\n");
    write(dir / "main.lua", kMain);
    write(dir / "hud.xml", "<fMovieOverlay><flashMovieName>hud.swf</flashMovieName></fMovieOverlay>\n");
    write(dir / "box.visual.xml", "<visual><meshName>demoBox.mesh</meshName></visual>\n");
    // Lit by nothing but its own light: the box shows in one flat colour.
    write(dir / "media/test.material",
          "material Test/Box\n{\n technique\n {\n  pass\n  {\n   ambient 0 0 0\n   diffuse 0 0 0\n"
          "   emissive 1 0.5 0\n  }\n }\n}\n");
    const qv::swf::Bytes movie = fmoviestest::probeMovie();
    write(dir / "media/hud.swf", std::string(movie.begin(), movie.end()));
    fs::copy_file(fs::path(QV_DEMO_DIR) / "generated/media/demoBox.mesh", dir / "media/demoBox.mesh");

    qv::launcher::installEngineModules();
    qv::core::addStartupHook(qv::core::StartupHook::GameLuaClasses, &registerTestFunctions, 100);
    const std::string script = (dir / "start.lua").string();
    const char* argv[] = {"QvLauncher", script.c_str()};
    ASSERT_EQ(qv::launcher::run(2, argv), 0);

    const auto& pictures = PictureTaker::get().pictures;
    for (const char* name : {"first", "paused", "resumed", "device restored", "after reset"}) {
        SCOPED_TRACE(name);
        auto found = pictures.find(name);
        ASSERT_NE(found, pictures.end());
        const Picture& picture = found->second;
        // The movie: red over its top-left quarter, its picture (green) over
        // the bottom-right one, drawn over the box where they meet it.
        const Rgb red = at(picture, 40, 40), covered = at(picture, 150, 110), green = at(picture, 280, 200);
        EXPECT_TRUE(red.r > 200 && red.g < 60 && red.b < 60) << red.r << " " << red.g << " " << red.b;
        EXPECT_TRUE(covered.r > 200 && covered.g < 60) << covered.r << " " << covered.g << " " << covered.b;
        EXPECT_TRUE(green.g > 200 && green.r < 60) << green.r << " " << green.g << " " << green.b;
        // The scene: the box (orange) and the background where the movie draws nothing.
        const Rgb box = at(picture, 200, 100), background = at(picture, 300, 20);
        EXPECT_TRUE(box.r > 200 && box.g > 100 && box.g < 160 && box.b < 60) << box.r << " " << box.g << " " << box.b;
        // The configured colour, its red byte past the largest int's.
        EXPECT_TRUE(std::abs(background.r - 0xA0) < 8 && std::abs(background.g - 0x30) < 8 &&
                    std::abs(background.b - 0x40) < 8)
            << background.r << " " << background.g << " " << background.b;
    }
}

}  // namespace
