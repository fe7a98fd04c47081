// The Lua classes "RTC" (methods on cut-scene handles) and "RTCManager"
// (functions called with a dot).

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/CutScene/RTC.h"
#include "Quivrance/Resource/CutScene/RTCManager.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Visual/Visual.h"

namespace qv::resource {
namespace rtclua {

using qv::core::Handle;

// Every method takes the cut-scene handle as argument 1, as a Lua call with the colon syntax
// passes it; the real arguments start at 2.
RTC& self(lua_State* L) { return *qv::core::luaCheckHandle<RTC>(L, 1).get(); }
Handle<Visual> visualArgument(lua_State* L, int index) { return qv::core::luaCheckHandle<Visual>(L, index); }

// Clears the stack so the binding returns no values to Lua.
int none(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}
// The stack is emptied first, so the pushed handle is the single result.
template <class T>
int handle(lua_State* L, const Handle<T>& value) {
    lua_settop(L, 0);
    qv::core::luaPushHandle(value, L);
    return 1;
}

int play(lua_State* L) { self(L).play(); return none(L); }
int stop(lua_State* L) { self(L).stop(); return none(L); }
int addActor(lua_State* L) { self(L).addActor(visualArgument(L, 2), qv::core::luaToString(L, 3)); return none(L); }
int addActorFromVisual(lua_State* L) {
    self(L).addActorFromVisual(visualArgument(L, 2), qv::core::luaToString(L, 3));
    return none(L);
}
int removeActor(lua_State* L) { self(L).removeActor(visualArgument(L, 2)); return none(L); }
// lua_toboolean treats any value other than nil and false as true, so a missing argument hides the
// actors.
int setActorsVisible(lua_State* L) { self(L).setActorsVisible(lua_toboolean(L, 2)); return none(L); }
int createActorFromTemplate(lua_State* L) {
    return handle(L, self(L).createActorFromTemplate(qv::core::luaToString(L, 2), qv::core::luaToString(L, 3)));
}
int createVisualFromTemplate(lua_State* L) {
    return handle(L, self(L).createVisualFromTemplate(qv::core::luaToString(L, 2)));
}
int createParticleEmitterFromTemplate(lua_State* L) {
    return handle(L, self(L).createParticleEmitterFromTemplate(qv::core::luaToString(L, 2)));
}
int getCamera(lua_State* L) { return handle(L, self(L).getCamera()); }
// Argument 2 is the callback; nil clears it, as setStopCallback documents.
int setStopCallback(lua_State* L) { self(L).setStopCallback(L, 2); return none(L); }
int setMarkersCallback(lua_State* L) {
    // An unknown marker name changes nothing: there is nothing to call.
    self(L).setMarkersCallback(qv::core::luaToString(L, 2), L, 3);
    return none(L);
}

// Manager functions are called with a dot, so there is no self and the identifier is argument 1.
// get links the cut-scene on its first request.
int managerGet(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    return handle(L, RTCManager::getInstance()->get(identifier));
}
int managerSetBlendDuration(lua_State* L) {
    // The number is read through luaCheckedNumber with kFiniteNumber before it becomes the blend
    // duration in seconds.
    RTCManager::getInstance()->setBlendDuration(qv::core::luaCheckedNumber(L, 1, qv::core::kFiniteNumber));
    return none(L);
}
int managerGetBlendDuration(lua_State* L) {
    double seconds = RTCManager::getInstance()->getBlendDuration();
    // Stack emptied before the push so the duration is the only return value.
    lua_settop(L, 0);
    lua_pushnumber(L, seconds);
    return 1;
}

// Both class tables are registered in the LuaManager's main state, the same state frameStarted
// uses to call marker callbacks.
lua_State* mainState() { return qv::core::LuaManager::getInstance()->getMainState(); }

}  // namespace rtclua

void RTC::registerLuaClass() {
    // RTC methods are bound for handles of the class, while RTCManager below gets a plain table of
    // functions.
    auto r = qv::core::LuaClassRegistrar::forHandleClass<RTC>(rtclua::mainState(), "RTC");
    r.method<&rtclua::play>("play");
    r.method<&rtclua::stop>("stop");
    r.method<&rtclua::addActor>("addActor");
    r.method<&rtclua::addActorFromVisual>("addActorFromVisual");
    r.method<&rtclua::removeActor>("removeActor");
    r.method<&rtclua::setActorsVisible>("setActorsVisible");
    r.method<&rtclua::createActorFromTemplate>("createActorFromTemplate");
    r.method<&rtclua::createVisualFromTemplate>("createVisualFromTemplate");
    r.method<&rtclua::createParticleEmitterFromTemplate>("createParticleEmitterFromTemplate");
    r.method<&rtclua::getCamera>("getCamera");
    r.method<&rtclua::setStopCallback>("setStopCallback");
    r.method<&rtclua::setMarkersCallback>("setMarkersCallback");
    // Publishes the table only after every method has been added.
    r.publish();
}

void RTCManager::registerLuaClass() {
    qv::core::LuaClassRegistrar r(rtclua::mainState(), qv::core::luaTypeName<RTCManager>(), "RTCManager");
    r.method<&rtclua::managerGet>("get");
    r.method<&rtclua::managerSetBlendDuration>("setBlendDuration");
    r.method<&rtclua::managerGetBlendDuration>("getBlendDuration");
    r.publish();
}

}  // namespace qv::resource
