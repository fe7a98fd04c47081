#include "CutScenesTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"

#include "Quivrance/Bindings/OgreBindings.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Loader/CameraLoaderHook.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/CutScene/RTC.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Visual/VisualModule.h"
#include "tools/DemoAssets/DemoCharacter.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace qvtest {

namespace {
MemoryArchive* gArchive = nullptr;

std::string assetDirectory() {
    static const auto dir = std::filesystem::temp_directory_path() / ("qv-cutscenes-" + std::to_string(::getpid()));
    static bool made = false;
    if (!made) {
        made = true;
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
    }
    return dir.string();
}

void makeSparksTemplate() {
    Ogre::ParticleSystem* sparks = Ogre::ParticleSystemManager::getSingleton().createTemplate("qvtest/CutSparks", "General");
    sparks->setMaterialName("BaseWhiteNoLighting");
    sparks->setParticleQuota(10);
    sparks->addEmitter("Point");
}
}  // namespace

void writeAsset(const std::string& fileName, const std::string& text) {
    std::ofstream(assetDirectory() + "/" + fileName, std::ios::binary) << text;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // A new file is only found once the location is indexed again.
    groups.removeResourceLocation(assetDirectory(), "General");
    groups.addResourceLocation(assetDirectory(), "FileSystem", "General");
}

void ensureCutScenesEnvironment() {
    static bool ready = false;
    if (ready) return;
    ready = true;

    // The asset tool makes (and tears down) its own OGRE root: run it first.
    std::string error;
    if (!qv::tools::writeDemoCharacter(assetDirectory(), error)) throw std::runtime_error("demo assets: " + error);

    if (!Ogre::LogManager::getSingletonPtr()) {
        auto* logs = new Ogre::LogManager();
        logs->createLog("cutScenesTests", true, false, true);
    }
    auto* root = new Ogre::Root("", "", "");
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
    root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Plugin_ParticleFX");
    root->setRenderSystem(root->getAvailableRenderers().front());
    root->initialise(false);
    Ogre::NameValuePairList options;
    options["hidden"] = "false";
    root->createRenderWindow("Quivrance/Game", 160, 120, false, &options);
    root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");

    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(assetDirectory(), "FileSystem", "General");
    groups.initialiseAllResourceGroups();
    makeSparksTemplate();

    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::bindings::registerOgreBindings(L, true);
    qv::loader::installAnimatedCameraLoader();
    using namespace qv::resource;
    registerVisualResourceTypes();
    registerVisualLuaClasses();
    Resource::registerType(ParticleEmitterManager::resourceType(), "ParticleEmitter");
    Resource::registerType(RTCManager::resourceType(), "RTC");
    ParticleEmitterManager::registerLuaClass();
    ParticleEmitter::registerLuaClass();
    RTC::registerLuaClass();
    RTCManager::registerLuaClass();

    gArchive = new MemoryArchive();
    gArchive->add(kCharacter, 3, "<visual><meshName>demoCharacter.mesh</meshName></visual>");
    gArchive->add(kJumpBank, 17, "<animationBank><skeletonName>demoCharacterJump.skeleton</skeletonName></animationBank>");
    gArchive->add(kSparks, 15,
                  "<particleEmitterTemplate><particleEmitterName>qvtest/CutSparks</particleEmitterName>"
                  "</particleEmitterTemplate>");
    ArchiveManager::install(gArchive);
}

Ogre::SceneManager* scene() {
    ensureCutScenesEnvironment();
    return Ogre::Root::getSingleton().getSceneManager("default");
}

MemoryArchive& archive() {
    ensureCutScenesEnvironment();
    return *gArchive;
}

lua_State* lua() {
    ensureCutScenesEnvironment();
    return qv::core::LuaManager::getInstance()->getMainState();
}

std::string luaResult(const std::string& chunk) { return luaChunkResult(lua(), chunk); }

}  // namespace qvtest

namespace {
class CutScenesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qvtest::ensureCutScenesEnvironment(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CutScenesEnvironment());
}  // namespace
