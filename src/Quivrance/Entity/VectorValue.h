#pragma once

#include <string>

#include <OgreVector.h>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// Vectors cross into Lua as the OGRE value bindings lay them out (one
// userdata per value, with the "class Ogre::Vector3" class table).
void pushVector(lua_State* L, const Ogre::Vector3& value);
// The components of the vector at that index; false when the value is not a
// vector.
bool toVector(lua_State* L, int index, double& x, double& y, double& z);

// "x;y;z" with each part read as its leading decimal number (parseLeadingReal:
// "nan", "inf" and "0x10" read 0) and rounded to single precision;
// missing parts are 0.
Ogre::Vector3 parseVector(const std::string& text);

} // namespace entity
} // namespace qv
