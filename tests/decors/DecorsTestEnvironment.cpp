#include "DecorsTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"

#include "Quivrance/Bindings/OgreBindings.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/Decor/Decor.h"
#include "Quivrance/Resource/Decor/DecorManager.h"
#include "Quivrance/Resource/Physics/PhysicsModule.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"
#include "Quivrance/Resource/Resource.h"
#include "Quivrance/Resource/Splines/SplineManager.h"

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

void makeSparksTemplate() {
    Ogre::ParticleSystem* sparks = Ogre::ParticleSystemManager::getSingleton().createTemplate(kSparks, "General");
    sparks->setMaterialName("BaseWhiteNoLighting");
    sparks->setDefaultDimensions(1, 1);
    sparks->setParticleQuota(500);
    Ogre::ParticleEmitter* point = sparks->addEmitter("Point");
    point->setAngle(Ogre::Radian(0));
    point->setDirection(Ogre::Vector3::UNIT_Y);
    point->setParticleVelocity(5);
    point->setEmissionRate(100);
    point->setTimeToLive(10);
    point->setRepeatDelay(0.25f);
}
}  // namespace

std::string assetDirectory() {
    static const auto dir = std::filesystem::temp_directory_path() / ("qv-decors-" + std::to_string(::getpid()));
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

void writeAsset(const std::string& fileName, const std::string& text) {
    std::ofstream(assetDirectory() + "/" + fileName, std::ios::binary) << text;
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    // A new file is only found once the location is indexed again.
    groups.removeResourceLocation(assetDirectory(), "General");
    groups.addResourceLocation(assetDirectory(), "FileSystem", "General");
}

void ensureDecorsEnvironment() {
    static bool ready = false;
    if (ready) return;
    ready = true;

    if (!Ogre::LogManager::getSingletonPtr()) {
        auto* logs = new Ogre::LogManager();
        logs->createLog("decorsTests", true, false, true);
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
    using namespace qv::resource;
    Resource::registerType(SplineManager::resourceType(), "Spline");
    Resource::registerType(ParticleEmitterManager::resourceType(), "ParticleEmitter");
    Resource::registerType(DecorManager::resourceType(), "Decor");
    registerPhysicsLuaClasses();
    Decor::registerLuaClass();
    DecorManager::registerLuaClass();
    SplineManager::registerLuaClass();
    ParticleEmitterManager::registerLuaClass();
    ParticleEmitter::registerLuaClass();

    gArchive = new MemoryArchive();
    ArchiveManager::install(gArchive);
}

Ogre::SceneManager* scene() {
    ensureDecorsEnvironment();
    return Ogre::Root::getSingleton().getSceneManager("default");
}

MemoryArchive& archive() {
    ensureDecorsEnvironment();
    return *gArchive;
}

lua_State* lua() {
    ensureDecorsEnvironment();
    return qv::core::LuaManager::getInstance()->getMainState();
}

std::string luaResult(const std::string& chunk) { return luaChunkResult(lua(), chunk); }

}  // namespace qvtest

namespace {
class DecorsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { qvtest::ensureDecorsEnvironment(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DecorsEnvironment());
}  // namespace
