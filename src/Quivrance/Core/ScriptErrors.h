#pragma once
#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Failures of game scripts that the engine survives (a script function that
// did not load, a struct callback, a coroutine or callback the engine runs)
// would otherwise leave the game without that piece and say nothing. Each is
// written to the error stream as one line, "Script error in WHERE: MESSAGE";
// a line already written is not written again, so a callback that fails at
// every frame does not flood the stream.
void reportScriptError(const std::string& where, const std::string& message);

// Reports the error value on top of L (a string, or its type for any other
// value) and pops it.
void reportScriptErrorOnTop(lua_State* L, const std::string& where);

}  // namespace qv::core
