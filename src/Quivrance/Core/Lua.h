#pragma once
// Lua 5.1 built as C++ (liblua5.1-c++): lua_error unwinds C++ frames, so
// handles held by a binding are released when a script error leaves it.
#include <lua.hpp>
