// The reset: unload everything the running game linked, give the scripts a
// fresh globals layer and start the game again from its beginning.
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreMeshManager.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreSkeletonManager.h>
#include <OGRE/OgreTextureManager.h>

#include "Quivrance/Core/LoadingScreenPulse.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Game/LoadingManager.h"

namespace qv::game {

void GameManager::requestReset(const std::string& resetString) {
    mResetString = resetString;
    mResetRequested = true;
}

std::string GameManager::takeResetString() {
    std::string text;
    text.swap(mResetString);
    return text;
}

// Every step below may take long: between them the loading screen gets a
// frame drawn (the main thread is the one that draws).
void GameManager::resetGame() {
    GameServices& services = gameServices();
    core::LuaManager& lua = *core::Manager<core::LuaManager>::getInstance();
    auto* loading = core::Manager<LoadingManager>::getInstance()->implementation();
    if (loading)
        loading->start("");
    services.setStructLinkFunctionsEnabled(false);
    services.unlinkAllResourceTypes();
    core::keepLoadingScreenMoving();
    if (mGameStarted)
        services.pauseDialogsPlayListsAndStopSounds();
    release();
    // The second pass catches what the collections of the first released.
    for (int pass = 0; pass < 2; ++pass) {
        services.resetSubsystemsPass();
        core::keepLoadingScreenMoving();
        lua.resetTables();
        lua.popGlobals();
        core::keepLoadingScreenMoving();
        lua_gc(lua.getMainState(), LUA_GCCOLLECT, 0);
        lua.pushGlobals();
        core::keepLoadingScreenMoving();
    }
    services.setStructLinkFunctionsEnabled(true);
}

void GameManager::restartMain() {
    resetGame();
    if (auto* groups = Ogre::ResourceGroupManager::getSingletonPtr()) {
        for (const Ogre::String& group : groups->getResourceGroups()) {
            groups->unloadUnreferencedResourcesInGroup(group, true);
            core::keepLoadingScreenMoving();
        }
    }
    if (auto* skeletons = Ogre::SkeletonManager::getSingletonPtr())
        skeletons->unloadUnreferencedResources(false);
    if (auto* meshes = Ogre::MeshManager::getSingletonPtr())
        meshes->unloadUnreferencedResources(false);
    core::keepLoadingScreenMoving();
    if (auto* textures = Ogre::TextureManager::getSingletonPtr())
        textures->unloadUnreferencedResources(false);
    if (auto* materials = Ogre::MaterialManager::getSingletonPtr())
        materials->unloadUnreferencedResources(false);
    core::keepLoadingScreenMoving();
    startGame();
    if (auto* loading = core::Manager<LoadingManager>::getInstance()->implementation())
        loading->stop();
}

}  // namespace qv::game
