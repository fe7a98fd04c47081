#pragma once
#include <cstddef>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Game scripts are text. Lua 5.1 does not verify precompiled chunks: a
// damaged or crafted one runs wild in the virtual machine. Every way the
// engine and its scripts load code goes through the text-only loaders here.

// luaL_loadbuffer for text: a chunk that starts as precompiled ones do is
// refused with LUA_ERRSYNTAX and a message on the stack.
int luaLoadTextBuffer(lua_State* L, const char* text, std::size_t size, const char* chunkName);

// Replaces loadstring, load, loadfile, dofile and require's Lua-file
// searcher by forms that load text only and refuse precompiled chunks with
// an error naming the chunk (the loaders return nil and the message, as a
// syntax error does).
void refuseBinaryChunks(lua_State* L);

}  // namespace qv::core
