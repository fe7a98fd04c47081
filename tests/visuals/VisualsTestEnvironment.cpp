/*
 * Brings up, once per process, everything the visual tests need. It writes the demo character's
 * files into a scratch folder, starts an OGRE root whose resource location is that folder,
 * registers the Lua bindings and visual types, and installs a memory archive of templates and
 * animation banks. Every accessor calls ensureVisualsEnvironment first, so tests may use them in
 * any order. A global gtest environment also runs it before the first test.
 */
#include "VisualsTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"
#include "tests/support/OgreTestRoot.h"
#include "tests/support/ScratchDirectory.h"

#include "Quivrance/Bindings/OgreBindings.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Visual/VisualModule.h"
#include "tools/DemoAssets/DemoCharacter.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace qvtest {

namespace {
// Set by ensureVisualsEnvironment and kept for the life of the process.
Ogre::RenderWindow* gWindow = nullptr;
MemoryArchive* gArchive = nullptr;

std::string assetDirectory() {
    // A static scratch directory is made on first call and kept until exit, so the demo files stay
    // on disk while OGRE reads them.
    static const ScratchDirectory dir("qv-visuals-");
    return dir.path();
}
}  // namespace

void ensureVisualsEnvironment() {
    // The flag is set before any work, so setup runs at most once per process.
    static bool ready = false;
    if (ready) return;
    ready = true;

    // The asset tool makes (and tears down) its own OGRE root: run it first.
    std::string assets = assetDirectory();
    std::string error;
    if (!qv::tools::writeDemoCharacter(assets, error)) throw std::runtime_error("demo assets: " + error);

    // Auto-update makes renderOneFrame draw into this window too.
    gWindow = startOgreTestRoot("visualsTests", assets, false);
    gWindow->setAutoUpdated(true);

    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::bindings::registerOgreBindings(L, true);
    qv::resource::registerVisualResourceTypes();
    qv::resource::registerVisualLuaClasses();

    gArchive = new MemoryArchive();
    // The templates and banks name the files written by writeDemoCharacter above. kBrokenTemplate
    // deliberately lacks a meshName.
    gArchive->add(kCharacter, 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    gArchive->add(kBrokenTemplate, 3, "<visual><other/></visual>");
    gArchive->add(kJumpBank, 17, "<animationBank><skeletonName>demoCharacterJump.skeleton</skeletonName></animationBank>");
    gArchive->add(kOwnSkeletonBank, 17, "<animationBank><skeletonName>demoCharacter.skeleton</skeletonName></animationBank>");
    qv::resource::ArchiveManager::install(gArchive);
}

Ogre::SceneManager* scene() {
    ensureVisualsEnvironment();
    // This relies on the root started above having created a scene manager named "default".
    return Ogre::Root::getSingleton().getSceneManager("default");
}

Ogre::RenderWindow* window() {
    ensureVisualsEnvironment();
    return gWindow;
}

MemoryArchive& archive() {
    ensureVisualsEnvironment();
    return *gArchive;
}

lua_State* lua() {
    ensureVisualsEnvironment();
    return qv::core::LuaManager::getInstance()->getMainState();
}

std::string luaResult(const std::string& chunk) { return luaChunkResult(lua(), chunk); }

void renderFrame() {
    ensureVisualsEnvironment();
    Ogre::Root::getSingleton().renderOneFrame();
}

void showAndPlay(const std::string& mesh) {
    Ogre::SceneManager* scene = qvtest::scene();
    Ogre::Entity* entity = scene->createEntity(mesh);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(entity);
    if (Ogre::AnimationStateSet* states = entity->getAllAnimationStates()) {
        for (const auto& state : states->getAnimationStates()) state.second->setEnabled(true);
        for (bool loop : {true, false}) {
            for (const auto& state : states->getAnimationStates()) state.second->setLoop(loop);
            for (int frame = 0; frame < 4; ++frame) {
                for (const auto& state : states->getAnimationStates()) state.second->addTime(0.35f);
                entity->_updateAnimation();
                node->_update(true, false);
                renderFrame();
            }
        }
    }
    renderFrame();
    node->detachAllObjects();
    scene->destroyEntity(entity);
    scene->destroySceneNode(node);
}

// The camera's own place and turn, which scripts set as its offset from its
// node, are OGRE calls deprecated in 1.12.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void resetDefaultCamera() {
    auto* cameras = qv::resource::CameraManager::getInstance();
    qv::core::Handle<qv::resource::Camera> camera = cameras->getDefaultCamera();
    cameras->setCurrentCamera(camera);
    Ogre::SceneNode* node = camera->cameraNode();
    node->setPosition(Ogre::Vector3::ZERO);
    node->setOrientation(Ogre::Quaternion::IDENTITY);
    node->setScale(Ogre::Vector3::UNIT_SCALE);
    Ogre::Camera* ogreCamera = camera->ogreCamera();
    ogreCamera->setAutoTracking(false);
    ogreCamera->setPosition(Ogre::Vector3::ZERO);
    ogreCamera->setOrientation(Ogre::Quaternion::IDENTITY);
    // A temporary camera supplies OGRE's default clip distances and field of view. It is destroyed
    // at once so the name is free for the next reset.
    Ogre::Camera* fresh = scene()->createCamera("cameraDefaults");
    ogreCamera->setNearClipDistance(fresh->getNearClipDistance());
    ogreCamera->setFarClipDistance(fresh->getFarClipDistance());
    ogreCamera->setFOVy(fresh->getFOVy());
    scene()->destroyCamera(fresh);
}
#pragma GCC diagnostic pop

}  // namespace qvtest

namespace {
// Every test of this program runs with the environment up.
class VisualsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qvtest::ensureVisualsEnvironment(); }
};
// Registered during static initialisation; gtest takes the environment and calls SetUp before any
// test runs.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new VisualsEnvironment());
}  // namespace
