/*
 * Runs after the setter over a struct whose fields still hold XML text, replacing each field's
 * value on top of the stack with a typed value or engine object. Each entered struct or array gets
 * a place through m_places on the way in. On the way out, with its table back on top, it gets the
 * registry metatable for its kind. Visual fields are tables of texts and are checked and built
 * apart.
 */
#include "Quivrance/Entity/StructPolisher.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "Quivrance/Entity/EngineObjectFactories.h"
#include "Quivrance/Entity/LuaNames.h"
#include "Quivrance/Entity/ScriptFunction.h"
#include "Quivrance/Entity/VectorValue.h"
#include "Quivrance/Loader/SceneAttributes.h"
#include "Quivrance/Loader/SceneValues.h"

namespace qv {
namespace entity {

namespace {

std::string textOf(lua_State* L, int index)
{
    // A non-string value, a number included, reads as empty text, so a missing field takes each
    // type's empty-text case below.
    if (lua_type(L, index) != LUA_TSTRING)
        return std::string();
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
}

void setRegistryMetatable(lua_State* L, const char* name)
{
    if (!lua_istable(L, -1))
        return;
    // luaL_newmetatable pushes the named registry table whether it creates or finds it, and
    // lua_setmetatable pops it again.
    luaL_newmetatable(L, name);
    lua_setmetatable(L, -2);
}

} // namespace

StructPolisher::StructPolisher(lua_State* state) : StructTraverser(state), m_places(state) {}

bool StructPolisher::enterArray(const std::string& path, void*)
{
    m_places.enter(path);
    return true;
}

void StructPolisher::leaveArray(const std::string&, void*)
{
    m_places.leave();
    setRegistryMetatable(L, kArrayTypeName);
}

bool StructPolisher::enterStruct(const std::string& path, void*)
{
    m_places.enter(path);
    return true;
}

void StructPolisher::leaveStruct(const std::string&, void*)
{
    m_places.leave();
    setRegistryMetatable(L, structTypeName());
}

void StructPolisher::visitField(int type, const std::string& path, void*)
{
    if (type == FieldVisual) {
        polishVisual(path);
        return;
    }
    std::string text = textOf(L, -1);
    lua_pop(L, 1);
    switch (type) {
    case FieldInteger:
        lua_pushinteger(L, qv::loader::parseLeadingInt(text.c_str()));
        break;
    case FieldFloat:
        lua_pushnumber(L, qv::loader::parseLeadingReal(text.c_str()));
        break;
    case FieldVector:
        pushVector(L, text.empty() ? Ogre::Vector3::ZERO : parseVector(text));
        break;
    case FieldIdentifier:
        if (text.empty())
            lua_pushnil(L);
        else
            lua_pushlstring(L, text.data(), text.size());
        break;
    case FieldBoolean:
        // Empty text counts as true, so a missing boolean is true; any text other than exactly
        // "true" is false.
        lua_pushboolean(L, text.empty() || text == "true");
        break;
    case FieldScriptFunction:
        if (text.empty())
            lua_pushnil(L);
        else
            pushScriptFunction(L, text);
        break;
    case FieldCollisional:
    case FieldPhysical:
    case FieldRtc:
    case FieldMovieOverlay:
    case FieldParticleEmitter:
    case FieldSound:
        if (text.empty())
            lua_pushnil(L);
        else
            pushEngineObject(L, type, text, path);
        break;
    // Any type not listed becomes nil.
    default:
        lua_pushnil(L);
        break;
    }
}

void StructPolisher::polishVisual(const std::string& path)
{
    // A visual that the setter left as no table becomes nil.
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    // Each lookup pushes one value, so the visual table sits one slot deeper for each field read.
    lua_getfield(L, -1, "template");
    std::string templateIdentifier = textOf(L, -1);
    lua_getfield(L, -2, "position");
    Ogre::Vector3 position = parseVector(textOf(L, -1));
    lua_getfield(L, -3, "axis");
    Ogre::Vector3 axis = parseVector(textOf(L, -1));
    lua_getfield(L, -4, "angle");
    float angle = static_cast<float>(qv::loader::parseLeadingReal(textOf(L, -1).c_str()));
    lua_pop(L, 5); // four fields and the visual table
    // Placed as a scene file places its nodes: beyond that, OGRE's transforms
    // overflow (or assert, on an axis of no length made of them).
    for (const auto& [what, problem] : {std::make_pair("position", qv::loader::vectorProblem(position)),
                                        std::make_pair("axis", qv::loader::vectorProblem(axis)),
                                        std::make_pair("angle", qv::loader::componentsProblem({angle}))})
        if (!templateIdentifier.empty() && !problem.empty())
            throw std::runtime_error(path + ": the visual's " + what + " " + problem);
    // The checks ran only for a non-empty template, in the order position, axis, angle, throwing
    // on the first problem; an empty template yields nil whatever the other fields hold.
    if (templateIdentifier.empty())
        lua_pushnil(L);
    else
        pushVisual(L, templateIdentifier, path, position, axis, angle);
}

} // namespace entity
} // namespace qv
