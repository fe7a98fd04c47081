#include "Quivrance/Core/LuaManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <iostream>
#include <stdexcept>

#include "Platform/Report/RepeatedLines.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaSandbox.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/ScriptHooks.h"
#include "Quivrance/Core/ScriptLoopGuard.h"
#include "Quivrance/Core/SmallBlockAllocator.h"

namespace qv::core {

namespace {

// Registry table: each pushed layer of globals (weak key) -> the layer it
// was pushed on.
const char* const layersBelowName = "qv.globalsLayerBelow";
// The engine's tables, under these names among the globals; the first holds
// the engine's references to threads.
const char* const engineTableNames[] = {"__threadsTable__", "__objectsTable__", "__objectsWhereTable__",
                                        "__threadsWhereTable__"};
constexpr int engineTableCount = 4;
// Registry table: the base globals and each layer resetTables gave tables
// of its own (strong keys: only layers still pushed) -> the list of those
// tables, in engineTableNames' order. The engine reads its tables here, raw:
// the globals of those names are the scripts' to read, replace or remove,
// and a script may give its globals a metatable that fails on every name.
const char* const engineTablesName = "qv.engineTables";
// Registry key: the base globals' list, for a thread whose globals lead to
// no layer with tables of its own (a script may have cut the chain).
const char* const baseEngineTablesName = "qv.baseEngineTables";

// Every error of a configuration value has one form, naming the key, what
// it holds and what it must hold: "config.window_width is a string
// (\"800px\"): it must be a whole number from 1 to 16384".
[[noreturn]] void throwConfigError(const std::string& key, const std::string& held, const std::string& wanted) {
    throw std::runtime_error("config." + key + " is " + held + ": it must be " + wanted);
}

LuaManager* self() { return LuaManager::getInstance(); }

int luaPushGlobalsFunction(lua_State* L) {
    self()->pushGlobals();
    return 0;
}

int luaPopGlobalsFunction(lua_State* L) {
    self()->popGlobals();
    return 0;
}

int luaGlobalsFunction(lua_State* L) {
    LuaManager* manager = self();
    lua_State* main = manager->getMainState();
    lua_newtable(L);
    const int result = lua_gettop(L);
    lua_pushvalue(main, LUA_GLOBALSINDEX);
    if (main != L) lua_xmove(main, L, 1);
    const int layer = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, layer) != 0) {
        lua_pop(L, 1);
        // The key is converted on a copy: converting it in place would
        // break the traversal for numeric keys.
        lua_pushvalue(L, -1);
        const std::string name = luaToString(L, -1);
        lua_pop(L, 1);
        const auto description = manager->globalDescriptions().find(name);
        lua_pushstring(L, description == manager->globalDescriptions().end() ? "" : description->second.c_str());
        lua_setfield(L, result, name.c_str());
    }
    lua_settop(L, result);
    return 1;
}

int luaCloneFunction(lua_State* L) {
    if (lua_gettop(L) == 0) lua_pushnil(L);
    clone(L);
    return 1;
}

}  // namespace

namespace {

std::size_t heapLimit = LuaManager::kDefaultHeapLimit;

}  // namespace

// Instance 0, through the engine's hooks.
void* luaAllocate(void* userData, void* block, size_t oldSize, size_t newSize) {
    auto* heap = static_cast<LuaManager::Heap*>(userData);
    // Lua passes the size of a block it does not have yet as oldSize.
    const size_t held = block ? oldSize : 0;
    if (newSize == 0) {
        SmallBlockAllocator::deallocateSizedBytes(block, oldSize);
        if (heap) heap->used -= held;
        return nullptr;
    }
    // Lua never expects a shrink to fail; growth past the limit does.
    if (heap && newSize > held && heap->used - held + newSize > heap->limit) return nullptr;
    void* fresh = SmallBlockAllocator::allocateBytes(newSize);
    if (!fresh) return nullptr;  // Lua keeps the old block
    if (block) {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        SmallBlockAllocator::deallocateSizedBytes(block, oldSize);
    }
    if (heap) heap->used = heap->used - held + newSize;
    return fresh;
}

void LuaManager::setHeapLimit(std::size_t bytes) { heapLimit = bytes; }

std::string shownConfigNumber(double number) {
    // NaN as one text: the C library writes "-nan" or "nan" by its sign bit,
    // which no script chooses (Lua's 0/0 has it set).
    if (std::isnan(number)) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.14g", number);
    return text;
}

std::string shownConfigValue(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TNIL) return "nil";
    std::string shown = std::string("a ") + lua_typename(L, type);
    if (type == LUA_TSTRING) {
        // The game's text, quoted in one line of bounded length.
        std::string text = luaToString(L, index);
        platform::RepeatedLines::escapeControls(text);
        platform::RepeatedLines::cut(text);
        shown += " (\"" + text + "\")";
    } else if (type == LUA_TNUMBER) {
        shown += " (" + shownConfigNumber(lua_tonumber(L, index)) + ")";
    } else if (type == LUA_TBOOLEAN) {
        shown += lua_toboolean(L, index) ? " (true)" : " (false)";
    }
    return shown;
}

std::string LuaManager::panicMessage(lua_State* L) {
    MessageBuilder message(true);
    message << "Unprotected error in call to Lua API:";
    const int type = lua_type(L, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        message << luaToString(L, -1);
    } else {
        message << (std::string("(error object is a ") + lua_typename(L, type) + " value)");
    }
    return message.str();
}

int luaPanic(lua_State* L) { throw std::runtime_error(LuaManager::panicMessage(L)); }

LuaManager::LuaManager() {
    heap.limit = heapLimit;
    mainState = lua_newstate(&luaAllocate, &heap);
    if (!mainState) throw std::runtime_error("Cannot create the Lua state: out of memory");
    currentState = mainState;
    lua_atpanic(mainState, &luaPanic);
    lua_checkstack(mainState, 100);
    luaL_openlibs(mainState);

    restrictStandardLibraries(mainState);
    ScriptHooks::replaceDebugFunctions(mainState);
    ScriptLoopGuard::install(mainState);

    lua_pushstring(mainState, "Win32");
    lua_setfield(mainState, LUA_GLOBALSINDEX, "__PLATFORM");
    lua_pushstring(mainState, "Master");
    lua_setfield(mainState, LUA_GLOBALSINDEX, "__CONFIGURATION");
    recordEngineTables();
    lua_pushstring(mainState, baseEngineTablesName);
    pushRegistryTable(mainState, engineTablesName);
    lua_pushvalue(mainState, LUA_GLOBALSINDEX);
    lua_rawget(mainState, -2);
    lua_replace(mainState, -2);
    lua_rawset(mainState, LUA_REGISTRYINDEX);
}

LuaManager::~LuaManager() { release(); }

void LuaManager::notify(Statistics& statistics) {
    if (!mainState) return;
    const std::uint64_t bytes = static_cast<std::uint64_t>(lua_gc(mainState, LUA_GCCOUNT, 0)) * 1024 +
                                static_cast<std::uint64_t>(lua_gc(mainState, LUA_GCCOUNTB, 0));
    statistics.child("Memory").child("Lua") = Statistics::bytes(bytes);
}

bool LuaManager::release() {
    if (mainState) {
        // Read for the configuration's sake; neither changes anything. A
        // value they refuse was said by the start-up's check (or is of no
        // consequence now): shut-down goes on without a word.
        try {
            configSwitch("log_config");
            configText("ldb_profileFilePath");
        } catch (const std::exception&) {
        }
        lua_close(mainState);
        mainState = nullptr;
        currentState = nullptr;
    }
    return true;
}

void LuaManager::checkState() const {
    if (!mainState) throw std::runtime_error("The Lua state is closed");
}

namespace {

// config[key] (argument 1), or nil when `config` is not a table.
int luaConfigValue(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, "config");
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_gettable(L, -2);
    return 1;
}

}  // namespace

void LuaManager::pushConfigValue(const std::string& key) {
    checkState();
    // Read in a protected call: a metamethod of `config` (or of the globals)
    // that fails is the configuration's error, said with the key, not Lua's
    // unprotected one.
    lua_pushcfunction(mainState, &luaConfigValue);
    lua_pushlstring(mainState, key.data(), key.size());
    if (lua_pcall(mainState, 1, 1, 0) != 0) {
        const std::string message = errorValueText(mainState, -1);
        lua_pop(mainState, 1);
        throw std::runtime_error("config." + key + " cannot be read: " + message);
    }
}

bool LuaManager::getConfigBool(const std::string& key, bool defaultValue) {
    pushConfigValue(key);
    const int type = lua_type(mainState, -1);
    if (type != LUA_TNIL && type != LUA_TBOOLEAN) {
        // Lua's truth would take "no", "false" and 0 for true: a switch
        // written so is a mistake, said rather than obeyed the wrong way.
        const std::string shown = shownConfigValue(mainState, -1);
        lua_pop(mainState, 1);
        throwConfigError(key, shown, "true or false");
    }
    const bool value = type == LUA_TNIL ? defaultValue : lua_toboolean(mainState, -1) != 0;
    lua_pop(mainState, 1);
    return value;
}

namespace {

// config[key] as a number (or a string Lua reads as one): false (nothing
// read) when the value is nil, so the caller's default applies. Another
// value is refused, saying what the key holds (wanted).
bool readConfigNumber(LuaManager& lua, const std::string& key, const std::string& wanted, lua_Number& number) {
    lua.pushConfigValue(key);
    lua_State* L = lua.getMainState();
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    if (!lua_isnumber(L, -1)) {
        const std::string shown = shownConfigValue(L, -1);
        lua_pop(L, 1);
        throwConfigError(key, shown, wanted);
    }
    number = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return true;
}

std::string wholeNumberRange(int low, int high) {
    return "a whole number from " + shownConfigNumber(low) + " to " + shownConfigNumber(high);
}
std::string numberRange(double low, double high) {
    return "a number from " + shownConfigNumber(low) + " to " + shownConfigNumber(high);
}

}  // namespace

int LuaManager::getConfigInt(const std::string& key, int defaultValue) {
    lua_Number number = 0;
    if (!readConfigNumber(*this, key, "a number", number)) return defaultValue;
    // Truncated as lua_tointeger does; a value no int can hold is held at
    // the nearest end instead of being cast out of range.
    if (std::isnan(number)) return 0;
    return static_cast<int>(std::clamp<lua_Number>(number, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

int LuaManager::getConfigIntInRange(const std::string& key, int defaultValue, int low, int high) {
    lua_Number number = 0;
    const std::string wanted = wholeNumberRange(low, high);
    if (!readConfigNumber(*this, key, wanted, number)) return defaultValue;
    if (!(number >= low && number <= high) || number != std::floor(number))
        throwConfigError(key, shownConfigNumber(number), wanted);
    return static_cast<int>(number);
}

double LuaManager::getConfigDoubleInRange(const std::string& key, double defaultValue, double low, double high) {
    lua_Number number = 0;
    const std::string wanted = numberRange(low, high);
    if (!readConfigNumber(*this, key, wanted, number)) return defaultValue;
    if (!(number >= low && number <= high)) throwConfigError(key, shownConfigNumber(number), wanted);
    return static_cast<double>(number);
}

double LuaManager::getConfigDouble(const std::string& key, double defaultValue) {
    lua_Number number = 0;
    return readConfigNumber(*this, key, "a number", number) ? static_cast<double>(number) : defaultValue;
}

float LuaManager::getConfigFloat(const std::string& key, float defaultValue) {
    return static_cast<float>(getConfigDouble(key, defaultValue));
}

std::string LuaManager::getConfigString(const std::string& key, const std::string& defaultValue) {
    pushConfigValue(key);
    const int type = lua_type(mainState, -1);
    std::string value = type == LUA_TNIL ? defaultValue : luaToString(mainState, -1);
    // Any other value reads as "" (a path of nothing): said, since the game
    // then goes on with a name nobody wrote.
    if (type != LUA_TNIL && type != LUA_TSTRING && type != LUA_TNUMBER)
        reportOnce("config." + key + " is " + shownConfigValue(mainState, -1) +
                   ": it must be a string (it reads as \"\")");
    lua_pop(mainState, 1);
    return value;
}

void LuaManager::getConfigVector(float& x, float& y, float& z, const std::string& key, double low, double high) {
    pushConfigValue(key);
    if (lua_isnil(mainState, -1)) {
        lua_pop(mainState, 1);
        return;
    }
    // A value that is not a table, or an element that is not a number, would
    // otherwise keep the default or read 0 without a word.
    if (!lua_istable(mainState, -1)) {
        const std::string shown = shownConfigValue(mainState, -1);
        lua_pop(mainState, 1);
        throwConfigError(key, shown, "a table {x, y, z}");
    }
    const std::string wanted = numberRange(low, high);
    float* outputs[] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(mainState, -1, i + 1);
        const std::string element = key + "[" + std::to_string(i + 1) + "]";
        if (!lua_isnil(mainState, -1) && !lua_isnumber(mainState, -1)) {
            const std::string shown = shownConfigValue(mainState, -1);
            lua_pop(mainState, 2);
            throwConfigError(element, shown, wanted);
        }
        const lua_Number number = lua_tonumber(mainState, -1);
        lua_pop(mainState, 1);
        if (!(number >= low && number <= high)) {
            lua_pop(mainState, 1);
            throwConfigError(element, shownConfigNumber(number), wanted);
        }
        *outputs[i] = static_cast<float>(number);
    }
    lua_pop(mainState, 1);
}

int LuaManager::getConfigOption(const std::string& key, const char* defaultOption, const char* const options[]) {
    pushConfigValue(key);
    const int type = lua_type(mainState, -1);
    // Shown before it is read as text, which turns a number into a string.
    const std::string shown = shownConfigValue(mainState, -1);
    std::string chosen = type == LUA_TNIL ? (defaultOption ? defaultOption : "") : luaToString(mainState, -1);
    lua_pop(mainState, 1);
    // Options are texts (a number is taken as its text, as Lua's option
    // reader takes it).
    if (type == LUA_TNIL || type == LUA_TSTRING || type == LUA_TNUMBER) {
        for (int i = 0; options[i]; ++i) {
            if (chosen == options[i]) return i;
        }
    }
    std::string wanted;
    for (int i = 0; options[i]; ++i) wanted += std::string(i == 0 ? "one of \"" : ", \"") + options[i] + "\"";
    throwConfigError(key, shown, wanted);
}

namespace {

void pushLayersBelow(lua_State* L) { pushWeakKeyedRegistryTable(L, layersBelowName); }

// Pushes the layer below the layer of globals on top of L, which replaces
// it: its metatable's __index when that is a table, as pushGlobals made it,
// else the layer it was pushed on (a script's "strict globals" helper may
// have put a function there). Nil for the base globals.
void replaceByLayerBelow(lua_State* L) {
    if (lua_getmetatable(L, -1)) {
        lua_pushliteral(L, "__index");
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (lua_istable(L, -1)) {
            lua_remove(L, -2);
            return;
        }
        lua_pop(L, 1);
    }
    pushLayersBelow(L);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    lua_remove(L, -2);
}

}  // namespace

void LuaManager::pushGlobals() {
    checkState();
    lua_State* L = mainState;
    lua_newtable(L);
    lua_newtable(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    pushLayersBelow(L);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_replace(L, LUA_GLOBALSINDEX);
}

void LuaManager::popGlobals() {
    checkState();
    lua_State* L = mainState;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    const int layer = lua_gettop(L);
    // Only a pushed layer can go: the base globals have nothing below them,
    // and clearing them would wipe the standard libraries.
    lua_pushvalue(L, layer);
    replaceByLayerBelow(L);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        throw std::runtime_error("pop_globals: there is no pushed layer of globals to pop");
    }
    const int below = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, layer) != 0) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, layer);
    }
    // The engine's tables of this layer go with it: its threads, as their
    // names do now, lead to the tables of a layer below.
    pushRegistryTable(L, engineTablesName);
    lua_pushvalue(L, layer);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_pushvalue(L, below);
    lua_replace(L, LUA_GLOBALSINDEX);
    lua_pop(L, 2);
    lua_gc(L, LUA_GCCOLLECT, 0);
}

int LuaManager::globalsDepth() const {
    if (!mainState) return 0;
    lua_State* L = mainState;
    int depth = 0;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // A pushed layer leads to the one below; a chain that loops back on
    // itself ends the count.
    for (replaceByLayerBelow(L); lua_istable(L, -1) && depth < 1000; replaceByLayerBelow(L)) ++depth;
    lua_pop(L, 1);
    return depth;
}

void LuaManager::popGlobalsTo(int depth) {
    for (int layers = globalsDepth(); layers > depth && layers > 0; --layers) popGlobals();
}

namespace {

// Pushes on thread the engine's table of references to threads that its
// globals lead to, as its name would find it had no script touched it: the
// first layer down from the thread's globals that has tables of its own
// (resetTables), else the base globals'. Raw reads only, so nothing a
// script did to its globals or to those names runs here.
// The engine's tables are read from the registry raw: a script reaches the
// registry only through the debug library, and one that takes them away so
// loses what they held but ends nothing.
void pushThreadsTableOf(lua_State* thread) {
    const int top = lua_gettop(thread);
    pushRegistryTable(thread, engineTablesName);
    lua_pushvalue(thread, LUA_GLOBALSINDEX);
    bool found = false;
    // A chain that loops back on itself ends the walk.
    for (int depth = 0; depth < 1000 && !found && lua_istable(thread, -1); ++depth) {
        lua_pushvalue(thread, -1);
        lua_rawget(thread, top + 1);
        found = lua_istable(thread, -1);
        if (!found) {
            lua_pop(thread, 1);
            replaceByLayerBelow(thread);
        }
    }
    if (found) {
        lua_replace(thread, top + 1);
    } else {
        pushRegistryTable(thread, baseEngineTablesName);
        lua_replace(thread, top + 1);
    }
    lua_settop(thread, top + 1);
    lua_rawgeti(thread, -1, 1);
    if (!lua_istable(thread, -1)) {
        lua_pop(thread, 1);
        lua_newtable(thread);
        lua_pushvalue(thread, -1);
        lua_rawseti(thread, -3, 1);
    }
    lua_remove(thread, -2);
}

// Adds delta to the count of thread in its table of the engine's
// references; a count that falls below 1 removes the entry, and a drop
// creates none.
void addToThreadCount(lua_State* thread, int delta) {
    lua_checkstack(thread, 8);
    pushThreadsTableOf(thread);
    lua_pushthread(thread);
    lua_pushvalue(thread, -1);
    lua_rawget(thread, -3);
    const bool held = !lua_isnil(thread, -1);
    const lua_Integer count = lua_tointeger(thread, -1) + delta;
    lua_pop(thread, 1);
    if (held || delta > 0) {
        if (count < 1)
            lua_pushnil(thread);
        else
            lua_pushinteger(thread, count);
        lua_rawset(thread, -3);
    } else {
        lua_pop(thread, 1);
    }
    lua_pop(thread, 1);
}

}  // namespace

void LuaManager::recordEngineTables() {
    lua_State* L = mainState;
    pushRegistryTable(L, engineTablesName);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_createtable(L, engineTableCount, 0);
    for (int i = 0; i < engineTableCount; ++i) {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, i + 1);
        setEngineGlobal(L, engineTableNames[i]);
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void LuaManager::retainThread(lua_State* thread) {
    if (thread) addToThreadCount(thread, 1);
}

void LuaManager::releaseThread(lua_State* thread) {
    if (thread && lua_status(thread) != 0) addToThreadCount(thread, -1);
}

void LuaManager::dropThreadReference(lua_State* thread) {
    if (thread) addToThreadCount(thread, -1);
}

bool LuaManager::startThread(lua_State* thread) {
    if (!thread) return false;
    const int status = lua_status(thread);
    if (status != 0) {
        if (lua_gettop(thread) > 0) lua_pop(thread, 1);
        return status == LUA_YIELD;
    }
    lua_State* previous = currentState;
    currentState = thread;
    const int result = lua_resume(thread, 0);
    currentState = previous;
    if (result == LUA_YIELD) return true;
    if (result != 0) reportScriptErrorOnTop(thread, "a new thread");
    return false;
}

void LuaManager::resetTables() {
    checkState();
    recordEngineTables();
    currentState = mainState;
}

void LuaManager::registerLuaClass() {
    lua_State* L = getInstance()->getMainState();
    LuaClassRegistrar registrar(L, luaTypeName<LuaManager>(), "LuaManager");
    registrar.method<&luaPushGlobalsFunction>("push_globals")
        .method<&luaPopGlobalsFunction>("pop_globals")
        .method<&luaGlobalsFunction>("globals")
        .method<&luaCloneFunction>("clone");
    registrar.publish();
}

}  // namespace qv::core
