#pragma once
// A Lua state with the OGRE bindings registered, and OGRE's root with the
// scene manager "default" (no render system: nothing here draws).

#include "Quivrance/Core/Lua.h"

#include <string>

namespace Ogre {
class SceneManager;
}

namespace qvtest {

lua_State* bindingsLua();
Ogre::SceneManager* defaultScene();

// Runs a chunk and returns its first result as text (tostring), or
// "error: <message>" when it fails.
std::string luaResult(const std::string& chunk);

}  // namespace qvtest
