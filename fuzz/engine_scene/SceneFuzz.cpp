// Fuzz target: a .scene file built by the scene loader in decor mode and in
// actor mode, then the work of a frame done on what it built (transforms,
// camera frustums, light bounds, animations at several times), then the
// scene cleared. OGRE runs without a render system; "box.mesh" exists.
#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Quivrance/Loader/DotSceneLoader.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

namespace fs = std::filesystem;

std::string folder;
Ogre::SceneManager* scene = nullptr;

void setUp() {
    folder = (fs::temp_directory_path() / ("qv-scene-fuzz-" + std::to_string(::getpid()))).string();
    fs::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    std::ofstream(folder + "/fuzz.scene") << "<scene/>";
    auto* logs = new Ogre::LogManager();
    logs->createLog("sceneFuzz", true, false, true);
    new Ogre::Root("", "", "");
    new Ogre::DefaultHardwareBufferManager();
    Ogre::MaterialManager::getSingleton().initialise();
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(folder, "FileSystem", "General");
    groups.initialiseAllResourceGroups();
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual("box.mesh", "General");
    mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
    mesh->load();
    scene = Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
}

// What a frame computes from the scene.
void runFrameWork(const std::vector<Ogre::AnimationState*>& states) {
    for (Ogre::AnimationState* state : states) {
        state->setEnabled(true);
        state->addTime(0.5f);
    }
    for (const auto& entry : scene->getAnimations()) {
        for (float time : {0.0f, 0.5f, 3.0f}) entry.second->apply(time);
    }
    scene->getRootSceneNode()->_update(true, false);
    for (const auto& entry : scene->getCameras()) {
        entry.second->getProjectionMatrix();
        entry.second->getViewMatrix();
        entry.second->getWorldSpaceCorners();
        entry.second->isVisible(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
    }
    for (const auto& entry : scene->getMovableObjects("Light")) {
        Ogre::Light* light = static_cast<Ogre::Light*>(entry.second);
        light->getBoundingBox();
        light->getDerivedPosition(true);
        light->getDerivedDirection();
    }
}

void clearScene() {
    // Cameras go first, while the nodes they hang from still stand.
    scene->destroyAllCameras();
    scene->clearScene();
    scene->setSkyBox(false, "");
    scene->setSkyDome(false, "");
    scene->setSkyPlane(false, Ogre::Plane(), "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (setUp(), true);
    (void)ready;
    {
        std::ofstream file(folder + "/fuzz.scene", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        qv::loader::DotSceneLoader loader(1);
        runFrameWork(loader.loadScene("fuzz.scene", "General", scene, nullptr, ""));
        qv::loader::DotSceneLoader::loadSceneActors({"crate", "actor"}, "General", "fuzz.scene", scene, nullptr);
        runFrameWork({});
    } catch (const Ogre::Exception&) {
        // Names already in use are the caller's to handle.
    }
    clearScene();
    return 0;
}
