#pragma once
#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Closes the ways out of the engine's standard libraries, once they are
// open: the process functions become stubs that warn and fail, native
// modules cannot be loaded, and the debug library can no longer change what
// native code trusts (the metatable or environment of a userdata, the
// environment, upvalues or stack slots of a native function), and only
// text chunks load (LuaTextChunks.h), and pattern matching is bounded
// (LuaPatterns.h). Everything
// else in the libraries stays as Lua has it.
void restrictStandardLibraries(lua_State* L);

}  // namespace qv::core
