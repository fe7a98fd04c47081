#include "Quivrance/Entity/DeclarationWalkOrders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace qv {
namespace entity {

namespace {

// Registry keys of the tables that hold, out of the scripts' reach and with
// no metatable on the tables themselves (a declaration is a plain table, and
// so is a walk order of it): each declaration's walk orders (at the depths
// 1, 2...), keyed weakly by the declaration; and each walk order's
// declaration, weakly both ways (a walk order holds nothing of its
// declaration but its entries, so that neither keeps the other).
const char kOrdersOf = 0;
const char kDeclarationOf = 0;
// Keys of a declaration's walk orders, below the orders themselves.
constexpr int kMade = -1;           // the deepest walk order made
constexpr int kRepeatFrom = -2;     // from this depth on, the layouts come
constexpr int kRepeatLength = -3;   // round every kRepeatLength depths
constexpr int kDeclaredLayout = -4; // the declaration's layout when its orders were made
constexpr int kLayouts = -5;        // layout -> the depth laid out so (0: the declaration)

// A table's layout: its keys in its iteration order, hashed (FNV-1a) to
// the 52 bits a Lua number holds whole. Keys are told by their identity:
// Lua holds each text once, one text at one address.
lua_Number layoutOf(lua_State* L, int table)
{
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](std::uint64_t word) {
        for (int byte = 0; byte < 8; ++byte, word >>= 8) {
            hash ^= word & 0xff;
            hash *= 1099511628211ull;
        }
    };
    lua_pushnil(L);
    while (lua_next(L, table)) {
        lua_pop(L, 1);
        const int type = lua_type(L, -1);
        std::uint64_t identity = 0;
        if (type == LUA_TNUMBER) {
            const lua_Number number = lua_tonumber(L, -1);
            static_assert(sizeof number == sizeof identity, "a number's bits are its identity");
            std::memcpy(&identity, &number, sizeof identity);
        } else if (type == LUA_TSTRING) {
            identity = reinterpret_cast<std::uintptr_t>(lua_tostring(L, -1));
        } else if (type == LUA_TBOOLEAN) {
            identity = static_cast<std::uint64_t>(lua_toboolean(L, -1));
        } else {
            identity = reinterpret_cast<std::uintptr_t>(lua_topointer(L, -1));
        }
        mix(static_cast<std::uint64_t>(type));
        mix(identity);
    }
    return static_cast<lua_Number>(hash >> 12);
}

// Whether the two tables' keys come in one order.
bool laidOutAlike(lua_State* L, int one, int other)
{
    const int top = lua_gettop(L);
    lua_pushnil(L); // one's key
    lua_pushnil(L); // the other's
    for (;;) {
        lua_pushvalue(L, top + 1);
        const bool more = lua_next(L, one) != 0;
        if (more) {
            lua_pop(L, 1);
            lua_replace(L, top + 1);
        }
        lua_pushvalue(L, top + 2);
        const bool otherMore = lua_next(L, other) != 0;
        if (otherMore) {
            lua_pop(L, 1);
            lua_replace(L, top + 2);
        }
        if (!more || !otherMore || !lua_rawequal(L, top + 1, top + 2)) {
            lua_settop(L, top);
            return !more && !otherMore;
        }
    }
}

// Pushes a copy of the table at index, its entries set into a new table in
// the source's iteration order, as a copy of a struct copied its
// declaration.
void pushLaidOutCopy(lua_State* L, int source)
{
    lua_newtable(L);
    const int copy = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, source)) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, copy);
    }
}

// Whether the tables at the two indexes hold the same entries.
bool holdTheSameEntries(lua_State* L, int one, int other)
{
    std::size_t entries = 0;
    lua_pushnil(L);
    while (lua_next(L, one)) {
        lua_pushvalue(L, -2);
        lua_rawget(L, other);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        if (!same) {
            lua_pop(L, 1);
            return false;
        }
        ++entries;
    }
    lua_pushnil(L);
    while (lua_next(L, other)) {
        lua_pop(L, 1);
        if (entries-- == 0) {
            lua_pop(L, 1);
            return false;
        }
    }
    return entries == 0;
}

lua_Integer integerAt(lua_State* L, int table, int key, lua_Integer otherwise)
{
    lua_rawgeti(L, table, key);
    const lua_Integer value = lua_isnumber(L, -1) ? lua_tointeger(L, -1) : otherwise;
    lua_pop(L, 1);
    return value;
}

void setIntegerAt(lua_State* L, int table, int key, lua_Integer value)
{
    lua_pushinteger(L, value);
    lua_rawseti(L, table, key);
}

// The depth whose walk order a struct `depth` levels deep holds, once the
// layouts came round.
lua_Integer depthMadeFor(lua_State* L, int orders, lua_Integer depth)
{
    const lua_Integer from = integerAt(L, orders, kRepeatFrom, -1);
    if (from < 0)
        return depth;
    const lua_Integer length = integerAt(L, orders, kRepeatLength, 1);
    return depth < from + length ? depth : from + (depth - from) % length;
}

// Pushes the registry's table under `key`, made weak as `mode` says when
// it is not there yet.
void pushWeakTable(lua_State* L, const char* key, const char* mode)
{
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes what the weak table under `key` holds for the table at index.
void pushHeldFor(lua_State* L, const char* key, const char* mode, int table)
{
    pushWeakTable(L, key, mode);
    lua_pushvalue(L, table);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// Holds the value on top (popped) for the table at index in the weak table under `key`.
void holdFor(lua_State* L, const char* key, const char* mode, int table)
{
    pushWeakTable(L, key, mode);
    lua_pushvalue(L, table);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

constexpr const char* kOrdersMode = "k";
constexpr const char* kDeclarationMode = "kv";

} // namespace

bool DeclarationWalkOrders::pushOrders(int declaration)
{
    if (lua_getmetatable(L, declaration)) {
        lua_pop(L, 1);
        return false;
    }
    pushHeldFor(L, &kOrdersOf, kOrdersMode, declaration);
    if (lua_istable(L, -1))
        return true;
    lua_pop(L, 1);
    // Room for what follows the walk orders, and the first of them.
    lua_createtable(L, 1, 8);
    const int orders = lua_gettop(L);
    lua_pushnumber(L, layoutOf(L, declaration));
    lua_rawseti(L, orders, kDeclaredLayout);
    setIntegerAt(L, orders, kMade, 0);
    lua_pushvalue(L, orders);
    holdFor(L, &kOrdersOf, kOrdersMode, declaration);
    // Made now from the declaration as it is.
    m_checked.insert(lua_topointer(L, declaration));
    return true;
}

bool DeclarationWalkOrders::standsAt(int declaration, int order)
{
    const void* identity = lua_topointer(L, order);
    if (m_checked.count(identity))
        return true;
    if (!holdTheSameEntries(L, order, declaration))
        return false;
    m_checked.insert(identity);
    return true;
}

void DeclarationWalkOrders::makeOrders(int declaration, int orders, lua_Integer depth)
{
    lua_Integer made = integerAt(L, orders, kMade, 0);
    if (made == 0) {
        // Most declarations are laid out alike copied: they need no more.
        pushLaidOutCopy(L, declaration);
        const bool alike = laidOutAlike(L, lua_gettop(L), declaration);
        lua_pop(L, 1);
        if (alike) {
            setIntegerAt(L, orders, kRepeatFrom, 0);
            setIntegerAt(L, orders, kRepeatLength, 1);
            return;
        }
    }
    lua_rawgeti(L, orders, kLayouts);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 2);
        lua_rawgeti(L, orders, kDeclaredLayout);
        lua_pushinteger(L, 0);
        lua_rawset(L, -3);
        lua_pushvalue(L, -1);
        lua_rawseti(L, orders, kLayouts);
    }
    const int layouts = lua_gettop(L);
    while (made < depthMadeFor(L, orders, depth)) {
        if (made == 0)
            lua_pushvalue(L, declaration);
        else
            lua_rawgeti(L, orders, static_cast<int>(made));
        const int source = lua_gettop(L);
        pushLaidOutCopy(L, source);
        const int copy = lua_gettop(L);
        const lua_Number layout = layoutOf(L, copy);
        lua_pushnumber(L, layout);
        lua_rawget(L, layouts);
        if (lua_isnumber(L, -1)) {
            const lua_Integer from = lua_tointeger(L, -1);
            if (from == 0)
                lua_pushvalue(L, declaration);
            else
                lua_rawgeti(L, orders, static_cast<int>(from));
            if (laidOutAlike(L, copy, lua_gettop(L))) {
                // Laid out as the order of that depth: so are all after it.
                setIntegerAt(L, orders, kRepeatFrom, from);
                setIntegerAt(L, orders, kRepeatLength, made + 1 - from);
                lua_settop(L, layouts);
                break;
            }
        }
        lua_settop(L, copy);
        lua_pushvalue(L, declaration);
        holdFor(L, &kDeclarationOf, kDeclarationMode, copy);
        ++made;
        lua_pushvalue(L, copy);
        lua_rawseti(L, orders, static_cast<int>(made));
        lua_pushnumber(L, layout);
        lua_pushinteger(L, made);
        lua_rawset(L, layouts);
        setIntegerAt(L, orders, kMade, made);
        m_checked.insert(lua_topointer(L, copy));
        lua_settop(L, layouts);
    }
    lua_settop(L, orders);
}

bool DeclarationWalkOrders::pushMadeOrder(int declaration, int orders, int depth)
{
    // The declaration keyed as when its orders were made, once a making.
    if (m_checked.insert(lua_topointer(L, declaration)).second) {
        lua_rawgeti(L, orders, kDeclaredLayout);
        const bool stands = lua_tonumber(L, -1) == layoutOf(L, declaration);
        lua_pop(L, 1);
        if (!stands)
            return false;
    }
    lua_Integer at = depthMadeFor(L, orders, depth);
    const lua_Integer made = integerAt(L, orders, kMade, 0);
    if (at > made) {
        // Each made from the one before, which must still hold the
        // declaration's entries.
        if (made > 0) {
            lua_rawgeti(L, orders, static_cast<int>(made));
            const bool stands = standsAt(declaration, lua_gettop(L));
            lua_pop(L, 1);
            if (!stands)
                return false;
        }
        makeOrders(declaration, orders, at);
        at = depthMadeFor(L, orders, depth);
    }
    if (at == 0) {
        lua_pushvalue(L, declaration);
        return true;
    }
    lua_rawgeti(L, orders, static_cast<int>(at));
    if (!standsAt(declaration, lua_gettop(L))) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

void DeclarationWalkOrders::push(int declaration, int depth)
{
    declaration = declaration < 0 ? lua_gettop(L) + declaration + 1 : declaration;
    if (depth <= 0 || !lua_istable(L, declaration)) {
        lua_pushvalue(L, declaration);
        return;
    }
    if (!lua_checkstack(L, 16))
        throw std::runtime_error("no Lua stack left to make a struct");
    // The declaration a walk order was made from.
    lua_pushvalue(L, declaration);
    const int base = lua_gettop(L);
    pushHeldFor(L, &kDeclarationOf, kDeclarationMode, declaration);
    if (lua_istable(L, -1))
        lua_replace(L, base);
    lua_settop(L, base);
    if (!pushOrders(base))
        return;
    const int orders = base + 1;
    depth = std::min(depth, kDeepestWalkOrder);
    if (!pushMadeOrder(base, orders, depth)) {
        // A script changed the declaration or a walk order of it: the
        // structs made from now on walk orders made afresh.
        lua_settop(L, base);
        lua_pushnil(L);
        holdFor(L, &kOrdersOf, kOrdersMode, base);
        pushOrders(base);
        if (!pushMadeOrder(base, orders, depth))
            throw std::logic_error("walk orders made afresh do not hold their declaration's entries");
    }
    lua_replace(L, base);
    lua_settop(L, base);
}

} // namespace entity
} // namespace qv
