// The Lua class `IDEManager`: functions called with a dot that forward to
// the editor manager (created at the first call).
#include "Quivrance/Bindings/LuaOgreObjects.h"
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Game/EditorManager.h"
#include "Quivrance/Game/Gizmo.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreManualObject.h>

namespace qv::game {

namespace {

// getInstance makes the manager at the first call, so any binding here may be the one that opens
// its channel queues.
IDEManager& editor() { return *core::Manager<IDEManager>::getInstance(); }

// A point of the tool camera's viewport, in shares of it (a number is required).
float coordinate(lua_State* L, int index) {
    // pick and getRevolveAroundPoint both read their x and y through here; an argument that is not
    // a number raises a Lua error before the manager is called.
    return core::luaRequiredFloat(L, index, core::kWindowPoint);
}

// Every argument through the global `tostring`, joined with TABs (the way
// `print` writes them).
int luaSendMessage(lua_State* L) {
    // The arguments stay at 1..count and tostring sits just above them: each pass calls a copy of
    // it with one argument and pops the result, so the stack is the same before every pass.
    const int count = lua_gettop(L);
    std::string text;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char* converted = lua_tostring(L, -1);
        // A __tostring that returns no string ends the call with a Lua error, and nothing is sent.
        if (!converted) return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1) text += '\t';
        // The length comes from Lua, so zero bytes inside a string are kept; sendMessage(1, nil,
        // "a") queues "1", "nil" and "a" joined by TABs.
        text.append(converted, lua_objlen(L, -1));
        lua_pop(L, 1);
    }
    // Each binding clears its arguments before calling the manager, leaving only its own results
    // on the stack.
    lua_settop(L, 0);
    editor().sendMessage(text);
    return 0;
}

int luaGetGizmo(lua_State* L) {
    static const char* const kinds[] = {"ROTATION_GIZMO", "TRANSLATION_GIZMO", nullptr};
    // With no default, any name other than the two raises a Lua error; index 0 is the rotation
    // gizmo, 1 the translation one.
    const int kind = luaL_checkoption(L, 1, nullptr, kinds);
    lua_settop(L, 0);
    core::luaPushHandle(editor().getGizmo(kind == 0 ? IDEManager::GizmoKind::Rotation
                                                    : IDEManager::GizmoKind::Translation),
                        L);
    return 1;
}

int luaGetCursor(lua_State* L) {
    lua_settop(L, 0);
    bindings::luaPush<Ogre::MovableObject>(L, editor().getCursor());
    return 1;
}

int luaPick(lua_State* L) {
    const float x = coordinate(L, 1), y = coordinate(L, 2);
    lua_settop(L, 0);
    bindings::luaPush<Ogre::Entity>(L, editor().pick(x, y));
    return 1;
}

int luaSetVisualTransformationByName(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    const Ogre::Vector3 position = bindings::luaToOgrePosition(L, 2);
    const Ogre::Vector3 axis = bindings::luaToOgreVector3(L, 3);
    const double angle = core::luaRequiredFloat(L, 4);
    lua_settop(L, 0);
    editor().setVisualTransformationByName(name, position, axis, angle);
    return 0;
}

int luaPickByName(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    lua_settop(L, 0);
    bindings::luaPush<Ogre::Entity>(L, editor().pickByName(name));
    return 1;
}

int luaGetWidth(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, lua_Integer(editor().getWidth()));
    return 1;
}

int luaGetHeight(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, lua_Integer(editor().getHeight()));
    return 1;
}

int luaEnableToolCamera(lua_State* L) {
    // A missing argument, nil or false switches the tool camera off; any other value switches it
    // on.
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    bindings::luaPush<Ogre::Camera>(L, editor().enableToolCamera(on));
    return 1;
}

int luaGetRevolveAroundPoint(lua_State* L) {
    const float x = coordinate(L, 1), y = coordinate(L, 2);
    lua_settop(L, 0);
    // When nothing is under the point the zero vector is pushed.
    bindings::luaPushValue(L, editor().getRevolveAroundPoint(x, y));
    return 1;
}

int luaGetLinkedIdentifiers(lua_State* L) {
    lua_settop(L, 0);
    // Nothing is returned to Lua: the identifiers reach the editor on the "IDENTIFIERS" channel.
    editor().getLinkedIdentifiers();
    return 0;
}

int luaUnloadAllResources(lua_State* L) {
    lua_settop(L, 0);
    editor().unloadAllResources();
    return 0;
}

}  // namespace

void IDEManager::registerLuaClass() {
    lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
    core::LuaClassRegistrar registrar(L, core::luaTypeName<IDEManager>(), "IDEManager");
    registrar.method<&luaSendMessage>("sendMessage")
        .method<&luaGetGizmo>("getGizmo")
        .method<&luaGetCursor>("getCursor")
        .method<&luaPick>("pick")
        .method<&luaSetVisualTransformationByName>("setVisualTransformationByName")
        .method<&luaPickByName>("pickByName")
        .method<&luaGetWidth>("getWidth")
        .method<&luaGetHeight>("getHeight")
        .method<&luaEnableToolCamera>("enableToolCamera")
        .method<&luaGetRevolveAroundPoint>("getRevolveAroundPoint")
        .method<&luaGetLinkedIdentifiers>("getLinkedIdentifiers")
        .method<&luaUnloadAllResources>("unloadAllResources");
    // The class reaches scripts here, once every function has been added to the registrar.
    registrar.publish();
}

}  // namespace qv::game
