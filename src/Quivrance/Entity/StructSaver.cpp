#include "Quivrance/Entity/StructSaver.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "Quivrance/Entity/SaveLimits.h"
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

} // namespace

std::string vectorComponentText(double value)
{
    std::string text;
    if (specialNumberText(value, text))
        return text;
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

std::string savedNumberText(lua_State* L, double value)
{
    std::string text;
    if (specialNumberText(value, text))
        return text;
    lua_pushnumber(L, value);
    text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

StructSaver::StructSaver(lua_State* state) : StructTraverser(state) {}

void StructSaver::visitField(int type, const std::string& path, void* node)
{
    if (!node)
        return;
    std::string value;
    switch (type) {
    case FieldInteger:
    case FieldFloat:
        if (lua_type(L, -1) != LUA_TNUMBER)
            return;
        value = savedNumberText(L, lua_tonumber(L, -1));
        break;
    case FieldVector: {
        double x, y, z;
        if (!toVector(L, -1, x, y, z))
            return;
        value = "Vector3.new(" + vectorComponentText(x) + "," + vectorComponentText(y) + "," +
                vectorComponentText(z) + ")";
        break;
    }
    case FieldIdentifier: {
        // An identifier left empty is nil; writing "" would load it back as
        // an empty identifier instead.
        size_t length = 0;
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &length) : nullptr;
        if (length > kMaxSaveStringBytes)
            walkRefused(path, "a text of " + std::to_string(length) + " bytes, more than the " +
                                  std::to_string(kMaxSaveStringBytes) + " a save holds");
        value = text ? luaQuoted(std::string(text, length)) : "nil";
        break;
    }
    case FieldBoolean:
        value = lua_toboolean(L, -1) ? "true" : "false";
        break;
    default:
        return;
    }
    std::string& output = *static_cast<std::string*>(node);
    output += "self";
    output += path;
    output += "=";
    output += value;
    output += "\n";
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
