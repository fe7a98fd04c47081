#pragma once
#include <cstdint>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Lua's pattern matching backtracks without bound inside one native call
// ("a*a*a*...b" on a long string takes hours), where the instruction guard
// cannot see it, and recurses once per pattern item (a long pattern
// overflows the native stack). string.find, string.match, string.gmatch and
// string.gsub are replaced by the same matcher with two bounds: a call may
// take kBaseSteps plus kStepsPerByte for each byte of its subject (a
// step is one attempt of a pattern item at one place of the subject), and
// a match may nest kMaxDepth pattern items deep. Past either, the call
// fails with a Lua error saying so. Plain searches (find with plain set,
// or a pattern without special characters) run in linear time and are not
// bounded. The functions otherwise behave as Lua 5.1's.
namespace LuaPatterns {

constexpr std::uint64_t kBaseSteps = 100000000;
constexpr std::uint64_t kStepsPerByte = 64;
constexpr int kMaxDepth = 200;

// Replaces the four functions in the string table (once it is open).
void replaceStringFunctions(lua_State* L);

}  // namespace LuaPatterns

}  // namespace qv::core
