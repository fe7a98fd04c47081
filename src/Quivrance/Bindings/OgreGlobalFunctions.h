#pragma once
#include "Quivrance/Core/Lua.h"


namespace qv::bindings {

// Sets the global functions over vectors, quaternions and the lights and fog
// of the scene manager "default" (registered whatever `ogre_bindings` says).
void registerOgreGlobalFunctions(lua_State* L);

}  // namespace qv::bindings
