#include "Quivrance/Entity/StructInstances.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Entity/DeclarationWalkOrders.h"
#include "Quivrance/Entity/StructTraverser.h"

namespace qv {
namespace entity {

namespace {

// Deeper than any declaration makes its defaults (a struct level and an
// array level for each declaration, and a visual's table): only a script
// that changed a declaration's defaults nests them further.
constexpr int kMaxDefaultNesting = 4 * static_cast<int>(StructTraverser::kMaxDepth);

void requireStackFor(lua_State* L, int slots)
{
    if (!lua_checkstack(L, slots))
        throw std::runtime_error("no Lua stack left to make a struct");
}

bool isDeclarationKey(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING && std::strcmp(lua_tostring(L, index), "__declaration__") == 0;
}

bool isHiddenKey(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING && lua_tostring(L, index)[0] == '_';
}

// As LuaManager's clone decides: marked in the table itself or its metatable.
bool isNonClonable(lua_State* L, int table)
{
    lua_pushstring(L, "__nonClonable");
    lua_rawget(L, table);
    bool marked = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (!marked && lua_getmetatable(L, table)) {
        lua_getfield(L, -1, "__nonClonable");
        marked = lua_toboolean(L, -1) != 0;
        lua_pop(L, 2);
    }
    return marked;
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b, std::uint64_t cap)
{
    return a > cap || b > cap - a ? cap + 1 : a + b;
}

// Counts what a copy of a default spells out, walking each table once.
class ValueCounter {
public:
    ValueCounter(lua_State* state, std::uint64_t cap) : L(state), m_cap(cap) {}

    // The value at index, as pushCopy would copy it.
    std::uint64_t count(int index, int depth)
    {
        if (lua_type(L, index) != LUA_TTABLE)
            return lua_isnil(L, index) ? 0 : 1;
        const void* identity = lua_topointer(L, index);
        auto counted = m_counted.find(identity);
        if (counted != m_counted.end())
            return counted->second;
        if (m_walking.count(identity))
            throw std::runtime_error("its defaults hold themselves");
        if (depth > kMaxDefaultNesting)
            throw std::runtime_error("its defaults nest deeper than " + std::to_string(kMaxDefaultNesting) +
                                     " tables");
        if (isNonClonable(L, index))
            return 1;
        requireStackFor(L, 4);
        m_walking.insert(identity);
        std::uint64_t total = 1;
        lua_pushnil(L);
        while (lua_next(L, index)) {
            // Declarations are shared, never copied; the engine's own keys
            // ("__count__") are no values, but a table under one is copied.
            if (!isDeclarationKey(L, -2) && (!isHiddenKey(L, -2) || lua_istable(L, -1)))
                total = saturatingSum(total, count(lua_gettop(L), depth + 1), m_cap);
            lua_pop(L, 1);
        }
        m_walking.erase(identity);
        m_counted[identity] = total;
        return total;
    }

private:
    lua_State* L;
    std::uint64_t m_cap;
    std::unordered_map<const void*, std::uint64_t> m_counted;
    std::unordered_set<const void*> m_walking;
};

bool holdsADeclaration(lua_State* L, int table)
{
    lua_pushstring(L, "__declaration__");
    lua_rawget(L, table);
    const bool holds = lua_istable(L, -1);
    lua_pop(L, 1);
    return holds;
}

// Pushes a copy of the value at index, `depth` structs deep in the table
// being made: tables copied at every place they are met, non-clonable
// tables shared, and declarations shared as the walk order of the depth
// of the struct holding them (DeclarationWalkOrders.h). Only called on
// defaults the counter walked, so it ends.
void pushCopy(lua_State* L, int source, int depth, DeclarationWalkOrders& orders)
{
    switch (lua_type(L, source)) {
    case LUA_TTABLE: break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        lua_pushvalue(L, source);
        core::clone(L);
        lua_remove(L, -2);
        return;
    default: lua_pushvalue(L, source); return;
    }
    if (isNonClonable(L, source)) {
        lua_pushvalue(L, source);
        return;
    }
    requireStackFor(L, 6);
    // A struct's fields are a level deeper than it; an array's elements
    // are as deep as the array.
    const int inner = holdsADeclaration(L, source) ? depth + 1 : depth;
    lua_newtable(L);
    const int copy = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, source)) {
        // key value
        if (isDeclarationKey(L, -2))
            orders.push(lua_gettop(L), depth);
        else
            pushCopy(L, lua_gettop(L), inner, orders);
        lua_pushvalue(L, -3);
        lua_insert(L, -2);    // key value key copy
        lua_rawset(L, copy);  // key value
        lua_pop(L, 1);
    }
    if (lua_getmetatable(L, source))
        lua_setmetatable(L, copy);
}

bool isDefaultKey(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TSTRING && std::strcmp(lua_tostring(L, index), "__default__") == 0;
}

// The slot of a descriptor's metatable that holds its default as declared.
constexpr int kDeclaredSlot = 1;

int descriptorIndex(lua_State* L);
int descriptorNewIndex(lua_State* L);

// Pushes the default the descriptor at index holds apart, as declared, and
// returns true; false, pushing nothing, when it holds its own.
bool pushDeclaredDefault(lua_State* L, int descriptor)
{
    if (!lua_getmetatable(L, descriptor))
        return false;
    lua_getfield(L, -1, "__index");
    const bool heldApart = lua_tocfunction(L, -1) == &core::luaGuarded<&descriptorIndex>;
    lua_pop(L, 1);
    if (!heldApart) {
        lua_pop(L, 1);
        return false;
    }
    lua_rawgeti(L, -1, kDeclaredSlot);
    lua_remove(L, -2);
    return true;
}

// The descriptor at index takes the value on top (popped) as its own
// default, and no longer holds one apart.
void ownDefault(lua_State* L, int descriptor)
{
    lua_pushstring(L, "__default__");
    lua_insert(L, -2);
    lua_rawset(L, descriptor);
    lua_pushnil(L);
    lua_setmetatable(L, descriptor);
}

// "__index" (descriptor, key) of a descriptor holding its default apart:
// the default, read, becomes a copy of the declared one, the descriptor's
// own, which a script may change for the structs of its declaration.
int descriptorIndex(lua_State* L)
{
    lua_settop(L, 2);
    if (!isDefaultKey(L, 2) || !pushDeclaredDefault(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    if (ValueCounter(L, kMaxStructValues).count(3, 1) > kMaxStructValues)
        throw std::runtime_error("a default of more than " + std::to_string(kMaxStructValues) +
                                 " values is not copied");
    DeclarationWalkOrders orders(L);
    pushCopy(L, 3, 0, orders);
    lua_pushvalue(L, -1);
    ownDefault(L, 1);
    return 1;
}

// "__newindex" (descriptor, key, value): a default assigned is the
// descriptor's own from then on.
int descriptorNewIndex(lua_State* L)
{
    lua_settop(L, 3);
    if (isDefaultKey(L, 2)) {
        ownDefault(L, 1);
    } else {
        lua_rawset(L, 1);
    }
    return 0;
}

// Pushes the default of the descriptor at index that a fresh struct copies
// and returns true when it is one held apart, as declared: a default the
// descriptor holds as its own (one rawset too) comes first.
bool pushDefaultToCopy(lua_State* L, int descriptor)
{
    lua_pushstring(L, "__default__");
    lua_rawget(L, descriptor);
    if (!lua_isnil(L, -1))
        return false;
    lua_pop(L, 1);
    if (pushDeclaredDefault(L, descriptor))
        return true;
    lua_getfield(L, descriptor, "__default__");
    return false;
}

// Calls visit(key index, default index, held apart) for every field
// descriptor of the declaration at index; the stack is as it was after
// each call.
template <class Visit>
void forEachFieldDefault(lua_State* L, int declaration, Visit&& visit)
{
    requireStackFor(L, 6);
    lua_pushnil(L);
    while (lua_next(L, declaration)) {
        if (lua_type(L, -2) == LUA_TSTRING && !isHiddenKey(L, -2) && lua_istable(L, -1)) {
            const bool heldApart = pushDefaultToCopy(L, lua_gettop(L));
            visit(lua_gettop(L) - 2, lua_gettop(L), heldApart);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

// Pushes a struct of the declaration at (absolute) index, its fields the
// defaults copied, or, for the shared defaults, those held apart as they
// are (no script reaches them) and only tables a script may change copied.
void pushStructOfDefaults(lua_State* L, int declaration, bool copied)
{
    lua_newtable(L);
    const int made = lua_gettop(L);
    DeclarationWalkOrders orders(L);
    forEachFieldDefault(L, declaration, [&](int key, int value, bool heldApart) {
        lua_pushvalue(L, key);
        if (copied || !heldApart)
            pushCopy(L, value, 1, orders);
        else
            lua_pushvalue(L, value);
        lua_rawset(L, made);
    });
    lua_pushvalue(L, declaration);
    lua_setfield(L, made, "__declaration__");
}

} // namespace

void setFieldDefault(lua_State* L, int descriptor)
{
    descriptor = descriptor < 0 ? lua_gettop(L) + descriptor + 1 : descriptor;
    if (!lua_istable(L, -1)) {
        lua_setfield(L, descriptor, "__default__");
        return;
    }
    requireStackFor(L, 4);
    lua_createtable(L, 1, 3);
    lua_insert(L, -2);
    lua_rawseti(L, -2, kDeclaredSlot);
    lua_pushcfunction(L, &core::luaGuarded<&descriptorIndex>);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &core::luaGuarded<&descriptorNewIndex>);
    lua_setfield(L, -2, "__newindex");
    // getmetatable would hand a script the shared table, and setmetatable
    // would lose the default.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, descriptor);
}

void makeSharedDefaults(lua_State* L, int declaration, const std::string& identifier)
{
    declaration = declaration < 0 ? lua_gettop(L) + declaration + 1 : declaration;
    // The tables a script holds as defaults are copied: counted first, as
    // a struct's defaults are.
    ValueCounter counter(L, kMaxStructValues);
    std::uint64_t copied = 0;
    try {
        forEachFieldDefault(L, declaration, [&](int, int value, bool heldApart) {
            if (!heldApart && lua_istable(L, value))
                copied = saturatingSum(copied, counter.count(value, 1), kMaxStructValues);
        });
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("declaration " + identifier + ": " + error.what());
    }
    if (copied > kMaxStructValues)
        throw std::runtime_error("declaration " + identifier + ": its defaults hold more than " +
                                 std::to_string(kMaxStructValues) + " values; they are not copied");
    pushStructOfDefaults(L, declaration, false);
}

std::uint64_t freshStructValues(lua_State* L, int declaration, std::uint64_t cap)
{
    declaration = declaration < 0 ? lua_gettop(L) + declaration + 1 : declaration;
    ValueCounter counter(L, cap);
    std::uint64_t total = 1;
    forEachFieldDefault(L, declaration, [&](int, int value, bool) {
        total = saturatingSum(total, counter.count(value, 1), cap);
    });
    return total;
}

bool sharedDefaultsStand(lua_State* L, int declaration, int shared)
{
    declaration = declaration < 0 ? lua_gettop(L) + declaration + 1 : declaration;
    shared = shared < 0 ? lua_gettop(L) + shared + 1 : shared;
    bool stand = true;
    std::size_t fields = 0;
    forEachFieldDefault(L, declaration, [&](int key, int value, bool heldApart) {
        if (!stand || lua_isnil(L, value))
            return;
        ++fields;
        // A table a script holds may have changed inside since it was copied.
        if (lua_istable(L, value) && !heldApart) {
            stand = false;
            return;
        }
        lua_pushvalue(L, key);
        lua_rawget(L, shared);
        stand = lua_rawequal(L, -1, value) != 0;
        lua_pop(L, 1);
    });
    if (!stand)
        return false;
    // Nor has a field they hold left the declaration.
    lua_pushnil(L);
    while (lua_next(L, shared)) {
        lua_pop(L, 1);
        if (!isDeclarationKey(L, -1) && fields-- == 0) {
            lua_pop(L, 1);
            return false;
        }
    }
    return fields == 0;
}

void pushFreshStruct(lua_State* L, int declaration, const std::string& identifier)
{
    declaration = declaration < 0 ? lua_gettop(L) + declaration + 1 : declaration;
    std::uint64_t values = 0;
    try {
        values = freshStructValues(L, declaration, kMaxStructValues);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("declaration " + identifier + ": " + error.what());
    }
    if (values > kMaxStructValues)
        throw std::runtime_error("declaration " + identifier + ": a struct of it would hold more than " +
                                 std::to_string(kMaxStructValues) +
                                 " values (fields and array elements at every depth, nested structs and "
                                 "arrays one each); it is not made");
    pushStructOfDefaults(L, declaration, true);
}

} // namespace entity
} // namespace qv
