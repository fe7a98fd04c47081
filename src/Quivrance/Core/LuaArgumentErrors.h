#pragma once
// The argument error every binding raises for a value of the wrong kind, in
// Lua's own form and with the class named as scripts know it:
//   bad argument #1 to 'play' (Sound expected, got table)
// Arguments are numbered by luaL_argerror, as Lua numbers them: in a call
// made with a colon the object is not counted (`sound:setGain(x)` reports x
// as #1), and a wrong object itself reads "calling 'play' on bad self
// (Sound expected, got table)"; in a call with a dot every argument counts.

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// The class name without "class ", its namespaces and enclosing classes:
// "Sound" for "class qv::resource::Sound", "Vector3" for "class Ogre::Vector3".
// A plain word ("thread") is returned as it is.
const char* luaShortTypeName(const char* typeName);

// Raises "EXPECTED expected, got TYPE" for the argument at index, EXPECTED
// being the short name of expected. Does not return.
[[noreturn]] void luaArgumentTypeError(lua_State* L, int index, const char* expected);

}  // namespace qv::core
