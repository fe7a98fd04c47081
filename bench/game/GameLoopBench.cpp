// Runs the engine's main loop and a bare OGRE renderOneFrame loop on the same
// scene for the same number of frames, and prints the CPU time per frame of
// each and their ratio (engine / bare). Needs an X display.
//
//   game_loop_bench [frames]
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

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 500;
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

        for (int i = 0; i < 20; ++i)  // warm up both paths
            game->runFrame();
        const double engineStart = cpuSeconds();
        for (int i = 0; i < frames; ++i)
            game->runFrame();
        const double engine = (cpuSeconds() - engineStart) / frames;

        Ogre::Root& root = Ogre::Root::getSingleton();
        for (int i = 0; i < 20; ++i)
            root.renderOneFrame();
        const double bareStart = cpuSeconds();
        for (int i = 0; i < frames; ++i)
            root.renderOneFrame();
        const double bare = (cpuSeconds() - bareStart) / frames;

        std::printf("frames: %d\n", frames);
        std::printf("engine frame loop:     %.3f ms CPU per frame\n", engine * 1000.0);
        std::printf("bare renderOneFrame:   %.3f ms CPU per frame\n", bare * 1000.0);
        std::printf("ratio (engine / bare): %.3f\n", bare > 0 ? engine / bare : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fflush(stdout);
    std::_Exit(0);  // the engine's modules are never shut down
}
