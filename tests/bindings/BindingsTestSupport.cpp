#include "BindingsTestSupport.h"
#include "tests/support/LuaChunkResult.h"

#include "Quivrance/Bindings/OgreBindings.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

#include <Ogre.h>
#include <OgreDefaultHardwareBufferManager.h>
#include <Overlay/OgreOverlaySystem.h>

namespace qvtest {

namespace {
void ensureOgre() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    auto* logs = new Ogre::LogManager();
    logs->createLog("bindingsTests", true, false, true);
    new Ogre::Root("", "", "");
    new Ogre::OverlaySystem();
    // Cameras build vertex data even when nothing draws.
    new Ogre::DefaultHardwareBufferManager();
    Ogre::MaterialManager::getSingleton().initialise();
    Ogre::Root::getSingleton().createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
}
}  // namespace

lua_State* bindingsLua() {
    static lua_State* L = nullptr;
    if (!L) {
        ensureOgre();
        L = qv::core::LuaManager::getInstance()->getMainState();
        qv::bindings::registerOgreBindings(L, true);
    }
    return L;
}

Ogre::SceneManager* defaultScene() {
    bindingsLua();
    return Ogre::Root::getSingleton().getSceneManager("default");
}

std::string luaResult(const std::string& chunk) { return luaChunkResult(bindingsLua(), chunk); }

}  // namespace qvtest
