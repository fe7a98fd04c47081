/*
 * Registers the Lua bindings over OGRE. registerOgreBindings adds the value and scene classes only
 * when ogreClasses is true, and it always adds the global functions. The two hooks run these
 * registrations on LuaManager's main state.
 */
#include "Quivrance/Bindings/OgreBindings.h"

#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/OgreGlobalFunctions.h"
#include "Quivrance/Core/LuaManager.h"

namespace qv::bindings {

void registerOgreBindings(lua_State* L, bool ogreClasses) {
    if (ogreClasses) {
        registerOgreValueClasses(L);
        registerOgreSceneClasses(L);
    }
    registerOgreGlobalFunctions(L);
}

void registerOgreClassBindingsHook() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    registerOgreValueClasses(L);
    registerOgreSceneClasses(L);
}

void registerOgreGlobalFunctionsHook() {
    registerOgreGlobalFunctions(qv::core::LuaManager::getInstance()->getMainState());
}

}  // namespace qv::bindings
