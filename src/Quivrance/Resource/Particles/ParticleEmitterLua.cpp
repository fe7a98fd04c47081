// The Lua classes "ParticleEmitter" (methods on emitter handles) and
// "ParticleEmitterManager" (functions called with a dot).

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/NodePlacement.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Particles/ParticleEmitterManager.h"

#include <Ogre.h>

namespace qv::resource {
namespace pelua {

using qv::bindings::luaPushValue;
using qv::bindings::luaToOgreQuaternion;
using qv::bindings::luaToOgreVector3;

// The emitter of argument 1; the Lua value keeps it alive during the call.
ParticleEmitter& self(lua_State* L) { return *qv::core::luaCheckHandle<ParticleEmitter>(L, 1).get(); }
// Each argument goes through the core float check.
float num(lua_State* L, int i) { return qv::core::luaCheckedFloat(L, i); }
// f3 reads three finite reals starting at i, which is why the 3f setters below read their angle at
// 5.
Ogre::Vector3 f3(lua_State* L, int i) { return qv::bindings::luaToFiniteReals3(L, i); }
float angle(lua_State* L, int i) { return qv::bindings::luaToFiniteReal(L, i); }

// Empties the stack and returns no values; every setter ends here.
int none(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// The setters that move or turn the emitter's node run under the placement
// check that visuals and nodes have.
Ogre::Node* placedNode(lua_State* L) { return self(L).node(); }
// Wraps a setter so that luaPlacing runs it with the emitter's node as the node placed; placedNode
// reads the emitter from argument 1.
template <lua_CFunction Setter> int placing(lua_State* L) { return qv::bindings::luaPlacing<Setter, &placedNode>(L); }
// Clears the arguments, then pushes a single value through luaPushValue's overload for T (a
// Vector3 or a Quaternion here).
template <class T> int one(lua_State* L, const T& value) {
    lua_settop(L, 0);
    luaPushValue(L, value);
    return 1;
}

// lua_toboolean reads nil or a missing argument as false, so setVisible(true) alone does not
// cascade.
int setVisible(lua_State* L) { self(L).setVisible(lua_toboolean(L, 2), lua_toboolean(L, 3)); return none(L); }
int isVisible(lua_State* L) {
    // The result is taken before the stack is cleared, since self needs argument 1.
    bool visible = self(L).isVisible();
    lua_settop(L, 0);
    lua_pushboolean(L, visible);
    return 1;
}
int setRotationInWorld(lua_State* L) { self(L).setRotationInWorld(luaToOgreVector3(L, 2), angle(L, 3)); return none(L); }
// The axis is read from arguments 2 to 4 and the angle from 5, instead of a vector at 2 and the
// angle at 3.
int setRotationInWorld3f(lua_State* L) { self(L).setRotationInWorld(f3(L, 2), angle(L, 5)); return none(L); }
int setPosition(lua_State* L) { self(L).setPosition(luaToOgreVector3(L, 2)); return none(L); }
int getPosition(lua_State* L) { return one(L, self(L).getPosition()); }
// setDirection turns the OGRE emitters, not the node, so it is registered without the placement
// check.
int setDirection(lua_State* L) { self(L).setDirection(luaToOgreVector3(L, 2)); return none(L); }
int setUpInWorld(lua_State* L) { self(L).setUpInWorld(luaToOgreVector3(L, 2)); return none(L); }
int setUpInWorld3f(lua_State* L) { self(L).setUpInWorld(f3(L, 2)); return none(L); }
int setRightInWorld(lua_State* L) { self(L).setRightInWorld(luaToOgreVector3(L, 2)); return none(L); }
int setRightInWorld3f(lua_State* L) { self(L).setRightInWorld(f3(L, 2)); return none(L); }
int start(lua_State* L) { self(L).start(); return none(L); }
int startLoop(lua_State* L) { self(L).startLoop(); return none(L); }
int stop(lua_State* L) { self(L).stop(); return none(L); }
int clear(lua_State* L) { self(L).clear(); return none(L); }
int isEmitting(lua_State* L) {
    bool emitting = self(L).isEmitting();
    lua_settop(L, 0);
    lua_pushboolean(L, emitting);
    return 1;
}
// The duration is stored as given and is used by the next start.
int setImpulseDuration(lua_State* L) { self(L).setImpulseDuration(num(L, 2)); return none(L); }
int getImpulseDuration(lua_State* L) {
    float seconds = self(L).getImpulseDuration();
    lua_settop(L, 0);
    lua_pushnumber(L, seconds);
    return 1;
}
int getOrientation(lua_State* L) { return one(L, self(L).getOrientation()); }
int setOrientation(lua_State* L) { self(L).setOrientation(luaToOgreQuaternion(L, 2)); return none(L); }

int instanciateFromTemplate(lua_State* L) {
    // Both strings are copied out before lua_settop drops the Lua values they came from.
    std::string identifier = qv::core::luaToString(L, 1);
    std::string name = qv::core::luaToString(L, 2);
    lua_settop(L, 0);
    // A name an engine emitter already has returns that emitter. A name held by any other particle
    // system makes the manager throw.
    qv::core::luaPushHandle(ParticleEmitterManager::getInstance()->instanciateFromTemplate(identifier, name), L);
    return 1;
}
int nbEmittedParticles(lua_State* L) {
    lua_settop(L, 0);
    // The manager's size_t total is converted to a Lua number.
    lua_pushnumber(L, double(ParticleEmitterManager::getInstance()->nbEmittedParticles()));
    return 1;
}
int stopAllParticleEmitters(lua_State* L) {
    // Emission ends on every emitter, but live particles stay.
    ParticleEmitterManager::getInstance()->stopAllParticleEmitters();
    return none(L);
}

// Both classes are registered in the main Lua state.
lua_State* mainState() { return qv::core::LuaManager::getInstance()->getMainState(); }

}  // namespace pelua

void ParticleEmitter::registerLuaClass() {
    // A handle class passes the emitter handle as argument 1, which is what self reads.
    auto r = qv::core::LuaClassRegistrar::forHandleClass<ParticleEmitter>(pelua::mainState(), "ParticleEmitter");
    r.method<&pelua::setVisible>("setVisible");
    r.method<&pelua::isVisible>("isVisible");
    // The node-moving setters are wrapped in placing; the getters, the emission controls and
    // setDirection are not.
    r.method<&pelua::placing<&pelua::setRotationInWorld>>("setRotationInWorld");
    r.method<&pelua::placing<&pelua::setRotationInWorld3f>>("setRotationInWorld3f");
    r.method<&pelua::placing<&pelua::setPosition>>("setPosition");
    r.method<&pelua::getPosition>("getPosition");
    r.method<&pelua::setDirection>("setDirection");
    r.method<&pelua::placing<&pelua::setUpInWorld>>("setUpInWorld");
    r.method<&pelua::placing<&pelua::setUpInWorld3f>>("setUpInWorld3f");
    r.method<&pelua::placing<&pelua::setRightInWorld>>("setRightInWorld");
    r.method<&pelua::placing<&pelua::setRightInWorld3f>>("setRightInWorld3f");
    r.method<&pelua::start>("start");
    r.method<&pelua::startLoop>("startLoop");
    r.method<&pelua::stop>("stop");
    r.method<&pelua::clear>("clear");
    r.method<&pelua::isEmitting>("isEmitting");
    r.method<&pelua::setImpulseDuration>("setImpulseDuration");
    r.method<&pelua::getImpulseDuration>("getImpulseDuration");
    r.method<&pelua::getOrientation>("getOrientation");
    r.method<&pelua::placing<&pelua::setOrientation>>("setOrientation");
    r.publish();
}

void ParticleEmitterManager::registerLuaClass() {
    // A plain class table: its functions are called with a dot, so their arguments start at 1 with
    // no handle before them.
    qv::core::LuaClassRegistrar r(pelua::mainState(), qv::core::luaTypeName<ParticleEmitterManager>(), "ParticleEmitterManager");
    r.method<&pelua::instanciateFromTemplate>("instanciateFromTemplate");
    r.method<&pelua::nbEmittedParticles>("nbEmittedParticles");
    r.method<&pelua::stopAllParticleEmitters>("stopAllParticleEmitters");
    r.publish();
}

}  // namespace qv::resource
