#include "Quivrance/Entity/Struct.h"

#include <cstring>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Entity/LuaNames.h"
#include "Quivrance/Entity/StructNames.h"

namespace qv {
namespace entity {

Struct::Struct(lua_State* L, const core::Handle<Declaration>& declaration)
    : m_state(L), m_reference(luaL_ref(L, LUA_REGISTRYINDEX)), m_declaration(declaration)
{
}

Struct::~Struct() { empty(); }

void Struct::pushTable(lua_State* L) const
{
    if (m_reference == LUA_NOREF)
        lua_newtable(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_reference);
}

void Struct::empty()
{
    if (m_reference != LUA_NOREF) {
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_reference);
        m_reference = LUA_NOREF;
    }
    m_declaration.release();
}

namespace {

// ---- struct tables ----------------------------------------------------------

// Only called for keys the table lacks: missing fields read as nil, and
// "__name__" as the name the table's place spells.
int structIndex(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "__name__") == 0)
        pushStructName(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

// Declared fields are assigned; anything else is silently ignored, so a
// typo in a script cannot grow a struct that saves would then miss.
int structNewIndex(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "__declaration__"); // raw: __index only sees absent keys
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        bool declared = !lua_isnil(L, -1);
        lua_pop(L, 2);
        if (declared) {
            lua_settop(L, 3);
            lua_rawset(L, 1);
        }
    }
    return 0;
}

int structToString(lua_State* L)
{
    pushStructName(L, 1);
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "Struct");
    }
    return 1;
}

int structNew(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    luaL_getmetatable(L, structTypeName());
    lua_setmetatable(L, 1);
    return 1;
}

// ---- struct handles ---------------------------------------------------------

core::Handle<Struct> checkStruct(lua_State* L)
{
    return core::luaCheckHandle<Struct>(L, 1);
}

int handleIndex(lua_State* L)
{
    core::Handle<Struct> structure = checkStruct(L);
    structure->pushTable(L);
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
}

int handleToString(lua_State* L)
{
    core::Handle<Struct> structure = checkStruct(L);
    structure->pushTable(L);
    lua_replace(L, 1);
    return structToString(L);
}

int handleNewIndex(lua_State* L)
{
    core::Handle<Struct> structure = checkStruct(L);
    structure->pushTable(L);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_settable(L, -3);
    return 0;
}

// ---- arrays (zero-based) ----------------------------------------------------

int arrayLength(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    // Arrays count from 0: the length is the table's border plus one, also
    // when element 0 is nil ({"a", "b"} is 3 long). Only an array without
    // elements, border 0 and no element 0, is 0 long rather than 1.
    const auto border = static_cast<lua_Integer>(lua_objlen(L, 1));
    lua_rawgeti(L, 1, 0);
    const bool hasFirst = !lua_isnil(L, -1);
    lua_pop(L, 1);
    lua_pushinteger(L, border > 0 || hasFirst ? border + 1 : 0);
    return 1;
}

// The Array class table's entries, and "__name__" as for structs.
int arrayIndex(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TSTRING && std::strcmp(lua_tostring(L, 2), "__name__") == 0) {
        pushStructName(L, 1);
    } else {
        luaL_getmetatable(L, kArrayTypeName);
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
    }
    return 1;
}

int arrayToString(lua_State* L)
{
    arrayLength(L);
    lua_pushfstring(L, "Array(%d)", static_cast<int>(lua_tointeger(L, -1)));
    return 1;
}

int arrayNew(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    luaL_getmetatable(L, kArrayTypeName);
    lua_setmetatable(L, 1);
    return 1;
}

} // namespace

void Struct::registerLuaClass(lua_State* L)
{
    {
        core::LuaClassRegistrar registrar = core::LuaClassRegistrar::forHandleClass<Struct>(L, "Struct");
        registrar.rawMethod("__index", &structIndex);
        registrar.method<&structNewIndex>("__newindex");
        registrar.method<&structToString>("__tostring");
        registrar.method<&structNew>("new");
        lua_pushboolean(L, 1);
        registrar.field("__nonClonable");
        registrar.publish();
    }
    // A handle reads and writes through to its struct's table. Raw sets:
    // the handle metatable inherits the class table's "__newindex".
    luaL_newmetatable(L, core::luaTypeName<core::Handle<Struct>>());
    lua_pushliteral(L, "__index");
    lua_pushcfunction(L, &core::luaGuarded<&handleIndex>);
    lua_rawset(L, -3);
    lua_pushliteral(L, "__newindex");
    lua_pushcfunction(L, &core::luaGuarded<&handleNewIndex>);
    lua_rawset(L, -3);
    lua_pushliteral(L, "__tostring");
    lua_pushcfunction(L, &core::luaGuarded<&handleToString>);
    lua_rawset(L, -3);
    lua_pop(L, 1);

    core::LuaClassRegistrar array(L, kArrayTypeName, "Array");
    array.rawMethod("__index", &arrayIndex);
    array.method<&arrayLength>("length");
    array.method<&arrayToString>("__tostring");
    array.method<&arrayNew>("new");
    array.publish();
}

} // namespace entity
} // namespace qv
