/*
 * Reads each value of `config` through its key's description: describedAs finds the key and checks
 * its kind, then the Lua manager's matching reader gets the description's default and, for ranged
 * keys, its bounds. A vector with an `above` key also reads that key and compares the two axis by
 * axis. Texts with a checking function re-read the raw value only to name it in the error.
 * checkConfiguration calls every reader once, in name order, so the first refused value throws.
 */
#include "Quivrance/Core/ConfigValues.h"

#include <stdexcept>
#include <vector>

#include "Quivrance/Core/ConfigKeys.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"

namespace qv::core {

namespace {

// Both failures are std::logic_error: an undescribed key from engineConfigKey, and a kind mismatch
// here, which stops a switch read as a number from quietly using numberDefault.
const ConfigKey& describedAs(const std::string& key, ConfigKind kind) {
    const ConfigKey& described = engineConfigKey(key);
    if (described.kind != kind) throw std::logic_error("config." + key + " is read as another kind than its own");
    return described;
}

LuaManager& configLua() { return *Manager<LuaManager>::getInstance(); }

// The default is a separate argument so the computed-default overload of configNumber keeps the
// key's range check.
double numberOf(const ConfigKey& key, double defaultValue) {
    return key.ranged ? configLua().getConfigDoubleInRange(key.name, defaultValue, key.low, key.high)
                      : configLua().getConfigDouble(key.name, defaultValue);
}

// The test is !(low < high), so an equal axis is refused too; with both corners at -10000 on x,
// the message ends "on x it is not".
void checkVectorAbove(const ConfigKey& key, const std::array<float, 3>& high) {
    // Read through configVector, so the lower vector's own range is checked before it is compared.
    const std::array<float, 3> low = configVector(key.above);
    for (int axis = 0; axis < 3; ++axis)
        if (!(low[axis] < high[axis]))
            throw std::runtime_error("config." + key.name + " must be above config." + key.above +
                                     " on every axis; on " + "xyz"[axis] + " it is not");
}

}  // namespace

bool configSwitch(const std::string& key) {
    const ConfigKey& described = describedAs(key, ConfigKind::Switch);
    return configLua().getConfigBool(key, described.switchDefault);
}

int configWholeNumber(const std::string& key) {
    const ConfigKey& described = describedAs(key, ConfigKind::WholeNumber);
    // Defaults and bounds are stored as doubles and truncated here; the described whole-number
    // defaults and bounds are all whole, so nothing is lost.
    const int defaultValue = static_cast<int>(described.numberDefault);
    return described.ranged ? configLua().getConfigIntInRange(key, defaultValue, static_cast<int>(described.low),
                                                        static_cast<int>(described.high))
                            : configLua().getConfigInt(key, defaultValue);
}

double configNumber(const std::string& key) {
    const ConfigKey& described = describedAs(key, ConfigKind::Number);
    return numberOf(described, described.numberDefault);
}

double configNumber(const std::string& key, double defaultValue) {
    return numberOf(describedAs(key, ConfigKind::Number), defaultValue);
}

std::string configDirectory() {
    lua_State* L = configLua().getMainState();
    pushRequiredScriptGlobal(L, "__CONFIG_DIR_PATH");
    std::string directory = luaToString(L, -1);
    lua_pop(L, 1);
    return directory;
}

std::string configText(const std::string& key) {
    const ConfigKey& described = describedAs(key, ConfigKind::Text);
    std::string text = configLua().getConfigString(key, described.textDefault);
    if (described.acceptsText && !described.acceptsText(text)) {
        // Said as the script wrote it: the number 0 and the text "0" are two
        // mistakes.
        LuaManager& lua = configLua();
        // The raw value is pushed and popped again, leaving the main state's stack as it was.
        lua.pushConfigValue(key);
        const std::string shown = shownConfigValue(lua.getMainState(), -1);
        lua_pop(lua.getMainState(), 1);
        throw std::runtime_error("config." + key + " is " + shown + ": it must be " + described.textRule);
    }
    return text;
}

int configOption(const std::string& key) {
    const ConfigKey& described = describedAs(key, ConfigKind::Option);
    std::vector<const char*> options;
    // The pointers point into the static key list's strings, so they outlive the call; the array
    // ends with nullptr.
    for (const std::string& option : described.options) options.push_back(option.c_str());
    options.push_back(nullptr);
    return configLua().getConfigOption(key, described.textDefault.c_str(), options.data());
}

std::string configOptionText(const std::string& key) {
    // The index from configOption is mapped back to its text in the same key's list.
    return engineConfigKey(key).options[static_cast<std::size_t>(configOption(key))];
}

std::array<float, 3> configVector(const std::string& key) {
    const ConfigKey& described = describedAs(key, ConfigKind::Vector);
    // The default is the starting value of the three floats, which getConfigVector takes by
    // reference.
    std::array<float, 3> value = described.vectorDefault;
    configLua().getConfigVector(value[0], value[1], value[2], key, described.low, described.high);
    if (!described.above.empty()) checkVectorAbove(described, value);
    return value;
}

void checkConfiguration() {
    for (const ConfigKey& key : engineConfigKeys()) {
        switch (key.kind) {
        case ConfigKind::Switch: configSwitch(key.name); break;
        case ConfigKind::WholeNumber: configWholeNumber(key.name); break;
        case ConfigKind::Number: configNumber(key.name); break;
        case ConfigKind::Text: configText(key.name); break;
        case ConfigKind::Option: configOption(key.name); break;
        case ConfigKind::Vector: configVector(key.name); break;
        }
    }
}

}  // namespace qv::core
