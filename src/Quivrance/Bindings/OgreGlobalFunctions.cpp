// Flat global functions over OGRE: in-place vector and quaternion arithmetic
// (no new values made) and the lights, ambient light and fog of the scene
// manager "default". Lights are addressed by their index in the scene
// manager's collection of lights, which OGRE keeps ordered by name.

#include "Quivrance/Bindings/OgreGlobalFunctions.h"

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaMethod.h"
#include "Quivrance/Core/LuaNumbers.h"

#include <Ogre.h>

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::bindings {
namespace {

// Returns a reference to the LuaVector3 held in stack slot i, so assigning to vec(L, 1) writes
// into the script's own value rather than pushing a new one.
LuaVector3& vec(lua_State* L, int i) { return luaToValue<LuaVector3>(L, i); }
// A number that stays in a Lua value (checked when the value reaches OGRE).
double valueNumber(lua_State* L, int i) { return qv::core::luaCheckedNumber(L, i, qv::core::kLuaValueNumber); }

// Each in-place operation computes into a local r before writing slot 1, so the target may also be
// an operand: Vector3_add(a, a, b) reads a and b in full, then stores their sum into a.
int vector3Add(lua_State* L) {
    LuaVector3 r = vec(L, 2) + vec(L, 3);
    vec(L, 1) = r;
    return 0;
}
int vector3Sub(lua_State* L) {
    LuaVector3 r = vec(L, 2) - vec(L, 3);
    vec(L, 1) = r;
    return 0;
}
// The factor is read with the value-number bounds; with a vector of (1, 2, 3) and a factor of 2,
// the target becomes (2, 4, 6).
int vector3Times(lua_State* L) {
    LuaVector3 r = vec(L, 2) * valueNumber(L, 3);
    vec(L, 1) = r;
    return 0;
}
int vector3Set(lua_State* L) {
    LuaVector3 r = vec(L, 2);
    vec(L, 1) = r;
    return 0;
}
// All three components go through valueNumber, so they carry the same bounds as any number kept in
// a Lua value.
int vector3Set3f(lua_State* L) {
    vec(L, 1) = LuaVector3(valueNumber(L, 2), valueNumber(L, 3), valueNumber(L, 4));
    return 0;
}
int vector3SetZero(lua_State* L) {
    vec(L, 1) = LuaVector3();
    return 0;
}
int vector3CrossProduct(lua_State* L) {
    LuaVector3 r = vec(L, 2).cross(vec(L, 3));
    vec(L, 1) = r;
    return 0;
}
// Finds a vector at right angles to argument 2 by crossing it with the x axis, and uses the y axis
// when the vector lies (nearly) along x. For (1, 0, 0) the first cross is zero and the second
// gives (0, 0, 1).
int vector3Perpendicular(lua_State* L) {
    const LuaVector3& v = vec(L, 2);
    LuaVector3 p = v.cross(LuaVector3(1, 0, 0));
    if (p.squaredLength() < 1e-12) p = v.cross(LuaVector3(0, 1, 0));
    double sq = p.squaredLength();
    // Normalises only when the squared length is above 1e-8, so a zero input, whose two crosses
    // are both zero, is written out as the zero vector without a division. The inverse square root
    // is taken in single precision.
    if (sq > 1e-8) p = p * double(Ogre::Math::InvSqrt(float(sq)));
    vec(L, 1) = p;
    return 0;
}
int vector3Reflect(lua_State* L) {
    const LuaVector3 &v = vec(L, 2), &n = vec(L, 3);
    // Computes v - 2(v·n)n, which mirrors v only when n has unit length, because n is not
    // normalised here. With v = (1, -1, 0) and n = (0, 1, 0): v·n = -1, so r = (1, 1, 0).
    LuaVector3 r = v - n * (2 * v.dot(n));
    vec(L, 1) = r;
    return 0;
}
// Writes OGRE's slerp of arguments 3 and 4 at t into the quaternion in slot 1; the two ends are
// copied out first, so slot 1 may also be one of them.
int quaternionSlerp(lua_State* L) {
    LuaQuaternion& out = luaToValue<LuaQuaternion>(L, 1);
    Ogre::Real t = qv::core::luaCheckedFloat(L, 2);
    Ogre::Quaternion from = luaToOgreQuaternion(L, 3);
    Ogre::Quaternion to = luaToOgreQuaternion(L, 4);
    // Any Lua value counts as a truth value here, so a missing fifth argument means false.
    bool shortestPath = lua_toboolean(L, 5);
    out = LuaQuaternion(Ogre::Quaternion::Slerp(t, from, to, shortestPath));
    return 0;
}

// ---------------------------------------------------------------- lights

Ogre::SceneManager* defaultSceneManager() { return Ogre::Root::getSingleton().getSceneManager("default"); }

// Maps a script's light index to the light at that position in a walk of the default scene
// manager's lights, so index 0 is the first. A negative index, or one at or past the count, gives
// nullptr. Every caller then does nothing or returns a neutral value. The walk is linear in the
// index.
Ogre::Light* lightAt(lua_State* L, int argument) {
    lua_Integer index = qv::core::luaClampedInteger<lua_Integer>(L, argument);
    if (index < 0) return nullptr;
    const auto& lights = defaultSceneManager()->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME);
    lua_Integer counter = 0;
    for (const auto& entry : lights) {
        if (counter == index) return static_cast<Ogre::Light*>(entry.second);
        ++counter;
    }
    return nullptr;
}

int setLightPosition(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    // The position is read before the null check, so a bad position argument raises an error even
    // when the index matches no light.
    Ogre::Vector3 position = luaToOgreVector3(L, 2);
    if (light) light->setPosition(position);
    return 0;
}
int getLightSpotAngle(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    // An unmatched index yields 0. Otherwise the outer angle, in degrees, is narrowed to float
    // before it is pushed.
    lua_pushnumber(L, light ? float(light->getSpotlightOuterAngle().valueDegrees()) : 0.0);
    return 1;
}
int setLightSpotAngle(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    double degrees = qv::core::luaCheckedFloat(L, 2);
    if (light) {
        // Scripts set only one angle: the inner angle goes to 0, and the outer angle is converted
        // from degrees, so 90 becomes pi/2 radians.
        light->setSpotlightInnerAngle(Ogre::Radian(0));
        light->setSpotlightOuterAngle(Ogre::Radian(Ogre::Real(degrees * M_PI / 180.0)));
    }
    return 0;
}
int setLightColour(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    const Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 2);
    if (light) light->setDiffuseColour(colour);
    return 0;
}
// Fills the colour value passed as argument 2 instead of returning a new one. For an unmatched
// index that value keeps what it held.
int getLightColour(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 2);
    if (light) colour = light->getDiffuseColour();
    return 0;
}
int setAmbientLight(lua_State* L) {
    const Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 1);
    defaultSceneManager()->setAmbientLight(colour);
    return 0;
}
// Copies the scene manager's ambient light into the caller's colour value in slot 1.
int getAmbientLight(lua_State* L) {
    Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 1);
    colour = defaultSceneManager()->getAmbientLight();
    return 0;
}
int setLightVisible(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    if (light) light->setVisible(lua_toboolean(L, 2));
    return 0;
}
// A missing light reads as not visible.
int getLightVisible(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    lua_pushboolean(L, light && light->getVisible());
    return 1;
}
// A missing light yields an empty name.
int getLightName(lua_State* L) {
    Ogre::Light* light = lightAt(L, 1);
    lua_pushstring(L, light ? light->getName().c_str() : "");
    return 1;
}
// Counts the same collection that lightAt walks, so valid light indices run from 0 to this count
// minus one.
int getLightCount(lua_State* L) {
    const auto& lights = defaultSceneManager()->getMovableObjects(Ogre::LightFactory::FACTORY_TYPE_NAME);
    lua_pushinteger(L, lua_Integer(lights.size()));
    return 1;
}

// ---------------------------------------------------------------- fog

// Fog is inert in this engine: a scene manager keeps the fog it was created
// with, so scripts (and decors, and .scene files) never change it. OGRE 1.12's
// own setFog cannot be replaced, so it is simply never called; the arguments
// are still read so that a wrong colour is reported as before.
int setFog(lua_State* L) {
    (void)luaToValue<Ogre::ColourValue>(L, 2);
    return 0;
}
int getFogColour(lua_State* L) {
    Ogre::ColourValue& colour = luaToValue<Ogre::ColourValue>(L, 1);
    colour = defaultSceneManager()->getFogColour();
    return 0;
}
int getFogStart(lua_State* L) {
    lua_pushnumber(L, defaultSceneManager()->getFogStart());
    return 1;
}
int getFogEnd(lua_State* L) {
    lua_pushnumber(L, defaultSceneManager()->getFogEnd());
    return 1;
}
int getFogDensity(lua_State* L) {
    lua_pushnumber(L, defaultSceneManager()->getFogDensity());
    return 1;
}
// FOG_NONE, and any mode not listed here, reports "none".
int getFogMode(lua_State* L) {
    switch (defaultSceneManager()->getFogMode()) {
        case Ogre::FOG_EXP: lua_pushstring(L, "exp"); break;
        case Ogre::FOG_EXP2: lua_pushstring(L, "exp2"); break;
        case Ogre::FOG_LINEAR: lua_pushstring(L, "linear"); break;
        default: lua_pushstring(L, "none"); break;
    }
    return 1;
}

}  // namespace

// Publishes each row as an engine global under its script name, with every function wrapped by
// luaGuarded.
void registerOgreGlobalFunctions(lua_State* L) {
    using qv::core::luaGuarded;
    // The table is static, so the names and pointers outlive the call. Adding a global function
    // means adding a row here.
    static const qv::core::LuaRow functions[] = {
        {"Vector3_add", luaGuarded<&vector3Add>},
        {"Vector3_sub", luaGuarded<&vector3Sub>},
        {"Vector3_times", luaGuarded<&vector3Times>},
        {"Vector3_set", luaGuarded<&vector3Set>},
        {"Vector3_set3f", luaGuarded<&vector3Set3f>},
        {"Vector3_setZero", luaGuarded<&vector3SetZero>},
        {"Vector3_crossProduct", luaGuarded<&vector3CrossProduct>},
        {"Vector3_perpendicular", luaGuarded<&vector3Perpendicular>},
        {"Vector3_reflect", luaGuarded<&vector3Reflect>},
        {"Quaternion_slerp", luaGuarded<&quaternionSlerp>},
        {"SceneManager_SetLightPosition", luaGuarded<&setLightPosition>},
        {"SceneManager_GetLightSpotAngle", luaGuarded<&getLightSpotAngle>},
        {"SceneManager_SetLightSpotAngle", luaGuarded<&setLightSpotAngle>},
        {"SceneManager_SetLightColour", luaGuarded<&setLightColour>},
        {"SceneManager_GetLightColour", luaGuarded<&getLightColour>},
        {"SceneManager_SetAmbientLight", luaGuarded<&setAmbientLight>},
        {"SceneManager_GetAmbientLight", luaGuarded<&getAmbientLight>},
        {"SceneManager_SetLightVisible", luaGuarded<&setLightVisible>},
        {"SceneManager_GetLightVisible", luaGuarded<&getLightVisible>},
        {"SceneManager_GetLightName", luaGuarded<&getLightName>},
        {"SceneManager_GetLightCount", luaGuarded<&getLightCount>},
        {"SceneManager_SetFog", luaGuarded<&setFog>},
        {"SceneManager_GetFogColour", luaGuarded<&getFogColour>},
        {"SceneManager_GetFogStart", luaGuarded<&getFogStart>},
        {"SceneManager_GetFogEnd", luaGuarded<&getFogEnd>},
        {"SceneManager_GetFogDensity", luaGuarded<&getFogDensity>},
        {"SceneManager_GetFogMode", luaGuarded<&getFogMode>},
    };
    for (const qv::core::LuaRow& row : functions) {
        lua_pushcfunction(L, row.function);
        qv::core::setEngineGlobal(L, row.name);
    }
}

}  // namespace qv::bindings

// The files after this one in a unity batch keep the warning.
#pragma GCC diagnostic pop
