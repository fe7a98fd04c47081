/*
 * Gives every bindings test one shared Lua state. The first call to bindingsLua starts OGRE
 * headless with the scene manager "default" and registers the OGRE bindings on the LuaManager main
 * state. defaultScene and luaResult both call bindingsLua first, so any of them may be called
 * first.
 */
#include "BindingsTestSupport.h"
#include "tests/support/HeadlessOgre.h"
#include "tests/support/LuaChunkResult.h"

#include "Quivrance/Bindings/OgreBindings.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

#include <Ogre.h>

namespace qvtest {

namespace {
void ensureOgre() {
    // Cameras build vertex data even when nothing draws.
    HeadlessOgreParts parts;
    parts.overlays = true;
    parts.hardwareBuffers = true;
    parts.defaultMaterial = true;
    parts.defaultScene = true;
    startHeadlessOgre("bindingsTests", parts);
}
}  // namespace

lua_State* bindingsLua() {
    // The state is built once per process and kept, so globals and scene objects one test leaves
    // behind are visible to later tests.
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
