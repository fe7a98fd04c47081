// The Lua class "Animator". A value holds a weak reference: once the visual
// (and with it the animator) is gone, every method raises a Lua error.

#include "Quivrance/Core/LuaArgumentErrors.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Core/LuaUserdata.h"
#include "Quivrance/Resource/Visual/Animator.h"

#include <new>

namespace qv::resource {
namespace animlua {

using WeakToken = std::weak_ptr<Animator::Token>;

// Reads argument `index` as a userdata tagged with the Animator type name; self() treats a null
// result as a wrong argument type.
WeakToken* toToken(lua_State* L, int index) {
    return qv::core::luaToTaggedValue<WeakToken>(L, index, qv::core::luaTypeName<Animator>());
}

// Garbage-collection hook given to the registrar: it destroys only the weak_ptr stored in the
// userdata, so collecting a Lua value never deletes the animator.
int collect(lua_State* L) {
    qv::core::luaDestroyTaggedValue<WeakToken>(L, 1, qv::core::luaTypeName<Animator>());
    return 0;
}

// Entry of every method: argument 1 must be an Animator value whose token still locks and still
// points at an animator, otherwise a Lua error is raised and the call does not return. The lock
// lasts only for this check, so the reference stays valid only while the visual lives.
Animator& self(lua_State* L) {
    WeakToken* weak = toToken(L, 1);
    if (!weak) qv::core::luaArgumentTypeError(L, 1, "Animator");
    std::shared_ptr<Animator::Token> token = weak->lock();
    if (!token || !token->animator) luaL_error(L, "Animator used after its visual was destroyed");
    return *token->animator;
}

std::string str(lua_State* L, int i) { return qv::core::luaToString(L, i); }
// Targets of weights and time positions, which OGRE's animation states hold.
double num(lua_State* L, int i) { return qv::core::luaCheckedFloat(L, i); }
// Durations and the speed factor: the animator's own reals, kept as given.
double real(lua_State* L, int i) { return qv::core::luaCheckedNumber(L, i, qv::core::kFiniteNumber); }

// The animator's queueing commands return false when no sequence or parallel block is open; this
// turns that false into a Lua error instead of silently dropping the command.
void requireBlock(lua_State* L, bool added) {
    if (!added) luaL_error(L, "Animator: no block is open (call beginSequence or beginParallel first)");
}

int beginSequence(lua_State* L) { self(L).beginSequence(); return 0; }
int beginParallel(lua_State* L) { self(L).beginParallel(); return 0; }
// endSequence and endParallel are both bound here, so the closing name is not matched against the
// kind of block that was opened.
int endBlock(lua_State* L) { requireBlock(L, self(L).endBlock()); return 0; }
int enable(lua_State* L) {
    // The two arrays are matched by position, so they must stay in the same order: "LoopMode" is
    // option index 2 and maps to LOOP_MODE. With no default, argument 3 is required.
    static const char* const modes[] = {"ManualMode", "AutoMode", "LoopMode", nullptr};
    static const int values[] = {Animator::MANUAL_MODE, Animator::AUTO_MODE, Animator::LOOP_MODE};
    // self() runs before the option check, so a dead animator is reported before a bad mode
    // string.
    Animator& animator = self(L);
    int mode = values[luaL_checkoption(L, 3, nullptr, modes)];
    requireBlock(L, animator.enable(str(L, 2), mode));
    return 0;
}
int wait(lua_State* L) { requireBlock(L, self(L).wait(real(L, 2))); return 0; }
int disable(lua_State* L) { requireBlock(L, self(L).disable(str(L, 2))); return 0; }
int setWeight(lua_State* L) {
    requireBlock(L, self(L).setWeight(str(L, 2), num(L, 3), real(L, 4)));
    return 0;
}
int setTimePosition(lua_State* L) {
    requireBlock(L, self(L).setTimePosition(str(L, 2), num(L, 3), real(L, 4)));
    return 0;
}
int action(lua_State* L) {
    Animator& animator = self(L);
    // Only the presence of argument 2 is checked here; animator.action(L) reads the value from the
    // stack itself.
    if (lua_gettop(L) < 2) return luaL_error(L, "Animator.action: a value to call is required");
    requireBlock(L, animator.action(L));
    return 0;
}
int rush(lua_State* L) { self(L).rush(real(L, 2)); return 0; }
int kill(lua_State* L) { self(L).kill(); return 0; }
int pause(lua_State* L) { self(L).pause(); return 0; }
int resume(lua_State* L) { self(L).resume(); return 0; }
// Getters push a single result; the setters and commands return nothing to Lua.
int speedFactor(lua_State* L) { lua_pushnumber(L, self(L).speedFactor()); return 1; }
int setSpeedFactor(lua_State* L) { self(L).setSpeedFactor(real(L, 2)); return 0; }
int durationOf(lua_State* L) { lua_pushnumber(L, self(L).durationOf(str(L, 2))); return 1; }
int getWeight(lua_State* L) { lua_pushnumber(L, self(L).getWeight(str(L, 2))); return 1; }
int getTimePosition(lua_State* L) { lua_pushnumber(L, self(L).getTimePosition(str(L, 2))); return 1; }
int hasEnded(lua_State* L) { lua_pushboolean(L, self(L).hasEnded(str(L, 2))); return 1; }
int getEnabled(lua_State* L) { lua_pushboolean(L, self(L).getEnabled(str(L, 2))); return 1; }
int unmaskBone(lua_State* L) { self(L).unmaskBone(str(L, 2), str(L, 3)); return 0; }
int maskBone(lua_State* L) { self(L).maskBone(str(L, 2), str(L, 3)); return 0; }
int unmaskAllBones(lua_State* L) { self(L).unmaskAllBones(str(L, 2)); return 0; }
int maskAllBones(lua_State* L) { self(L).maskAllBones(str(L, 2)); return 0; }

}  // namespace animlua

// A null animator gives nil. Otherwise the new userdata holds a weak_ptr to the animator's token,
// so the Lua value never keeps the animator alive.
void luaPushAnimator(lua_State* L, Animator* animator) {
    if (!animator) {
        lua_pushnil(L);
        return;
    }
    qv::core::luaNewTaggedValue<animlua::WeakToken>(L, qv::core::luaTypeName<Animator>(), animator->token());
    // The metatable is attached only when the class has been registered; before registerLuaClass a
    // pushed value carries no methods, and the lookup result is popped so the stack ends with just
    // the userdata.
    luaL_getmetatable(L, qv::core::luaTypeName<Animator>());
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

// Registers on the main Lua state, with collect as the finaliser; each Lua name maps to one
// function above.
void Animator::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<Animator>(), "Animator", "void", &animlua::collect);
    registrar.method<&animlua::beginSequence>("beginSequence")
        .method<&animlua::endBlock>("endSequence")
        .method<&animlua::beginParallel>("beginParallel")
        .method<&animlua::endBlock>("endParallel")
        .method<&animlua::enable>("enable")
        .method<&animlua::wait>("wait")
        .method<&animlua::disable>("disable")
        .method<&animlua::setWeight>("setWeight")
        .method<&animlua::setTimePosition>("setTimePosition")
        .method<&animlua::action>("action")
        .method<&animlua::rush>("rush")
        .method<&animlua::kill>("kill")
        .method<&animlua::pause>("pause")
        .method<&animlua::resume>("resume")
        .method<&animlua::speedFactor>("speedFactor")
        .method<&animlua::setSpeedFactor>("setSpeedFactor")
        .method<&animlua::durationOf>("durationOf")
        .method<&animlua::getWeight>("getWeight")
        .method<&animlua::getTimePosition>("getTimePosition")
        .method<&animlua::hasEnded>("hasEnded")
        .method<&animlua::getEnabled>("getEnabled")
        .method<&animlua::unmaskBone>("unmaskBone")
        .method<&animlua::maskBone>("maskBone")
        .method<&animlua::unmaskAllBones>("unmaskAllBones")
        .method<&animlua::maskAllBones>("maskAllBones");
    registrar.publish();
}

}  // namespace qv::resource
