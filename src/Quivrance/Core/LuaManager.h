#pragma once
#include <cfloat>
#include <cstddef>
#include <map>
#include <string>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"

namespace qv::core {

// Hosts the process's one Lua state: unprotected errors become
// std::runtime_error, the main thread's globals are a chain of layers (each
// engine module pushes one, so a reset can drop the scripts' globals while
// the engine's classes and `config` stay), engine-held coroutines are kept
// in __threadsTable__, and `config` is read through typed readers.
//
// The engine's tables (__threadsTable__, __objectsTable__,
// __objectsWhereTable__, __threadsWhereTable__) are globals the scripts can
// see, in the base globals and, after resetTables, in the layer it ran in;
// the engine holds its own reference to each in the Lua registry and reads
// them there, raw. A script that removes or replaces one of those names, or
// gives its globals a metatable that fails on every name, changes only what
// it sees: the threads the engine holds stay held, and nothing runs a
// script's metamethod while the engine counts them. A thread's table is the
// one its name would find from the thread's globals had no script touched
// them: that of the nearest layer below with tables of its own, else the
// base globals'.
class LuaManager : public Manager<LuaManager> {
public:
    LuaManager();
    ~LuaManager() override;

    // Memory -> "Lua": bytes in use by the state.
    void notify(Statistics& statistics) override;
    // Closes the state (nothing in a running game calls it). Never throws:
    // the keys it reads are read by their description and a value they
    // refuse is not said again at shut-down.
    bool release() override;

    lua_State* getMainState() const { return mainState; }
    // The thread in which engine code is running script code: the main thread,
    // or the coroutine being resumed (set around lua_resume by its resumer).
    lua_State* getCurrentState() const { return currentState; }
    void setCurrentState(lua_State* state) { currentState = state; }

    // ---- config readers (main state; the stack is left as it was) ----
    // Every value they refuse throws std::runtime_error in one form, naming
    // the key, what it holds and what it must hold: "config.window_width is
    // a string (\"800px\"): it must be a whole number from 1 to 16384".
    // Pushes config[key] (metamethods apply), or nil when `config` is not a table.
    void pushConfigValue(const std::string& key);
    // Default when nil, the value when a boolean; any other value is refused
    // (Lua's truth would read "no" as true).
    bool getConfigBool(const std::string& key, bool defaultValue);
    // Default when nil, else a number (or a string Lua reads as one),
    // truncated towards zero and held to int's range (NaN reads as 0);
    // another value is refused.
    int getConfigInt(const std::string& key, int defaultValue);
    // As getConfigInt for a count or a size: a number that is not whole or
    // lies outside [low, high] is refused.
    int getConfigIntInRange(const std::string& key, int defaultValue, int low, int high);
    // As getConfigDouble for a size or a distance: NaN or a number outside
    // [low, high] is refused.
    double getConfigDoubleInRange(const std::string& key, double defaultValue, double low, double high);
    float getConfigFloat(const std::string& key, float defaultValue);
    // As getConfigFloat in double precision (Lua-side values stay double).
    double getConfigDouble(const std::string& key, double defaultValue);
    // Default when nil, else luaToString (numbers as text); any other value
    // reads as "", and that is said once on the error stream.
    std::string getConfigString(const std::string& key, const std::string& defaultValue);
    // When config[key] is a table: elements 1..3 (0 for a missing one); a
    // value that is not a table, or an element that is not a number, is NaN
    // or lies outside [low, high] (by default, finite in single precision)
    // is refused, naming the key and element.
    void getConfigVector(float& x, float& y, float& z, const std::string& key, double low = -FLT_MAX,
                         double high = FLT_MAX);
    // The index of config[key] (defaultOption when nil) among options (a
    // null-terminated list); a value that is none of them is refused.
    int getConfigOption(const std::string& key, const char* defaultOption, const char* const options[]);

    // ---- layers of globals ----
    // A layer leads to the one below through its metatable's __index. Each
    // push is also recorded, so that a layer whose __index a script's
    // "strict globals" helper replaced by a function still pops to the layer
    // below and counts in the depth.
    void pushGlobals();
    void popGlobals();
    // How many layers are pushed above the base globals (0 without a state).
    int globalsDepth() const;
    // Pops layers until depth are left (each pop collects garbage); a module
    // shut down takes its layer and whatever was pushed above it.
    void popGlobalsTo(int depth);

    // ---- engine-held threads ----
    void retainThread(lua_State* thread);
    // Drops one reference of a thread that is suspended or died in an
    // error; a thread of status 0 (returned, not started, or running) keeps
    // its entry.
    void releaseThread(lua_State* thread);
    // Drops one reference whatever the thread's status (a thread known to
    // have returned).
    void dropThreadReference(lua_State* thread);
    bool startThread(lua_State* thread);
    void resetTables();

    // Descriptions of globals (nothing stores one; kept for `globals`).
    const std::map<std::string, std::string>& globalDescriptions() const { return descriptions; }

    // The class table `LuaManager`: push_globals, pop_globals, globals, clone.
    static void registerLuaClass();

    // The panic text: "Unprotected error in call to Lua API: <message>".
    static std::string panicMessage(lua_State* L);

    // The scripts' memory is bounded: past this many bytes a growth fails
    // and the script that asked gets Lua's "not enough memory" error, rather
    // than the process taking the machine's memory until it is killed. The
    // limit applies to states made after it is set.
    static constexpr std::size_t kDefaultHeapLimit = std::size_t(1) << 30;
    static void setHeapLimit(std::size_t bytes);
    // Lifts the bound from the main state, for the way out: no script runs
    // then, and Lua's own bookkeeping while the modules free what they hold
    // (a registry slot given back, a layer of globals cleared) may need a
    // few bytes that a game holding all its memory has not left. Failing
    // there, outside any protected call, would be Lua's panic.
    void liftHeapLimit() { heap.limit = static_cast<std::size_t>(-1); }
    // Bytes the main state holds, as its allocator counts them.
    std::size_t heapBytes() const { return heap.used; }

    // What the allocator of a state counts, given to it as its user data.
    struct Heap {
        std::size_t used = 0;
        std::size_t limit = kDefaultHeapLimit;
    };

private:
    void checkState() const;
    // New engine tables for the main thread's current layer of globals:
    // stored under their names there and recorded in the registry.
    void recordEngineTables();

    Heap heap;
    lua_State* mainState = nullptr;
    lua_State* currentState = nullptr;
    std::map<std::string, std::string> descriptions;
};

// A configuration value as its messages show it: "nil", or its type with
// the value itself for a string, a number or a boolean ("a string (\"no\")",
// "a number (5)", "a table").
std::string shownConfigValue(lua_State* L, int index);
// A number as the configuration's messages write it: as Lua writes it
// ("%.14g"), NaN always as "nan".
std::string shownConfigNumber(double number);

// Lua's allocation function for the engine's state; userData is the
// state's LuaManager::Heap, or null for no accounting.
void* luaAllocate(void* userData, void* block, size_t oldSize, size_t newSize);
// The panic handler: throws std::runtime_error with panicMessage.
int luaPanic(lua_State* L);

}  // namespace qv::core

QV_LUA_TYPENAME(qv::core::LuaManager, "class qv::core::LuaManager")
