#pragma once
#include <cstddef>
#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Game scripts are text. Lua 5.1 does not verify precompiled chunks: a
// damaged or crafted one runs wild in the virtual machine. Every way the
// engine and its scripts load code goes through the text-only loaders here.

// luaL_loadbuffer for text: a chunk that starts as precompiled ones do is
// refused with LUA_ERRSYNTAX and a message on the stack.
int luaLoadTextBuffer(lua_State* L, const char* text, std::size_t size, const char* chunkName);

// luaLoadTextBuffer for the text of a file (or of what a caller names
// `shown`): where Lua's memory runs out while it parses the text, its bare
// "not enough memory" is popped and qv::platform::DataFileRefused thrown
// instead, naming the file and what was made ("start.lua: the memory ran
// out while parsing its 30000000 bytes of Lua"), as the other readers of
// the game's files say it.
int luaLoadTextOf(lua_State* L, const char* text, std::size_t size, const char* chunkName, const std::string& shown);

// Replaces loadstring, load, loadfile, dofile and require's Lua-file
// searcher by forms that load text only and refuse precompiled chunks with
// an error naming the chunk (the loaders return nil and the message, as a
// syntax error does).
void refuseBinaryChunks(lua_State* L);

}  // namespace qv::core
