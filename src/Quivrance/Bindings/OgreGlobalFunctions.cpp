// Flat global functions over OGRE: in-place vector and quaternion arithmetic
// (no new values made) and the lights, ambient light and fog of the scene
// manager "default". Lights are addressed by their index in the scene
// manager's collection of lights, which OGRE keeps ordered by name.

#include "Quivrance/Bindings/OgreGlobalFunctions.h"

#include "Quivrance/Bindings/LuaClassTable.h"
#include "Quivrance/Bindings/LuaValues.h"

#include <Ogre.h>

#include <cmath>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::bindings {
namespace {

LuaVector3& vec(lua_State* L, int i) { return luaToValue<LuaVector3>(L, i); }

QV_LUA_BINDING(vector3Add) {
    LuaVector3 r = vec(L, 2) + vec(L, 3);
    vec(L, 1) = r;
    return 0;
}
QV_LUA_BINDING(vector3Sub) {
    LuaVector3 r = vec(L, 2) - vec(L, 3);
    vec(L, 1) = r;
    return 0;
}
QV_LUA_BINDING(vector3Times) {
    LuaVector3 r = vec(L, 2) * lua_tonumber(L, 3);
    vec(L, 1) = r;
    return 0;
}
QV_LUA_BINDING(vector3Set) {
    LuaVector3 r = vec(L, 2);
    vec(L, 1) = r;
    return 0;
}
QV_LUA_BINDING(vector3Set3f) {
    vec(L, 1) = LuaVector3(lua_tonumber(L, 2), lua_tonumber(L, 3), lua_tonumber(L, 4));
    return 0;
}
QV_LUA_BINDING(vector3SetZero) {
    vec(L, 1) = LuaVector3();
    return 0;
}
QV_LUA_BINDING(vector3CrossProduct) {
    LuaVector3 r = vec(L, 2).cross(vec(L, 3));
    vec(L, 1) = r;
    return 0;
}
QV_LUA_BINDING(vector3Perpendicular) {
    const LuaVector3& v = vec(L, 2);
    LuaVector3 p = v.cross(LuaVector3(1, 0, 0));
    if (p.squaredLength() < 1e-12) p = v.cross(LuaVector3(0, 1, 0));
    double sq = p.squaredLength();
    if (sq > 1e-8) p = p * double(Ogre::Math::InvSqrt(float(sq)));
    vec(L, 1) = p;
    return 0;
}
QV_LUA_BINDING(vector3Reflect) {
    const LuaVector3 &v = vec(L, 2), &n = vec(L, 3);
    LuaVector3 r = v - n * (2 * v.dot(n));
    vec(L, 1) = r;
    return 0;
}
QV_LUA_BINDING(quaternionSlerp) {
    LuaQuaternion& out = luaToValue<LuaQuaternion>(L, 1);
    Ogre::Real t = Ogre::Real(lua_tonumber(L, 2));
    Ogre::Quaternion from = luaToOgreQuaternion(L, 3);
    Ogre::Quaternion to = luaToOgreQuaternion(L, 4);
    bool shortestPath = lua_toboolean(L, 5);
    out = LuaQuaternion(Ogre::Quaternion::Slerp(t, from, to, shortestPath));
    return 0;
}

// ---------------------------------------------------------------- lights

Ogre::SceneManager* defaultSceneManager() { return Ogre::Root::getSingleton().getSceneManager("default"); }

Ogre::Light* lightAt(lua_State* L, int argument) {
    lua_Integer index = lua_tointeger(L, argument);
    if (index < 0) return nullptr;
    const auto& lights = defaultSceneManager()->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME);
    lua_Integer counter = 0;
    for (const auto& entry : lights) {
        if (counter == index) return static_cast<Ogre::Light*>(entry.second);
        ++counter;
    }
    return nullptr;
}

QV_LUA_BINDING(setLightPosition) {
    Ogre::Light* light = lightAt(L, 1);
    Ogre::Vector3 position = luaToOgreVector3(L, 2);
    if (light) light->setPosition(position);
    return 0;
}
QV_LUA_BINDING(getLightSpotAngle) {
    Ogre::Light* light = lightAt(L, 1);
    lua_pushnumber(L, light ? float(light->getSpotlightOuterAngle().valueDegrees()) : 0.0);
    return 1;
}
QV_LUA_BINDING(setLightSpotAngle) {
    Ogre::Light* light = lightAt(L, 1);
    double degrees = lua_tonumber(L, 2);
    if (light) {
        light->setSpotlightInnerAngle(Ogre::Radian(0));
        light->setSpotlightOuterAngle(Ogre::Radian(Ogre::Real(degrees * M_PI / 180.0)));
    }
    return 0;
}
QV_LUA_BINDING(setLightColour) {
    Ogre::Light* light = lightAt(L, 1);
    const Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 2);
    if (light) light->setDiffuseColour(colour);
    return 0;
}
QV_LUA_BINDING(getLightColour) {
    Ogre::Light* light = lightAt(L, 1);
    Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 2);
    if (light) colour = light->getDiffuseColour();
    return 0;
}
QV_LUA_BINDING(setAmbientLight) {
    const Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 1);
    defaultSceneManager()->setAmbientLight(colour);
    return 0;
}
QV_LUA_BINDING(getAmbientLight) {
    Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 1);
    colour = defaultSceneManager()->getAmbientLight();
    return 0;
}
QV_LUA_BINDING(setLightVisible) {
    Ogre::Light* light = lightAt(L, 1);
    if (light) light->setVisible(lua_toboolean(L, 2));
    return 0;
}
QV_LUA_BINDING(getLightVisible) {
    Ogre::Light* light = lightAt(L, 1);
    lua_pushboolean(L, light && light->getVisible());
    return 1;
}
QV_LUA_BINDING(getLightName) {
    Ogre::Light* light = lightAt(L, 1);
    lua_pushstring(L, light ? light->getName().c_str() : "");
    return 1;
}
QV_LUA_BINDING(getLightCount) {
    const auto& lights = defaultSceneManager()->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME);
    lua_pushinteger(L, lua_Integer(lights.size()));
    return 1;
}

// ---------------------------------------------------------------- fog

// Fog is inert in this engine: a scene manager keeps the fog it was created
// with, so scripts (and decors, and .scene files) never change it. OGRE 1.12's
// own setFog cannot be replaced, so it is simply never called; the arguments
// are still read so that a wrong colour is reported as before.
QV_LUA_BINDING(setFog) {
    (void)luaToValue<Ogre::ColourValue>(L, 2);
    return 0;
}
QV_LUA_BINDING(getFogColour) {
    Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 1);
    colour = defaultSceneManager()->getFogColour();
    return 0;
}
QV_LUA_BINDING(getFogStart) {
    lua_pushnumber(L, defaultSceneManager()->getFogStart());
    return 1;
}
QV_LUA_BINDING(getFogEnd) {
    lua_pushnumber(L, defaultSceneManager()->getFogEnd());
    return 1;
}
QV_LUA_BINDING(getFogDensity) {
    lua_pushnumber(L, defaultSceneManager()->getFogDensity());
    return 1;
}
QV_LUA_BINDING(getFogMode) {
    switch (defaultSceneManager()->getFogMode()) {
        case Ogre::FOG_EXP: lua_pushstring(L, "exp"); break;
        case Ogre::FOG_EXP2: lua_pushstring(L, "exp2"); break;
        case Ogre::FOG_LINEAR: lua_pushstring(L, "linear"); break;
        default: lua_pushstring(L, "none"); break;
    }
    return 1;
}

}  // namespace

void registerOgreGlobalFunctions(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"Vector3_add", vector3Add},
        {"Vector3_sub", vector3Sub},
        {"Vector3_times", vector3Times},
        {"Vector3_set", vector3Set},
        {"Vector3_set3f", vector3Set3f},
        {"Vector3_setZero", vector3SetZero},
        {"Vector3_crossProduct", vector3CrossProduct},
        {"Vector3_perpendicular", vector3Perpendicular},
        {"Vector3_reflect", vector3Reflect},
        {"Quaternion_slerp", quaternionSlerp},
        {"SceneManager_SetLightPosition", setLightPosition},
        {"SceneManager_GetLightSpotAngle", getLightSpotAngle},
        {"SceneManager_SetLightSpotAngle", setLightSpotAngle},
        {"SceneManager_SetLightColour", setLightColour},
        {"SceneManager_GetLightColour", getLightColour},
        {"SceneManager_SetAmbientLight", setAmbientLight},
        {"SceneManager_GetAmbientLight", getAmbientLight},
        {"SceneManager_SetLightVisible", setLightVisible},
        {"SceneManager_GetLightVisible", getLightVisible},
        {"SceneManager_GetLightName", getLightName},
        {"SceneManager_GetLightCount", getLightCount},
        {"SceneManager_SetFog", setFog},
        {"SceneManager_GetFogColour", getFogColour},
        {"SceneManager_GetFogStart", getFogStart},
        {"SceneManager_GetFogEnd", getFogEnd},
        {"SceneManager_GetFogDensity", getFogDensity},
        {"SceneManager_GetFogMode", getFogMode},
        {nullptr, nullptr}};
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, LUA_GLOBALSINDEX, f->name);
    }
}

}  // namespace qv::bindings
