/*
 * Names tables lazily through a chain of place tables: StructPlaces::enter gives each entered
 * table a place holding its path's part beyond the enclosing place and a link to that place.
 * pushStructName follows those links outward to the first whole name, joins the steps and caches
 * the result. Registry references hold the open places only while the walk is inside them.
 */
#include "Quivrance/Entity/StructNames.h"

#include <stdexcept>

namespace qv {
namespace entity {

namespace {

constexpr const char* kPlaceKey = "__place__";
// The step into the place (".items", "[1]"), or the struct's whole name.
constexpr int kStep = 1;
// The place the table is in; none for the struct itself.
constexpr int kOuterPlace = 2;
// The whole name, once asked for.
constexpr int kWholeName = 3;

// Pushes the whole name the place at index holds, or nothing (false).
bool pushKnownName(lua_State* L, int place)
{
    lua_rawgeti(L, place, kOuterPlace);
    const bool outermost = lua_isnil(L, -1);
    lua_pop(L, 1);
    // The outermost place keeps its whole name in the step slot; an inner place has one only in
    // the cache slot, filled after its first request.
    lua_rawgeti(L, place, outermost ? kStep : kWholeName);
    if (lua_type(L, -1) == LUA_TSTRING)
        return true;
    lua_pop(L, 1);
    return false;
}

} // namespace

void pushStructName(lua_State* L, int table)
{
    // Made absolute because the pushes below shift relative indices.
    table = table < 0 ? lua_gettop(L) + table + 1 : table;
    if (!lua_istable(L, table) || !lua_checkstack(L, 8)) {
        lua_pushnil(L);
        return;
    }
    lua_pushstring(L, "__name__");
    lua_rawget(L, table);
    if (lua_type(L, -1) == LUA_TSTRING)
        return;
    lua_pop(L, 1);
    lua_pushstring(L, kPlaceKey);
    lua_rawget(L, table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    const int place = lua_gettop(L);
    if (pushKnownName(L, place)) {
        lua_remove(L, place);
        return;
    }
    // The steps from this place up to one whose whole name is known, that
    // name last.
    std::vector<std::string> steps;
    lua_pushvalue(L, place);
    // Example: a place "[1]" inside ".items" inside a struct named "S" collects "[1]", ".items",
    // "S"; joined in reverse, that gives "S.items[1]". A missing step adds nothing.
    while (lua_istable(L, -1)) {
        const bool known = pushKnownName(L, lua_gettop(L));
        if (!known)
            lua_rawgeti(L, -1, kStep);
        size_t length = 0;
        const char* step = lua_tolstring(L, -1, &length);
        steps.emplace_back(step ? step : "", step ? length : 0);
        lua_pop(L, 1);
        if (known)
            break;
        lua_rawgeti(L, -1, kOuterPlace);
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    std::string name;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        name += *step;
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -1);
    // Only the asked place is cached; the places passed on the way stay uncached.
    lua_rawseti(L, place, kWholeName);
    lua_remove(L, place);
}

StructPlaces::~StructPlaces()
{
    for (int place : m_places)
        luaL_unref(L, LUA_REGISTRYINDEX, place);
}

void StructPlaces::enter(const std::string& path)
{
    if (!lua_checkstack(L, 4))
        throw std::runtime_error(path + ": no Lua stack left to name the struct");
    lua_createtable(L, 2, 0);
    if (m_places.empty()) {
        lua_pushlstring(L, path.data(), path.size());
        lua_rawseti(L, -2, kStep);
    } else {
        const std::size_t outer = m_pathLengths.back();
        // With an outer path ".items" of length 6, the path ".items[1]" gives the step "[1]"; a
        // path no longer than the outer one gives an empty step.
        const std::string step = path.size() > outer ? path.substr(outer) : std::string();
        lua_pushlstring(L, step.data(), step.size());
        lua_rawseti(L, -2, kStep);
        lua_rawgeti(L, LUA_REGISTRYINDEX, m_places.back());
        lua_rawseti(L, -2, kOuterPlace);
    }
    // The entered value sits under the new place; only a table gets its "__place__", which keeps
    // the place alive after leave drops the registry reference.
    if (lua_istable(L, -2)) {
        lua_pushstring(L, kPlaceKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    m_places.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    m_pathLengths.push_back(path.size());
}

void StructPlaces::leave()
{
    if (m_places.empty())
        return;
    luaL_unref(L, LUA_REGISTRYINDEX, m_places.back());
    m_places.pop_back();
    m_pathLengths.pop_back();
}

} // namespace entity
} // namespace qv
