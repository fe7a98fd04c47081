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

// Reports the error value on top of L (errorValueText) as reportScriptError
// and pops it.
void reportScriptErrorOnTop(lua_State* L, const std::string& where);

// A Lua error value as a text: a string or a number as it stands (a NUL
// byte in it written \x00, as report lines write it), any other value
// (error({}), error(nil)) as "(an error value of type table)".
std::string errorValueText(lua_State* L, int index);
// The same as the text of an error that ended `what` (the start script, the
// game's main), which an error value without a text of its own cannot
// name: an empty text gives "error in WHAT", a value that is no text "error
// in WHAT: (an error value of type table)".
std::string errorValueText(lua_State* L, int index, const std::string& what);

// text as one line of bounded length, as every line above is written: its
// control characters escaped, cut with its full length said.
std::string oneReportLine(std::string text);

// Any other report of that kind, written as it stands (once).
void reportOnce(const std::string& line);

// Forgets the lines written so far (for tests).
void forgetReportedLines();

// Game data that is damaged but partly usable (the game goes on with what
// could be read): "Data error in FILE: MESSAGE".
void reportDataError(const std::string& file, const std::string& message);

}  // namespace qv::core
