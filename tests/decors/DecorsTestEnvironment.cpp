/*
 * Sets up, once per process, what the decor tests share: the OGRE root over the asset directory,
 * the kSparks particle template, the Lua bindings, the resource types and Lua classes, and an
 * in-memory archive. Each accessor calls ensureDecorsEnvironment before it answers, so the tests
 * may run in any order. A gtest global environment also runs that set-up before any test. The
 * asset directory is a function-local static, so every call returns the same path and the root is
 * started over it.
 */
#include "DecorsTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"
#include "tests/support/OgreTestRoot.h"
#include "tests/support/ScratchDirectory.h"

#include "OgreChanges/ArchiveFactoryOverride.h"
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


namespace qvtest {

namespace {
// Made in ensureDecorsEnvironment and handed to ArchiveManager::install; archive() returns it by
// reference.
MemoryArchive* gArchive = nullptr;

// Called only after startOgreTestRoot, because the template is made through OGRE's particle system
// manager.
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
    // Made on the first call; every later call reuses the same directory.
    static const ScratchDirectory dir("qv-decors-");
    return dir.path();
}

void writeAsset(const std::string& fileName, const std::string& text) {
    writeIndexedAsset(assetDirectory(), fileName, text);
}

void ensureDecorsEnvironment() {
    static bool ready = false;
    if (ready) return;
    // Set before any step runs, so a later call returns at once, even if a step below threw.
    ready = true;

    startOgreTestRoot("decorsTests", assetDirectory(), true);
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

void useOgresOwnArchives() {
    // Only the factories for these two location kinds are put back.
    for (const char* kind : {"FileSystem", "Zip"}) qv::ogre::restoreArchiveFactory(kind);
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
// The pointer is held only so the registration runs during static initialisation; gtest calls
// SetUp before the first test.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DecorsEnvironment());
}  // namespace
