#pragma once
// The keys of `config` that the engine reads. Every reader of `config`
// (LuaManager's getters) takes its key from this list, so that the list is
// whole: a key missing from it is a programming error the getters throw.
// After the start script has filled `config`, a key the engine does not
// read (a misspelt `window_widht`) is reported once on the error stream.
#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Sorted by name.
const std::vector<std::string>& engineConfigKeys();
bool isEngineConfigKey(const std::string& key);

// Reports each string key of the table `config` that the engine does not
// read: "config.KEY is not a key the engine reads; it has no effect".
void reportUnknownConfigKeys(lua_State* L);

}  // namespace qv::core
