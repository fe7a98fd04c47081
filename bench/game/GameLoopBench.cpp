// Runs the engine's main loop and a bare OGRE renderOneFrame loop on the same
// scene, alternately, and prints the ratio of their main-thread CPU time
// (where the engine's own work shows) and of their process CPU time (which
// also counts the software rasteriser's threads). Needs an X display.
//
//   game_loop_bench [--reps N]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include "Quivrance/Core/Core.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Game/GameHooks.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "bench/common/BenchGame.h"
#include "bench/common/BenchScene.h"
#include "bench/common/PairedRuns.h"

#include <vector>

namespace {

// An archive whose "main" keeps a frame and a tick coroutine busy, as a game does.
std::string writeArchive() {
    const std::string dir = qvbench::writeBenchGame(R"(return function()
    local frames = 0
    GameManager.registerThread(GameManager.newThread(function()
        while true do GameManager.wait(); frames = frames + 1 end
    end), "AtEachFrame")
    GameManager.registerThread(GameManager.newThread(function()
        while true do GameManager.wait() end
    end), "AtEachTick")
end
)");
    return dir.empty() ? "" : dir + "/index.xml";
}

// A grid of cubes in front of the default camera.

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "engine frame loop against bare OGRE renderOneFrame on the same scene");
    try {
        qv::core::initialize();
        // Frames are never "short" for the collector here (none is drawn in
        // under 1/10000 s, the keys' highest), so that each frame runs one
        // collection step (the rule for long frames); the full collection of
        // short frames is measured on its own below.
        qv::core::configure("config.window_width = 640\nconfig.window_height = 480\n"
                            "config.expectedFPS = 10000\nconfig.criticalFPS = 10000\n"
                            "config.archive_relative = false\nconfig.archive_path = '" + writeArchive() + "'\n",
                            "");
        qv::resource::initialize();
        qv::entity::initialize();
        qv::core::Manager<qv::core::LuaManager>::getInstance()->pushGlobals();
        qv::game::registerLuaClasses();
        qv::game::GameManager* game = qv::core::Manager<qv::game::GameManager>::getInstance();
        game->startUp();
        qvbench::buildCubeWall();
        Ogre::Root& root = Ogre::Root::getSingleton();

        constexpr int framesPerRun = 10;
        auto engineFrames = [&](qvbench::Clock clock) {
            return [&, clock] {
                const double start = qvbench::PairedRuns::now(clock);
                for (int i = 0; i < framesPerRun; ++i)
                    game->runFrame();
                return qvbench::PairedRuns::now(clock) - start;
            };
        };
        auto bareFrames = [&](qvbench::Clock clock) {
            return [&, clock] {
                const double start = qvbench::PairedRuns::now(clock);
                for (int i = 0; i < framesPerRun; ++i)
                    root.renderOneFrame();
                return qvbench::PairedRuns::now(clock) - start;
            };
        };
        runs.compareTimed("game loop frame, main-thread CPU", engineFrames(qvbench::Clock::ThreadCpu),
                          bareFrames(qvbench::Clock::ThreadCpu));
        runs.compareTimed("game loop frame, process CPU", engineFrames(qvbench::Clock::ProcessCpu),
                          bareFrames(qvbench::Clock::ProcessCpu));
        runs.note(std::to_string(framesPerRun) + " frames a run; 64 cubes, a frame and a tick coroutine");

        // What a short frame adds: a full collection and the package unlink pass.
        lua_State* L = qv::core::Manager<qv::core::LuaManager>::getInstance()->getMainState();
        std::vector<double> passes;
        for (int i = 0; i < 5 * runs.reps(); ++i) {
            const double start = qvbench::PairedRuns::now(qvbench::Clock::ThreadCpu);
            lua_gc(L, LUA_GCCOLLECT, 0);
            qv::game::gameServices().unlinkUnreferencedPackages();
            passes.push_back(qvbench::PairedRuns::now(qvbench::Clock::ThreadCpu) - start);
        }
        char line[160];
        std::snprintf(line, sizeof line,
                      "short-frame collection (full collection + package unlink): %.1f us median [%.1f-%.1f]",
                      qvbench::quantile(passes, 0.5) * 1e6, qvbench::quantile(passes, 0.25) * 1e6,
                      qvbench::quantile(passes, 0.75) * 1e6);
        runs.note(line);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);  // the engine's modules are never shut down
}
