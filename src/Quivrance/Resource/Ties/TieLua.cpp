// The global table "TieManager" (functions called with a dot) and the class
// "Tie" of tie handles.

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Bindings/NodePlacement.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Decor/Decor.h"
#include "Quivrance/Resource/Particles/ParticleEmitter.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/Physical.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "Quivrance/Resource/Visual/Visual.h"

namespace qv::resource {
namespace tielua {

using qv::core::Handle;
using qv::core::luaCheckHandle;

// Every binding below reaches the single TieManager through this shorthand.
TieManager& ties() { return *TieManager::getInstance(); }

// A visual whose OGRE objects are gone cannot lead or follow.
Handle<Visual> visual(lua_State* L, int index) {
    // The check on the next line raises a Lua error, which does not return, so callers only ever
    // receive a visual that still has its OGRE objects.
    Handle<Visual> handle = luaCheckHandle<Visual>(L, index);
    if (!handle->hasOgreObjects()) luaL_error(L, "Visual used after its OGRE entity was destroyed");
    return handle;
}

// Empties the stack and leaves the tie handle as the only result. Every TieManager function
// therefore returns exactly one value to Lua: the new tie, or the invalid tie the manager hands
// back when it refuses the pair.
int push(lua_State* L, TieManager::TieHandle tie) {
    lua_settop(L, 0);
    qv::core::luaPushHandle(std::move(tie), L);
    return 1;
}

int tieVisualCollisional(lua_State* L) {
    // The leader is read and checked before the follower, so a script that passes two bad
    // arguments gets the error for argument 1.
    auto leader = visual(L, 1);
    auto follower = luaCheckHandle<Collisional>(L, 2);
    return push(L, ties().tieVisualCollisional(leader.get(), follower.get()));
}
int tieCollisionalVisual(lua_State* L) {
    auto leader = luaCheckHandle<Collisional>(L, 1);
    auto follower = visual(L, 2);
    return push(L, ties().tieCollisionalVisual(leader.get(), follower.get()));
}
int tiePhysicalVisual(lua_State* L) {
    auto leader = luaCheckHandle<Physical>(L, 1);
    auto follower = visual(L, 2);
    return push(L, ties().tiePhysicalVisual(leader.get(), follower.get()));
}
int tieVisualVisual(lua_State* L) {
    auto leader = visual(L, 1);
    auto follower = visual(L, 2);
    // lua_toboolean turns a missing or nil third argument into false, so inherit is optional; any
    // value other than false or nil counts as true.
    bool inherit = lua_toboolean(L, 3);
    return push(L, ties().tieVisualVisual(leader.get(), follower.get(), inherit));
}
int tieDecorVisual(lua_State* L) {
    auto leader = luaCheckHandle<Decor>(L, 1);
    auto follower = visual(L, 2);
    bool inherit = lua_toboolean(L, 3);
    // This is checked here, before the manager uses leader->node() both in its creator comparison
    // and as the node handed to the tie.
    if (!leader->node()) luaL_error(L, "tieDecorVisual: the decor has no scene node");
    return push(L, ties().tieDecorVisual(leader.get(), follower.get(), inherit));
}
int tieVisualBoneVisual(lua_State* L) {
    auto leader = visual(L, 1);
    // luaL_checkstring raises a Lua error when argument 2 is neither a string nor a number; a
    // number is accepted and turned into its text.
    std::string bone = luaL_checkstring(L, 2);
    auto follower = visual(L, 3);
    // atBone and inherit are the optional arguments 4 and 5; when absent, both are false.
    bool atBone = lua_toboolean(L, 4);
    bool inherit = lua_toboolean(L, 5);
    return push(L, ties().tieVisualBoneVisual(leader.get(), bone, follower.get(), atBone, inherit));
}
int tieVisualParticleEmitter(lua_State* L) {
    auto leader = visual(L, 1);
    auto follower = luaCheckHandle<ParticleEmitter>(L, 2);
    bool inherit = lua_toboolean(L, 3);
    return push(L, ties().tieVisualParticleEmitter(leader.get(), follower.get(), inherit));
}
int tieVisualBoneParticleEmitter(lua_State* L) {
    auto leader = visual(L, 1);
    std::string bone = luaL_checkstring(L, 2);
    auto follower = luaCheckHandle<ParticleEmitter>(L, 3);
    bool atBone = lua_toboolean(L, 4);
    bool inherit = lua_toboolean(L, 5);
    return push(L, ties().tieVisualBoneParticleEmitter(leader.get(), bone, follower.get(), atBone, inherit));
}
int tieVisualBoneCollisional(lua_State* L) {
    auto leader = visual(L, 1);
    std::string bone = luaL_checkstring(L, 2);
    auto follower = luaCheckHandle<Collisional>(L, 3);
    return push(L, ties().tieVisualBoneCollisional(leader.get(), bone, follower.get()));
}

// ---- methods of Tie

Tie& self(lua_State* L) { return *luaCheckHandle<Tie>(L, 1); }

// The offsets of a scene-graph tie are its node's own place and turn: they
// are set under the node's placement check. A physics tie's offsets are
// held to places within the bound and finite turns as they are read.
template <lua_CFunction Setter>
int placingOffset(lua_State* L) {
    // A tie without an offset node runs its setter directly, with no placement check.
    Ogre::Node* node = self(L).offsetNode();
    if (!node) return Setter(L);
    // The check is built from the node before Setter changes it and checked after Setter returns.
    // Setter's count of results is passed back to Lua unchanged.
    const qv::bindings::NodePlacementCheck placement(L, node);
    const int results = Setter(L);
    placement.check(2);
    return results;
}

int setOffsetPos(lua_State* L) {
    Tie& tie = self(L);
    tie.setOffsetPos(qv::bindings::luaToOgrePosition(L, 2));
    lua_settop(L, 0);
    return 0;
}
int getOffsetPos(lua_State* L) {
    Ogre::Vector3 position = self(L).getOffsetPos();
    lua_settop(L, 0);
    qv::bindings::luaPushValue(L, position);
    return 1;
}
int isCut(lua_State* L) {
    bool cut = self(L).isCut();
    lua_settop(L, 0);
    lua_pushboolean(L, cut);
    return 1;
}
int setOffsetOrient(lua_State* L) {
    Tie& tie = self(L);
    Ogre::Vector3 axis = qv::bindings::luaToOgreVector3(L, 2);
    double angle = qv::core::luaRequiredFloat(L, 3);
    tie.setOffsetOrient(axis, angle);
    lua_settop(L, 0);
    return 0;
}
int getOffsetOrientAxis(lua_State* L) {
    // getOffsetOrient returns the axis and the angle together; Lua reads them through two getters,
    // this one and getOffsetOrientAngle.
    Ogre::Vector3 axis = self(L).getOffsetOrient().axis;
    lua_settop(L, 0);
    qv::bindings::luaPushValue(L, axis);
    return 1;
}
int getOffsetOrientAngle(lua_State* L) {
    double angle = self(L).getOffsetOrient().angle;
    lua_settop(L, 0);
    lua_pushnumber(L, angle);
    return 1;
}
int cut(lua_State* L) {
    // Cutting twice is harmless, because Tie::cut returns at once when the tie is already cut.
    self(L).cut();
    lua_settop(L, 0);
    return 0;
}

}  // namespace tielua

// Builds the handle class "Tie" in the main Lua state. Both setters are wrapped in placingOffset
// so scene-graph ties get the placement check, and publish runs once every method has been added.
void Tie::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    auto registrar = qv::core::LuaClassRegistrar::forHandleClass<Tie>(L, "Tie");
    registrar.method<&tielua::placingOffset<&tielua::setOffsetPos>>("setOffsetPos")
        .method<&tielua::getOffsetPos>("getOffsetPos")
        .method<&tielua::isCut>("isCut")
        .method<&tielua::placingOffset<&tielua::setOffsetOrient>>("setOffsetOrient")
        .method<&tielua::getOffsetOrientAxis>("getOffsetOrientAxis")
        .method<&tielua::getOffsetOrientAngle>("getOffsetOrientAngle")
        .method<&tielua::cut>("cut");
    registrar.publish();
}

void TieManager::registerLuaClass() {
    // The Tie class is registered from here, ahead of the TieManager table, so one call sets up
    // both.
    Tie::registerLuaClass();
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // Functions of this table are called with a dot, so they get no self argument and read their
    // own arguments from index 1.
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<TieManager>(), "TieManager");
    registrar.method<&tielua::tieVisualCollisional>("tieVisualCollisional")
        .method<&tielua::tieCollisionalVisual>("tieCollisionalVisual")
        .method<&tielua::tiePhysicalVisual>("tiePhysicalVisual")
        .method<&tielua::tieVisualVisual>("tieVisualVisual")
        .method<&tielua::tieDecorVisual>("tieDecorVisual")
        .method<&tielua::tieVisualBoneVisual>("tieVisualBoneVisual")
        .method<&tielua::tieVisualParticleEmitter>("tieVisualParticleEmitter")
        .method<&tielua::tieVisualBoneParticleEmitter>("tieVisualBoneParticleEmitter")
        .method<&tielua::tieVisualBoneCollisional>("tieVisualBoneCollisional");
    registrar.publish();
}

}  // namespace qv::resource
