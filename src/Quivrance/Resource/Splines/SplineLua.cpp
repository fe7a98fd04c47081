// The Lua classes "SplineManager" (functions called with a dot) and
// "Spline" (methods on spline handles).

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Splines/Spline.h"
#include "Quivrance/Resource/Splines/SplineManager.h"

namespace qv::resource {
namespace splinelua {

using qv::bindings::luaPushValue;
using qv::bindings::luaToOgreVector3;

// Methods are called on a handle, which is argument 1; the other arguments start at 2.
Spline& self(lua_State* L) { return *qv::core::luaCheckHandle<Spline>(L, 1).get(); }

// number and vector clear the stack before pushing, so the single value pushed is the only result
// returned.
int number(lua_State* L, double value) {
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}
int vector(lua_State* L, const Ogre::Vector3& value) {
    lua_settop(L, 0);
    luaPushValue(L, value);
    return 1;
}

int length(lua_State* L) { return number(L, self(L).length()); }
int getNearestPointOnSpline(lua_State* L) { return vector(L, self(L).getNearestPointOnSpline(luaToOgreVector3(L, 2))); }
int getNearestInterpolationParameter(lua_State* L) {
    return number(L, self(L).getNearestInterpolationParameter(luaToOgreVector3(L, 2)));
}
// The parameter is clamped to 0..1, so only NaN is refused.
int interpolate(lua_State* L) {
    return vector(L, self(L).interpolate(qv::core::luaCheckedNumber(L, 2, qv::core::kClampedNumber)));
}

// Called with a dot, so the identifier is argument 1. Whatever handle the manager returns is
// pushed as the one result.
int get(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    qv::core::luaPushHandle(SplineManager::getInstance()->get(identifier), L);
    return 1;
}
// lua_toboolean reads any value by its truth: only nil and false hide the debug display. Returns
// no results.
int setVisible(lua_State* L) {
    SplineManager::getInstance()->setDebugVisible(lua_toboolean(L, 1));
    lua_settop(L, 0);
    return 0;
}

// Both classes are registered in the main Lua state.
lua_State* mainState() { return qv::core::LuaManager::getInstance()->getMainState(); }

}  // namespace splinelua

// Registering SplineManager also registers Spline, so one call publishes both classes. The first
// registrar's scope closes before Spline's registration begins.
void SplineManager::registerLuaClass() {
    {
        qv::core::LuaClassRegistrar r(splinelua::mainState(), qv::core::luaTypeName<SplineManager>(), "SplineManager");
        r.method<&splinelua::get>("get");
        r.method<&splinelua::setVisible>("setVisible");
        r.publish();
    }
    Spline::registerLuaClass();
}

void Spline::registerLuaClass() {
    // A handle class: its methods are called with a colon on spline handles, which is why self
    // reads argument 1.
    auto r = qv::core::LuaClassRegistrar::forHandleClass<Spline>(splinelua::mainState(), "Spline");
    r.method<&splinelua::length>("length");
    r.method<&splinelua::getNearestPointOnSpline>("getNearestPointOnSpline");
    r.method<&splinelua::getNearestInterpolationParameter>("getNearestInterpolationParameter");
    r.method<&splinelua::interpolate>("interpolate");
    r.publish();
}

}  // namespace qv::resource
