#pragma once
#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Failures the engine survives would otherwise leave the game without a
// piece and say nothing, since the engine writes no log. Each is written to
// the error stream as one line; a line already written is not written
// again, so a callback that fails at every frame does not flood the stream.
// A line is cut to a bounded length, and what is remembered of the lines
// written is bounded (Platform/Report/RepeatedLines.h).

// A game script that failed (a script function that did not load, a struct
// callback, a coroutine or callback the engine runs):
// "Script error in WHERE: MESSAGE".
void reportScriptError(const std::string& where, const std::string& message);

// Reports the error value on top of L (a string, or its type for any other
// value) as reportScriptError and pops it.
void reportScriptErrorOnTop(lua_State* L, const std::string& where);

// Any other report of that kind, written as it stands (once).
void reportOnce(const std::string& line);

// Forgets the lines written so far (for tests).
void forgetReportedLines();

// Game data that is damaged but partly usable (the game goes on with what
// could be read): "Data error in FILE: MESSAGE".
void reportDataError(const std::string& file, const std::string& message);

}  // namespace qv::core
