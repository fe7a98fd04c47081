#include "Quivrance/Core/LuaHandle.h"

#include "Quivrance/Core/LuaUserdata.h"

namespace qv::core {

namespace {

// The handle userdata's payload: one pointer to the counted base, so a handle
// of any class can be released without knowing the class.
using Box = AbstractReferenceCounted*;

const char* const handleKind = "qv.handle";

// The handle's tag, not its metatable, proves it is one (see LuaUserdata.h).
Box* handleBox(lua_State* L, int index) { return luaToTaggedValue<Box>(L, index, handleKind); }

}  // namespace

void luaPushCountedObject(lua_State* L, AbstractReferenceCounted* object, const char* handleTypeName) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    Box* box = luaNewTaggedValue<Box>(L, handleKind, nullptr);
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
