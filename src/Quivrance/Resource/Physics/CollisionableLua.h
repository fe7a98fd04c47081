#pragma once
// The Lua entries every collisionable class has, for a handle of T at
// argument 1. Each class registers the ones it offers.
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"

namespace qv::resource {

template <class T>
struct CollisionableEntries {
    static T& self(lua_State* L) { return *qv::core::luaCheckHandle<T>(L, 1); }

    static int getCollisionableType(lua_State* L) {
        const int kind = self(L).getCollisionableType();
        lua_settop(L, 0);
        luaPushCollisionableType(kind, L);
        return 1;
    }
    static int getGroup(lua_State* L) {
        CollisionGroup* group = self(L).getGroup();
        lua_settop(L, 0);
        luaPushCollisionGroup(L, group);
        return 1;
    }
    static int disable(lua_State* L) {
        self(L).disable();
        lua_settop(L, 0);
        return 0;
    }
    static int enable(lua_State* L) {
        self(L).enable();
        lua_settop(L, 0);
        return 0;
    }
};

}  // namespace qv::resource
