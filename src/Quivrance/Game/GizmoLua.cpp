// The Lua class `AbstractGizmo`: the gizmos handed out by
// `IDEManager.getGizmo`, hung under scene nodes by the editor's scripts.
#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Game/Gizmo.h"

namespace qv::game {

namespace {

int luaAttachToSceneNode(lua_State* L) {
    core::Handle<AbstractGizmo> gizmo = core::luaCheckHandle<AbstractGizmo>(L, 1);
    Ogre::SceneNode* node = bindings::luaToObject<Ogre::SceneNode>(L, 2);
    // The gizmo's node is scaled by the size: within the bound of scales.
    static constexpr core::LuaNumberRange kGizmoSize{0.0, 1e12, "size from 0 to 1e12 expected"};
    const float size = core::luaRequiredFloat(L, 3, kGizmoSize);
    const bool worldAligned = lua_toboolean(L, 4) != 0;
    lua_settop(L, 0);
    gizmo->attach(node, size, worldAligned);
    return 0;
}

int luaDetach(lua_State* L) {
    core::Handle<AbstractGizmo> gizmo = core::luaCheckHandle<AbstractGizmo>(L, 1);
    lua_settop(L, 0);
    gizmo->detach();
    return 0;
}

}  // namespace

void AbstractGizmo::registerLuaClass() {
    lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
    auto registrar = core::LuaClassRegistrar::forHandleClass<AbstractGizmo>(L, "AbstractGizmo");
    registrar.method<&luaAttachToSceneNode>("attachToSceneNode").method<&luaDetach>("detach");
    registrar.publish();
}

}  // namespace qv::game
