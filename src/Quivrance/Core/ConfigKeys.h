#pragma once
// The keys of `config` that the engine reads, each with its kind, default
// and range: the one description every reader of a key goes through
// (ConfigValues.h), so that a key is read by the same rule wherever it is
// read, and the start-up can check them all at once (checkConfiguration).
// After the start script has filled `config`, a key the engine does not
// read (a misspelt `window_widht`), or a `config` that is no table, is
// reported once on the error stream.
#include <array>
#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

enum class ConfigKind {
    Switch,       // true or false
    WholeNumber,  // an int: ranged, or truncated and held to int's range
    Number,       // a double, ranged or not
    Text,         // a string (a number as its text)
    Option,       // one of a list of texts; read as its index
    Vector        // a table {x, y, z} of ranged numbers
};

struct ConfigKey {
    std::string name;
    ConfigKind kind = ConfigKind::Switch;
    bool switchDefault = false;
    double numberDefault = 0;
    // Numbers, and each element of a vector: refused outside [low, high].
    bool ranged = false;
    double low = 0, high = 0;
    std::string textDefault;
    // Texts: when set, a text it does not accept is refused, saying that
    // the text must be textRule.
    bool (*acceptsText)(const std::string& text) = nullptr;
    std::string textRule;
    std::vector<std::string> options;  // the default is textDefault
    std::array<float, 3> vectorDefault{};
    // A vector that must lie above this key's vector on every axis.
    std::string above;
};

// Sorted by name.
const std::vector<ConfigKey>& engineConfigKeys();
bool isEngineConfigKey(const std::string& key);
// The description of key; std::logic_error for a key the list lacks (a
// reader of an undescribed key is a programming error).
const ConfigKey& engineConfigKey(const std::string& key);

// Reports what of `config` the engine ignores: each string key it does not
// read ("config.KEY is not a key the engine reads; it has no effect"), or a
// `config` that is not a table, which every reader takes as holding no key
// ("config is a number (5): it must be a table (every key takes its
// default)"). A `config` the globals' metatable refuses to give (the script
// removed it) throws std::runtime_error: every reader of a key would fail
// on it.
void reportIgnoredConfig(lua_State* L);

}  // namespace qv::core
