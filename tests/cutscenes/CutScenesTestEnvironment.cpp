/*
 * Builds, once per process, the shared world every cut-scene test runs in: the demo character's
 * files and other assets in one scratch folder, an OGRE test root over that folder, a particle
 * template, Lua bindings and resource type registrations, and a memory archive of descriptions
 * installed for the resource managers. Each accessor here calls ensureCutScenesEnvironment first,
 * so whichever test or fixture comes first triggers the setup. A gtest global environment also
 * triggers it before any test starts. The order of steps matters: the demo character writer must
 * run before the test root because it makes and tears down a root of its own.
 */
#include "CutScenesTestEnvironment.h"
#include "tests/support/LuaChunkResult.h"
#include "tests/support/OgreTestRoot.h"
#include "tests/support/ScratchDirectory.h"

#include "Quivrance/Bindings/OgreBindings.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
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

#include <stdexcept>

namespace qvtest {

namespace {
// Stays null until ensureCutScenesEnvironment creates it; archive() dereferences it only after
// calling that.
MemoryArchive* gArchive = nullptr;

std::string assetDirectory() {
    // A function-local static, so the folder is made on the first call and every later call
    // returns the same path; the demo files, writeAsset's files and the OGRE resource location all
    // share it.
    static const ScratchDirectory dir("qv-cutscenes-");
    return dir.path();
}

// The kSparks description names this template through particleEmitterName. It needs the particle
// system manager, so it must run after the test root is started.
void makeSparksTemplate() {
    Ogre::ParticleSystem* sparks = Ogre::ParticleSystemManager::getSingleton().createTemplate("qvtest/CutSparks", "General");
    sparks->setMaterialName("BaseWhiteNoLighting");
    sparks->setParticleQuota(10);
    sparks->addEmitter("Point");
}
}  // namespace

void writeAsset(const std::string& fileName, const std::string& text) {
    writeIndexedAsset(assetDirectory(), fileName, text);
}

void ensureCutScenesEnvironment() {
    // The flag is set before any step runs. A call made after a throw below therefore returns at
    // once and does not retry the setup.
    static bool ready = false;
    if (ready) return;
    ready = true;

    // The asset tool makes (and tears down) its own OGRE root: run it first.
    std::string error;
    if (!qv::tools::writeDemoCharacter(assetDirectory(), error)) throw std::runtime_error("demo assets: " + error);

    startOgreTestRoot("cutScenesTests", assetDirectory(), true);
    makeSparksTemplate();

    // The OGRE bindings go into the main Lua state before the resource types and Lua classes below
    // are registered.
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::bindings::registerOgreBindings(L, true);
    using namespace qv::resource;
    registerVisualResourceTypes();
    registerVisualLuaClasses();
    Resource::registerType(ParticleEmitterManager::resourceType(), "ParticleEmitter");
    Resource::registerType(RTCManager::resourceType(), "RTC");
    ParticleEmitterManager::registerLuaClass();
    ParticleEmitter::registerLuaClass();
    RTC::registerLuaClass();
    RTCManager::registerLuaClass();

    // Descriptions for the three identifiers declared in the header. Installing the archive lets
    // the resource managers read these descriptions, and the ones tests add later, by identifier.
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
    // Looks the manager up by the name "default", which exists once the test root has been
    // started.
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
// Registration happens during static initialisation, so SetUp runs before the first test and any
// setup failure surfaces there rather than inside a test; the pointer is kept only to force that
// call.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CutScenesEnvironment());
}  // namespace
