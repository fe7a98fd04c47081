// Main-thread CPU time of animating 500 visuals through the engine (visual
// manager, animator programs, active states) against the same work done on
// 500 entities through bare OGRE animation states, alternately. Both sides
// then pose the skeletons the same way, so the ratio shows the engine's own
// overhead.

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/VisualManager.h"
#include "tests/resource/MemoryArchive.h"
#include "tools/DemoAssets/DemoCharacter.h"
#include "bench/common/PairedRuns.h"

#include <Ogre.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

constexpr int kCount = 500;
constexpr double kFrameTime = 1.0 / 60.0;

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "engine visuals against OGRE animation states advanced directly");
    auto dir = std::filesystem::temp_directory_path() / "qv-visuals-bench";
    std::filesystem::create_directories(dir);
    std::string error;
    if (!qv::tools::writeDemoCharacter(dir.string(), error)) {
        std::fprintf(stderr, "visuals_bench: %s\n", error.c_str());
        return 1;
    }
    auto* logs = new Ogre::LogManager();
    logs->createLog("visualsBench", true, false, true);
    // A real GL context (run under a display, Xvfb in CI): materials and
    // skinning buffers are those the game uses.
    auto* root = new Ogre::Root("", "", "");
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
    root->setRenderSystem(root->getAvailableRenderers().front());
    root->initialise(false);
    root->createRenderWindow("Quivrance/Game", 64, 64, false);
    Ogre::SceneManager* scene =
        root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(dir.string(), "FileSystem", "General");
    groups.initialiseAllResourceGroups();
    qv::core::LuaManager::getInstance();
    auto* archive = new qvtest::MemoryArchive();
    archive->add("character", 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    qv::resource::ArchiveManager::install(archive);

    // Engine side: each visual runs a looping walk blended in by its animator.
    auto* visuals = qv::resource::VisualManager::getInstance();
    root->removeFrameListener(visuals);  // driven by hand below
    std::vector<qv::core::Handle<qv::resource::Visual>> engineSide;
    for (int i = 0; i < kCount; ++i) {
        engineSide.push_back(visuals->createVisual("character", "engine" + std::to_string(i), scene));
        qv::resource::Animator* animator = engineSide.back()->animator();
        animator->beginSequence();
        animator->enable("Walk", qv::resource::Animator::LOOP_MODE);
        animator->setWeight("Walk", 1, 0.5);
        animator->endBlock();
    }
    // Bare side: the same entities' states advanced directly.
    std::vector<Ogre::Entity*> bareEntities;
    std::vector<Ogre::AnimationState*> bareStates;
    for (int i = 0; i < kCount; ++i) {
        Ogre::Entity* entity = scene->createEntity("bare" + std::to_string(i), "demoCharacter.mesh");
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(entity);
        entity->getSkeleton()->setBlendMode(Ogre::ANIMBLEND_CUMULATIVE);
        Ogre::AnimationState* walk = entity->getAnimationState("Walk");
        walk->setEnabled(true);
        walk->setLoop(true);
        bareEntities.push_back(entity);
        bareStates.push_back(walk);
    }

    // Each run is 60 frames of one side; the sides alternate run by run.
    constexpr int framesPerRun = 60;
    runs.compare("500 animated visuals, advance step",
                 [&] { for (int i = 0; i < framesPerRun; ++i) visuals->advance(kFrameTime); },
                 [&] {
                     for (int i = 0; i < framesPerRun; ++i)
                         for (Ogre::AnimationState* state : bareStates) state->addTime(Ogre::Real(kFrameTime));
                 },
                 qvbench::Clock::ThreadCpu);
    runs.compare("500 animated visuals, advance and pose",
                 [&] {
                     for (int i = 0; i < framesPerRun; ++i) {
                         visuals->advance(kFrameTime);
                         for (auto& visual : engineSide) visual->entity()->_updateAnimation();
                     }
                 },
                 [&] {
                     for (int i = 0; i < framesPerRun; ++i) {
                         for (Ogre::AnimationState* state : bareStates) state->addTime(Ogre::Real(kFrameTime));
                         for (Ogre::Entity* entity : bareEntities) entity->_updateAnimation();
                     }
                 },
                 qvbench::Clock::ThreadCpu);
    runs.note(std::to_string(kCount) + " visuals each side, " + std::to_string(framesPerRun) +
              " frames a run, main-thread CPU time");
    return runs.finish();
}
