#include "Quivrance/Entity/StructTraverser.h"

namespace qv {
namespace entity {

namespace {

// Only tables and userdata (struct handles) can be walked into; a field that
// holds anything else (nil after an emptied struct, a script overwrite) is
// left alone instead of raising a Lua error deep inside the walk.
bool isWalkable(lua_State* L, int index)
{
    int type = lua_type(L, index);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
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

void StructTraverser::traverseStruct(const std::string& path, void* node)
{
    if (!isWalkable(L, -1))
        return;
    lua_checkstack(L, 8);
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
    if (!lua_istable(L, -1))
        return;
    lua_checkstack(L, 8);
    int value = lua_gettop(L);
    if (!enterArray(path, node))
        return;

    lua_getfield(L, value, "__count__");
    int count = static_cast<int>(lua_tointeger(L, -1));
    lua_getfield(L, value, "__type__");
    int type = static_cast<int>(lua_tointeger(L, -1));
    lua_settop(L, value);

    for (int i = 0; i < count; ++i) {
        void* childNode = arrayElementNode(node, i);
        std::string childPath = path + "[" + std::to_string(i) + "]";
        lua_rawgeti(L, value, i);
        if (type == FieldTable) {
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
