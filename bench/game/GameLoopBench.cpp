// Runs the engine's main loop and a bare OGRE renderOneFrame loop on the same
// scene, in alternating blocks of frames so that both see the same machine
// (others share it), and prints the median CPU time per frame of each and
// their ratio (engine / bare). Needs an X display.
//
//   game_loop_bench [frames per side] [frames per block]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include "Quivrance/Core/Core.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Game/GameHooks.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Resource/ResourceModule.h"

namespace {

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// An archive whose "main" keeps a frame and a tick coroutine busy, as a game does.
std::string writeArchive() {
    char folder[] = "/tmp/qv-game-bench-XXXXXX";
    if (!mkdtemp(folder))
        return "";
    const std::string dir = folder;
    std::ofstream(dir + "/index.xml") << "<resources><ogre><FileSystem type=\"flat\">.</FileSystem></ogre>"
                                         "<quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/>"
                                         "</quivrance></resources>\n";
    std::ofstream(dir + "/main.lua") << R"(return function()
    local frames = 0
    GameManager.registerThread(GameManager.newThread(function()
        while true do GameManager.wait(); frames = frames + 1 end
    end), "AtEachFrame")
    GameManager.registerThread(GameManager.newThread(function()
        while true do GameManager.wait() end
    end), "AtEachTick")
end
)";
    return dir + "/index.xml";
}

// A grid of cubes in front of the default camera.
void buildScene() {
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().getSceneManager("default");
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            Ogre::Entity* cube = scene->createEntity(Ogre::SceneManager::PT_CUBE);
            Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
            node->attachObject(cube);
            node->setPosition(-200.0f, (y - 3.5f) * 60.0f, (x - 3.5f) * 60.0f);
            node->setScale(0.3f, 0.3f, 0.3f);
        }
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// CPU seconds per frame of one block of frames.
template <class Frame>
double block(int frames, Frame frame) {
    const double start = cpuSeconds();
    for (int i = 0; i < frames; ++i) frame();
    return (cpuSeconds() - start) / frames;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int blockFrames = std::max(1, argc > 2 ? std::atoi(argv[2]) : 50);
    try {
        qv::core::initialize();
        qv::core::configure("config.window_width = 640\nconfig.window_height = 480\n"
                            "config.archive_relative = false\nconfig.archive_path = '" + writeArchive() + "'\n",
                            "");
        qv::resource::initialize();
        qv::entity::initialize();
        qv::core::Manager<qv::core::LuaManager>::getInstance()->pushGlobals();
        qv::game::registerLuaClasses();
        qv::game::GameManager* game = qv::core::Manager<qv::game::GameManager>::getInstance();
        game->startUp();
        buildScene();

        Ogre::Root& root = Ogre::Root::getSingleton();
        auto engineFrame = [game] { game->runFrame(); };
        auto bareFrame = [&root] { root.renderOneFrame(); };
        for (int i = 0; i < 20; ++i) {  // warm up both paths
            engineFrame();
            bareFrame();
        }
        std::vector<double> engine, bare;
        for (int done = 0; done < frames; done += blockFrames) {
            engine.push_back(block(blockFrames, engineFrame));
            bare.push_back(block(blockFrames, bareFrame));
        }
        const double engineMedian = median(engine), bareMedian = median(bare);

        std::printf("frames: %d per side, in blocks of %d\n", frames, blockFrames);
        std::printf("engine frame loop:     %.3f ms CPU per frame (median of %zu blocks)\n", engineMedian * 1000.0,
                    engine.size());
        std::printf("bare renderOneFrame:   %.3f ms CPU per frame (median of %zu blocks)\n", bareMedian * 1000.0,
                    bare.size());
        std::printf("ratio (engine / bare): %.3f\n", bareMedian > 0 ? engineMedian / bareMedian : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);  // the bench does not shut the engine's modules down
}
