#include "Quivrance/Core/LuaHandle.h"

namespace qv::core {

namespace {

// The handle userdata's payload: one pointer to the counted base, so a handle
// of any class can be released without knowing the class.
using Box = AbstractReferenceCounted*;

bool isHandleMetatableFunction(lua_State* L, int meta, const char* field, lua_CFunction expected) {
    lua_pushstring(L, field);
    lua_rawget(L, meta);
    const bool matches = lua_tocfunction(L, -1) == expected;
    lua_pop(L, 1);
    return matches;
}

Box* handleBox(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(Box)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    const int meta = lua_gettop(L);
    const bool isHandle = isHandleMetatableFunction(L, meta, "__gc", &luaHandleFinalise) ||
                          isHandleMetatableFunction(L, meta, "referenceCount", &luaHandleReferenceCount);
    lua_pop(L, 1);
    return isHandle ? static_cast<Box*>(lua_touserdata(L, index)) : nullptr;
}

}  // namespace

void luaPushCountedObject(lua_State* L, AbstractReferenceCounted* object, const char* handleTypeName) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    Box* box = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    *box = nullptr;
    if (luaL_newmetatable(L, handleTypeName)) {
        // A class never registered still gets a releasing handle metatable.
        fillHandleMetatable(L, -1);
    }
    lua_setmetatable(L, -2);
    // Only now that the userdata will be finalised does it take its reference.
    *box = object;
    object->addReference();
}

AbstractReferenceCounted* luaToCountedObject(lua_State* L, int index) {
    Box* box = handleBox(L, index);
    return box ? *box : nullptr;
}

int luaHandleFinalise(lua_State* L) {
    Box* box = handleBox(L, 1);
    AbstractReferenceCounted* object = box ? *box : nullptr;
    if (box) *box = nullptr;  // a finaliser that runs twice releases once
    lua_pop(L, 1);
    AbstractReferenceCounted::release(object);
    return 0;
}

int luaHandleReferenceCount(lua_State* L) {
    AbstractReferenceCounted* object = luaToCountedObject(L, 1);
    lua_pushinteger(L, object ? static_cast<lua_Integer>(object->referenceCount()) : 0);
    return 1;
}

}  // namespace qv::core
