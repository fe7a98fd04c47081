/*
 * Reads and writes the Lua text form of structs. pushBinarizedStruct runs a chunk in a fresh
 * environment that holds only the `declaration` closure, which links the named declaration and
 * stores a new struct as `self`; the chunk's assignments then fill that struct. binarizeStruct
 * goes the other way: it fills a struct from XML with StructSetter, then walks it with TextWriter
 * to print one assignment per field after the declaration line.
 */
#include "Quivrance/Entity/BinarizedStruct.h"
#include "Quivrance/Core/LuaTextChunks.h"

#include <stdexcept>

#include <tinyxml.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Entity/StructSaver.h"
#include "Quivrance/Entity/StructSetter.h"

namespace qv {
namespace entity {

namespace {

// declaration "name": links the declaration and sets self to a fresh struct.
int declare(lua_State* L)
{
    std::string name = luaL_checkstring(L, 1);
    // Upvalue 1 is the chunk's environment table; it stays at -2 while self and __declaration are
    // set in it.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_getfield(L, -1, "self");
    if (!lua_isnil(L, -1))
        return luaL_error(L, "declaration given twice");
    lua_pop(L, 1);
    // instantiate must leave exactly one value, the new struct, on top, so that the setfield below
    // stores it as self.
    StructManager::getInstance()->instantiate(L, StructManager::getInstance()->linkDeclaration(name));
    lua_setfield(L, -2, "self");
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__declaration");
    return 0;
}

// Writes the texts the setter left, as the reader's assignments.
class TextWriter : public StructTraverser {
public:
    TextWriter(lua_State* state, std::string& output) : StructTraverser(state), m_output(output) {}

    void visitField(int type, const std::string& path, void*) override
    {
        if (lua_isnil(L, -1)) {
            // An element without text: the setter left nil, not the default.
            m_output += "self" + path + "=nil\n";
        } else if (lua_type(L, -1) == LUA_TSTRING) {
            m_output += "self" + path + "=" + luaQuoted(core::luaToString(L, -1)) + "\n";
        } else if (type == FieldVisual && lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                // Only string keys with string values become lines, one per entry in the table's
                // iteration order; popping the value keeps the key for lua_next.
                if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING)
                    m_output += "self" + path + "." + lua_tostring(L, -2) + "=" +
                                luaQuoted(core::luaToString(L, -1)) + "\n";
                lua_pop(L, 1);
            }
        }
    }

private:
    std::string& m_output;
};

} // namespace

core::Handle<Declaration> pushBinarizedStruct(lua_State* L, const std::string& identifier, const std::string& text)
{
    int top = lua_gettop(L);
    auto fail = [&](const std::string& message) {
        lua_settop(L, top);
        return std::runtime_error("struct " + identifier + ": " + message);
    };
    // Precompiled chunks can crash the virtual machine: the form is text.
    if (!text.empty() && text[0] == LUA_SIGNATURE[0])
        throw fail("binarized structs are Lua text");
    // On success the compiled chunk sits at top + 1, so the environment table made next lands at
    // top + 2.
    if (qv::core::luaLoadTextBuffer(L, text.data(), text.size(), identifier.c_str()) != 0)
        throw fail(core::luaToString(L, -1));
    lua_newtable(L);
    int environment = lua_gettop(L);
    lua_pushvalue(L, environment);
    lua_pushcclosure(L, &core::luaGuarded<&declare>, 1);
    lua_setfield(L, environment, "declaration");
    lua_pushvalue(L, environment);
    lua_setfenv(L, environment - 1);
    // environment - 1 is the chunk; a copy is called so the chunk's slot survives the call and can
    // be overwritten with the struct later.
    lua_pushvalue(L, environment - 1);
    if (lua_pcall(L, 0, 0, 0) != 0)
        throw fail(core::luaToString(L, -1));
    lua_getfield(L, environment, "__declaration");
    std::string declaration = core::luaToString(L, -1);
    lua_getfield(L, environment, "self");
    // Empty text loads and runs but never calls declaration, so it fails here.
    if (declaration.empty() || !lua_istable(L, -1))
        throw fail("the binarized file names no declaration");
    core::Handle<Declaration> handle = StructManager::getInstance()->linkDeclaration(declaration);
    // Moves self over the chunk's slot, leaving the struct as the only value above the caller's
    // top.
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
    return handle;
}

std::string binarizeStruct(lua_State* L, const std::string& identifier, TiXmlElement* root)
{
    std::string declaration = root->Value();
    StructManager::getInstance()->instantiate(L, StructManager::getInstance()->linkDeclaration(declaration));
    StructSetter(L).traverseStruct(identifier, root);
    std::string output = "declaration " + luaQuoted(declaration) + "\n";
    TextWriter(L, output).traverseStruct("", nullptr);
    lua_pop(L, 1);
    return output;
}

} // namespace entity
} // namespace qv
