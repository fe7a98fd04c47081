#include "Quivrance/Entity/StructSaver.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Entity/SaveTextLoader.h"
#include "Quivrance/Entity/Struct.h"
#include "Quivrance/Entity/StructFieldType.h"
#include "Quivrance/Entity/VectorValue.h"

namespace qv {
namespace entity {

std::string luaQuoted(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 32 || c == 127) {
                // Three digits always, so a following digit cannot join the escape.
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\%03u", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

namespace {

// Lua and the output stream write "nan", "-nan" and "inf", which a save
// cannot read back; these expressions evaluate to the same values. A negative
// zero (1/speed changes sign with it) is written as 1/(-1/0): Lua's
// compiler folds "-0", or any constant expression giving it, into the
// chunk's constant 0, but it never folds a division by zero, so this one is
// worked out as the save is read.
bool specialNumberText(double value, std::string& text)
{
    if (value == 0)
        text = std::signbit(value) ? "1/(-1/0)" : "0";
    else if (std::isnan(value))
        text = "0/0";
    else if (std::isinf(value))
        text = value > 0 ? "1/0" : "-1/0";
    else
        return false;
    return true;
}

// Whether a save's text of a number reads back, as Lua's lexer reads it
// (strtod), to the very number.
bool readsBack(const std::string& text, double value) { return std::strtod(text.c_str(), nullptr) == value; }

// Whether a save's text of a vector component reads back to the same
// single-precision component: Lua's lexer reads the text (strtod) and a
// save's Vector3.new rounds it.
bool readsBackAsComponent(const char* text, float component)
{
    return static_cast<float>(std::strtod(text, nullptr)) == component;
}

} // namespace

std::string vectorComponentText(double value)
{
    std::string text;
    if (specialNumberText(value, text))
        return text;
    // Six significant digits (C's %g), as saves were always written, where
    // they read back: every save written before re-saves byte for byte.
    // Where they do not (1234567 read back as 1234570), the fewest digits
    // of the component that do; nine always do.
    char general[32];
    std::snprintf(general, sizeof general, "%g", value);
    const float component = static_cast<float>(value);
    for (int digits = 6; digits <= 9 && !readsBackAsComponent(general, component); ++digits)
        std::snprintf(general, sizeof general, "%.*g", digits, static_cast<double>(component));
    return general;
}

namespace {

// The fewest significant digits that read back to value, laid out as Lua
// lays out numbers (C's %g, here with that many digits): 1/3 needs 16,
// 2^53 + 2 needs 16 and is written whole. to_chars finds the fewest; the
// nearest number of that many digits, which %g writes, reads back except
// for a few powers of two far from 1 (2^-1017), where the gap below the
// number is half the gap above: there to_chars's own digits, in the
// exponent form %g gives such numbers.
std::string shortestNumberText(double value)
{
    char shortest[64];
    const std::to_chars_result end =
        std::to_chars(shortest, shortest + sizeof shortest - 1, value, std::chars_format::scientific);
    *end.ptr = '\0';
    int digits = 0;
    for (const char* c = shortest; *c && *c != 'e'; ++c)
        digits += *c >= '0' && *c <= '9';
    char general[64];
    std::snprintf(general, sizeof general, "%.*g", digits, value);
    return readsBack(general, value) ? general : shortest;
}

} // namespace

std::string savedNumberText(lua_State* L, double value)
{
    std::string text;
    if (specialNumberText(value, text))
        return text;
    // Lua's own form (14 significant digits) where it reads back: every save
    // written before re-saves byte for byte. Where it does not (1/3 read
    // back as 0.33333333333332998), the shortest form that does.
    lua_pushnumber(L, value);
    text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return readsBack(text, value) ? text : shortestNumberText(value);
}

namespace {

// Whether the table at index was made from a declaration: its
// "__declaration__" is a declaration's table, which carries its name.
bool madeFromDeclaration(lua_State* L, int index)
{
    lua_getfield(L, index, "__declaration__");
    bool made = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__name__");
        made = lua_type(L, -1) == LUA_TSTRING;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return made;
}

// Whether the table at index is an array a declaration made: it counts its
// elements.
bool countsItsElements(lua_State* L, int index)
{
    lua_getfield(L, index, "__count__");
    bool counted = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    return counted;
}

// Lua's own conversions, as its functions take their arguments: a text that
// reads as a number is a number where one is declared (a score read back
// from a movie's text field), and a number is a text where a text is. The
// value on top becomes what a load gives back; anything else is left.
void asFieldKind(lua_State* L, int type)
{
    const int valueType = lua_type(L, -1);
    if ((type == FieldInteger || type == FieldFloat) && valueType == LUA_TSTRING && lua_isnumber(L, -1)) {
        const lua_Number number = lua_tonumber(L, -1);
        lua_pop(L, 1);
        lua_pushnumber(L, number);
    } else if (type == FieldIdentifier && valueType == LUA_TNUMBER) {
        lua_tostring(L, -1); // the number on top becomes its text
    }
}

} // namespace

const char* whatIsNoStruct(lua_State* L, int index)
{
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    if (lua_type(L, index) == LUA_TTABLE) {
        if (madeFromDeclaration(L, index))
            return nullptr;
        return countsItsElements(L, index) ? "an array" : "a table made from no declaration";
    }
    core::Handle<Struct> structure = core::luaToHandle<Struct>(L, index);
    if (!structure)
        return luaL_typename(L, index);
    if (structure->isEmpty())
        return "an unlinked struct";
    structure->pushTable(L);
    const bool made = madeFromDeclaration(L, lua_gettop(L));
    lua_pop(L, 1);
    return made ? nullptr : "a struct made from no declaration";
}

StructSaver::StructSaver(lua_State* state) : StructTraverser(state) {}

bool StructSaver::enterStruct(const std::string& path, void*)
{
    if (const char* got = whatIsNoStruct(L, -1))
        walkRefused(path, std::string("struct expected, got ") + got);
    return true;
}

bool StructSaver::enterArray(const std::string& path, void*)
{
    if (!countsItsElements(L, lua_gettop(L))) {
        const char* got = whatIsNoStruct(L, -1);
        walkRefused(path, std::string("array expected, got ") + (got ? got : "a struct"));
    }
    return true;
}

void StructSaver::visitField(int type, const std::string& path, void* node)
{
    if (!node)
        return;
    // Worked on a copy: the top is assigned back to the field after the visit.
    lua_pushvalue(L, -1);
    asFieldKind(L, type);
    // What a load would refuse is not written: left out, the field would
    // load back as whatever the struct then held, without a word.
    if (type == FieldInteger || type == FieldFloat || type == FieldVector || type == FieldIdentifier) {
        const std::string refused = savedValueRefusal(L, type, -1);
        if (!refused.empty()) {
            lua_pop(L, 1);
            walkRefused(path, refused);
        }
    }
    std::string value;
    switch (type) {
    case FieldInteger:
    case FieldFloat:
        value = savedNumberText(L, lua_tonumber(L, -1));
        break;
    case FieldVector: {
        double x, y, z;
        toVector(L, -1, x, y, z);
        value = "Vector3.new(" + vectorComponentText(x) + "," + vectorComponentText(y) + "," +
                vectorComponentText(z) + ")";
        break;
    }
    case FieldIdentifier: {
        // An identifier left empty is nil; writing "" would load it back as
        // an empty identifier instead.
        size_t length = 0;
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
        value = text ? luaQuoted(std::string(text, length)) : "nil";
        break;
    }
    case FieldBoolean:
        value = lua_toboolean(L, -1) ? "true" : "false";
        break;
    default:
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    std::string& output = *static_cast<std::string*>(node);
    output += "self";
    output += path;
    output += "=";
    output += value;
    output += "\n";
}

void StructSaver::passOver(const std::string& path, int type)
{
    const char* got = whatIsNoStruct(L, -1);
    walkRefused(path, std::string(type == FieldTable ? "array" : "struct") + " expected, got " +
                          (got ? got : "a struct"));
}

void StructSaver::walkRefused(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("cannot save self" + path + ": " + reason);
}

std::string StructSaver::save()
{
    std::string output;
    traverseStruct("", &output);
    return output;
}

} // namespace entity
} // namespace qv
