#pragma once
// The Lua entries of the shared transform operations. Access gives the body
// of argument 1 (null: the request is ignored and getters answer zero) and
// what to do after a change (a collision object activates its body).
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Physics/BodyTransform.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace qv::resource::physicslua {

using qv::core::kFiniteNumber;
using qv::core::LuaNumberRange;
// Accelerations, velocities, forces, impulses and torques.
using qv::core::kPhysicsRate;

// A Vector3 argument, or three numbers from index on, within the range.
inline btVector3 vec(lua_State* L, int index, const LuaNumberRange& range = kFiniteNumber) {
    const Ogre::Vector3 v = qv::bindings::luaToOgreVector3(L, index, range);
    return btVector3(v.x, v.y, v.z);
}
inline btVector3 vec3f(lua_State* L, int index, const LuaNumberRange& range = kFiniteNumber) {
    const Ogre::Vector3 v = qv::bindings::luaToFiniteReals3(L, index, range);
    return btVector3(v.x, v.y, v.z);
}
inline float num(lua_State* L, int index, const LuaNumberRange& range = kFiniteNumber) {
    return qv::core::luaCheckedFloat(L, index, range);
}

// A move or turn of a body that leaves it beyond the bound of places
// (NodePlacement.h), or not finite, is undone and raises the argument error:
// Bullet and the visuals tied to the body would reach infinities from it.
class BodyPlacementCheck {
public:
    explicit BodyPlacementCheck(const btRigidBody& body) : mSaved(body.getWorldTransform()) {}
    void check(lua_State* L, btRigidBody& body, int argument) const {
        if (holds(body.getWorldTransform())) return;
        body.setWorldTransform(mSaved);
        luaL_argerror(L, argument, qv::core::kCoordinate.expected);
    }

private:
    static bool holds(const btTransform& t) {
        const btVector3& p = t.getOrigin();
        if (!(qv::core::kCoordinate.holds(p.x()) && qv::core::kCoordinate.holds(p.y()) &&
              qv::core::kCoordinate.holds(p.z())))
            return false;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                if (!kFiniteNumber.holds(t.getBasis()[row][column])) return false;
        return true;
    }
    btTransform mSaved;
};

inline int none(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}
inline int pushVector(lua_State* L, const btVector3& v) {
    lua_settop(L, 0);
    qv::bindings::luaPushValue(L, Ogre::Vector3(v.x(), v.y(), v.z()));
    return 1;
}
inline int pushNumber(lua_State* L, double value) {
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}

template <class Access>
struct TransformEntries {
    using VectorOp = void (*)(btRigidBody&, const btVector3&);
    using AxisOp = void (*)(btRigidBody&, const btVector3&, float);

    // Range: what the vector may hold (places are checked after the change).
    template <VectorOp Op, const LuaNumberRange* Range = &kFiniteNumber>
    static int withVector(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 v = vec(L, 2, *Range);
        if (body) apply(L, *body, [&] { Op(*body, v); });
        return none(L);
    }
    template <VectorOp Op, const LuaNumberRange* Range = &kFiniteNumber>
    static int withVector3f(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 v = vec3f(L, 2, *Range);
        if (body) apply(L, *body, [&] { Op(*body, v); });
        return none(L);
    }
    template <AxisOp Op>
    static int withAxis(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 axis = vec(L, 2);
        const float angle = num(L, 3);
        if (body) apply(L, *body, [&] { Op(*body, axis, angle); });
        return none(L);
    }
    template <AxisOp Op>
    static int withAxis3f(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 axis = vec3f(L, 2);
        const float angle = num(L, 5);
        if (body) apply(L, *body, [&] { Op(*body, axis, angle); });
        return none(L);
    }
    template <int Axis>
    static int turn(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const float angle = num(L, 2);
        const btVector3 axis(Axis == 0, Axis == 1, Axis == 2);
        if (body) apply(L, *body, [&] { bodytransform::rotate(*body, axis, angle); });
        return none(L);
    }
    static int getTranslation(lua_State* L) {
        btRigidBody* body = Access::body(L);
        return pushVector(L, body ? bodytransform::getTranslation(*body) : btVector3(0, 0, 0));
    }
    static int getTranslationInWorld(lua_State* L) {
        btRigidBody* body = Access::body(L);
        return pushVector(L, body ? bodytransform::getTranslationInWorld(*body) : btVector3(0, 0, 0));
    }
    static int getRotationAxisInWorld(lua_State* L) {
        btRigidBody* body = Access::body(L);
        return pushVector(L, body ? bodytransform::getRotationAxisInWorld(*body) : btVector3(0, 0, 0));
    }
    static int getRotationAngleInWorld(lua_State* L) {
        btRigidBody* body = Access::body(L);
        return pushNumber(L, body ? bodytransform::getRotationAngleInWorld(*body) : 0.0);
    }
    static int getOrientation(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btQuaternion q = body ? bodytransform::getOrientation(*body) : btQuaternion::getIdentity();
        lua_settop(L, 0);
        qv::bindings::luaPushValue(L, Ogre::Quaternion(q.w(), q.x(), q.y(), q.z()));
        return 1;
    }
    static int setOrientation(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const Ogre::Quaternion q = qv::bindings::luaToOgreQuaternion(L, 2);
        if (body) apply(L, *body, [&] { bodytransform::setOrientation(*body, btQuaternion(q.x, q.y, q.z, q.w)); });
        return none(L);
    }
    static int setDirectionWithUp(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 d = vec(L, 2), u = vec(L, 3);
        if (body) apply(L, *body, [&] { bodytransform::setDirectionWithUp(*body, d, u); });
        return none(L);
    }

private:
    // Runs the change under the placement check, then tells the access.
    template <class Change>
    static void apply(lua_State* L, btRigidBody& body, const Change& change) {
        const BodyPlacementCheck placement(body);
        change();
        placement.check(L, body, 2);
        Access::changed(body);
    }
};

}  // namespace qv::resource::physicslua
