/*
 * Moves 3D vectors between OGRE, Lua and text. pushVector and toVector go through the OGRE value
 * bindings, and parseVector reads a semicolon-separated "x;y;z" string.
 */
#include "Quivrance/Entity/VectorValue.h"

#include <cstdlib>

#include "Quivrance/Bindings/LuaValues.h"
#include "Quivrance/Loader/SceneAttributes.h"

namespace qv {
namespace entity {

void pushVector(lua_State* L, const Ogre::Vector3& value) { bindings::luaPushValue(L, value); }

bool toVector(lua_State* L, int index, double& x, double& y, double& z)
{
    const bindings::LuaVector3* vector = bindings::luaToValueOrNull<bindings::LuaVector3>(L, index);
    // When the value is not a bound vector, false is returned and x, y and z are left untouched.
    if (!vector)
        return false;
    x = vector->x;
    y = vector->y;
    z = vector->z;
    return true;
}

Ogre::Vector3 parseVector(const std::string& text)
{
    float parts[3] = {0.0f, 0.0f, 0.0f};
    size_t start = 0;
    // Reads at most three parts and drops any text after a third ';'. For example "1;2" gives
    // (1,2,0) and "1;2;3;4" gives (1,2,3).
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t end = text.find(';', start);
        std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        parts[i] = static_cast<float>(qv::loader::parseLeadingReal(part.c_str()));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return Ogre::Vector3(parts[0], parts[1], parts[2]);
}

} // namespace entity
} // namespace qv
