#include "Quivrance/Entity/StructTraverser.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Entity/Struct.h"

namespace qv {
namespace entity {

namespace {

// What makes two values the same struct: the table a struct handle shows,
// since every push of a handle is a userdata of its own.
const void* walkIdentity(lua_State* L)
{
    core::Handle<Struct> structure = core::luaToHandle<Struct>(L, -1);
    if (!structure)
        return lua_topointer(L, -1);
    structure->pushTable(L);
    const void* identity = lua_topointer(L, -1);
    lua_pop(L, 1);
    return identity;
}

} // namespace

// Keeps the value on top of the stack on the walk path while it is walked;
// a Lua error (a C++ exception in this build) takes it off again.
class WalkScope {
public:
    WalkScope(StructTraverser& traverser, const std::string& path) : m_walking(traverser.m_walking)
    {
        lua_State* L = traverser.L;
        // Stack slots one level of the walk uses at most, with room for the
        // visitors' own pushes.
        if (!lua_checkstack(L, 16))
            throw std::runtime_error(path + ": no Lua stack left to walk the struct");
        const void* identity = walkIdentity(L);
        if (std::find(m_walking.begin(), m_walking.end(), identity) != m_walking.end()) {
            traverser.walkRefused(path, "the value contains itself");
            return;
        }
        if (m_walking.size() >= StructTraverser::kMaxDepth) {
            traverser.walkRefused(path, "structs nested deeper than " +
                                            std::to_string(StructTraverser::kMaxDepth) + " levels");
            return;
        }
        m_walking.push_back(identity);
        m_entered = true;
    }
    ~WalkScope()
    {
        if (m_entered)
            m_walking.pop_back();
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

    bool entered() const { return m_entered; }

private:
    std::vector<const void*>& m_walking;
    bool m_entered = false;
};

namespace {

// Only tables and userdata (struct handles) can be walked into; a field that
// holds anything else (nil after an emptied struct, a script overwrite) is
// left alone instead of raising a Lua error deep inside the walk.
bool isWalkable(lua_State* L, int index)
{
    int type = lua_type(L, index);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
}

std::string countText(lua_Number count)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", count);
    return text;
}

} // namespace

StructTraverser::StructTraverser(lua_State* state) : L(state) {}

StructTraverser::~StructTraverser() {}

bool StructTraverser::enterArray(const std::string&, void*) { return true; }
void StructTraverser::leaveArray(const std::string&, void*) {}
bool StructTraverser::enterStruct(const std::string&, void*) { return true; }
void StructTraverser::leaveStruct(const std::string&, void*) {}
void StructTraverser::visitField(int, const std::string&, void*) {}
void* StructTraverser::arrayElementNode(void* node, int) { return node; }
void* StructTraverser::structFieldNode(void* node, const std::string&) { return node; }

void StructTraverser::walkRefused(const std::string& path, const std::string& reason)
{
    throw std::runtime_error((path.empty() ? std::string("struct") : path) + ": " + reason);
}

void StructTraverser::passOver(const std::string&, int) {}

void StructTraverser::traverseStruct(const std::string& path, void* node)
{
    if (!isWalkable(L, -1)) {
        passOver(path, FieldStruct);
        return;
    }
    WalkScope scope(*this, path);
    if (!scope.entered())
        return;
    int value = lua_gettop(L);
    if (!enterStruct(path, node))
        return;

    lua_getfield(L, value, "__declaration__");
    int declaration = lua_gettop(L);
    if (lua_istable(L, declaration)) {
        lua_pushnil(L);
        while (lua_next(L, declaration)) {
            // Key at -2, descriptor at -1. Only string keys name fields; keys
            // are never converted in place so that lua_next stays valid.
            if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            std::string field = lua_tostring(L, -2);
            if (field.empty() || field[0] == '_') {
                lua_pop(L, 1);
                continue;
            }
            lua_getfield(L, -1, "__type__");
            int type = static_cast<int>(lua_tointeger(L, -1));
            lua_pop(L, 2); // type, descriptor

            void* childNode = structFieldNode(node, field);
            std::string childPath = path + "." + field;
            lua_getfield(L, value, field.c_str());
            if (type == FieldStruct) {
                traverseStruct(childPath, childNode);
                lua_pop(L, 1);
            } else if (type == FieldTable) {
                traverseArray(childPath, childNode);
                lua_pop(L, 1);
            } else {
                visitField(type, childPath, childNode);
                lua_setfield(L, value, field.c_str());
            }
        }
    }
    lua_settop(L, value);
    leaveStruct(path, node);
}

void StructTraverser::traverseArray(const std::string& path, void* node)
{
    if (!lua_istable(L, -1)) {
        passOver(path, FieldTable);
        return;
    }
    WalkScope scope(*this, path);
    if (!scope.entered())
        return;
    int value = lua_gettop(L);
    if (!enterArray(path, node))
        return;

    lua_getfield(L, value, "__count__");
    lua_Number claimed = lua_tonumber(L, -1);
    lua_getfield(L, value, "__type__");
    int type = static_cast<int>(lua_tointeger(L, -1));
    lua_settop(L, value);
    // Compared as a number: a count of 1e300 or NaN must not wrap on conversion.
    if (claimed > static_cast<lua_Number>(kMaxArrayElements)) {
        walkRefused(path, "the array claims " + countText(claimed) + " elements, more than " +
                              countText(kMaxArrayElements));
        return;
    }
    int count = claimed > 0 ? static_cast<int>(claimed) : 0;

    for (int i = 0; i < count; ++i) {
        void* childNode = arrayElementNode(node, i);
        std::string childPath = path + "[" + std::to_string(i) + "]";
        lua_rawgeti(L, value, i);
        if (type == FieldTable) {
            // A declaration makes no nested arrays: an element left nil holds nothing.
            if (!lua_isnil(L, -1))
                traverseArray(childPath, childNode);
            lua_pop(L, 1);
        } else if (type == FieldStruct) {
            traverseStruct(childPath, childNode);
            lua_pop(L, 1);
        } else {
            visitField(type, childPath, childNode);
            lua_rawseti(L, value, i);
        }
    }
    lua_settop(L, value);
    leaveArray(path, node);
}

} // namespace entity
} // namespace qv
