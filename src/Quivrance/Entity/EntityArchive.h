#pragma once

#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// The entity layer's ways into the rest of the engine: descriptions come
// from the current archive, Lua runs on the main state.

// The whole description of an identifier, read through the current archive.
std::string readDescription(const std::string& identifier);
// The format the current archive gives for a resource type: 1 XML, 2 binary.
int descriptionFormat(unsigned short type);

lua_State* mainLuaState();

} // namespace entity
} // namespace qv
