#pragma once
// The Lua entries of the shared transform operations. Access gives the body
// of argument 1 (null: the request is ignored and getters answer zero) and
// what to do after a change (a collision object activates its body).
#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Resource/Physics/BodyTransform.h"

namespace qv::resource::physicslua {

inline btVector3 vec(lua_State* L, int index) {
    const Ogre::Vector3 v = qv::bindings::luaToOgreVector3(L, index);
    return btVector3(v.x, v.y, v.z);
}
inline btVector3 vec3f(lua_State* L, int index) {
    return btVector3(float(lua_tonumber(L, index)), float(lua_tonumber(L, index + 1)),
                     float(lua_tonumber(L, index + 2)));
}
inline float num(lua_State* L, int index) { return float(lua_tonumber(L, index)); }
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

    template <VectorOp Op>
    static int withVector(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 v = vec(L, 2);
        if (body) {
            Op(*body, v);
            Access::changed(*body);
        }
        return none(L);
    }
    template <VectorOp Op>
    static int withVector3f(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 v = vec3f(L, 2);
        if (body) {
            Op(*body, v);
            Access::changed(*body);
        }
        return none(L);
    }
    template <AxisOp Op>
    static int withAxis(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 axis = vec(L, 2);
        const float angle = num(L, 3);
        if (body) {
            Op(*body, axis, angle);
            Access::changed(*body);
        }
        return none(L);
    }
    template <AxisOp Op>
    static int withAxis3f(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 axis = vec3f(L, 2);
        const float angle = num(L, 5);
        if (body) {
            Op(*body, axis, angle);
            Access::changed(*body);
        }
        return none(L);
    }
    template <int Axis>
    static int turn(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const float angle = num(L, 2);
        if (body) {
            bodytransform::rotate(*body, btVector3(Axis == 0, Axis == 1, Axis == 2), angle);
            Access::changed(*body);
        }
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
        if (body) {
            bodytransform::setOrientation(*body, btQuaternion(q.x, q.y, q.z, q.w));
            Access::changed(*body);
        }
        return none(L);
    }
    static int setDirectionWithUp(lua_State* L) {
        btRigidBody* body = Access::body(L);
        const btVector3 d = vec(L, 2), u = vec(L, 3);
        if (body) {
            bodytransform::setDirectionWithUp(*body, d, u);
            Access::changed(*body);
        }
        return none(L);
    }
};

}  // namespace qv::resource::physicslua
