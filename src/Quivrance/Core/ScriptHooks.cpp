/*
 * Keeps, for each thread, the hook a script set with debug.sethook as an entry in a registry table
 * keyed by the thread. The replaced debug.sethook writes or clears that entry and re-installs the
 * loop guard, whose hook then carries the requested mask and the smaller of the requested count
 * and its own period. The guard's hook calls dispatch at its end, which filters events by the
 * stored mask, turns count events into the script's own count through a pending tally, and resumes
 * the script's function in a fresh coroutine. replaceDebugFunctions only patches a debug table
 * that already exists.
 */
#include "Quivrance/Core/ScriptHooks.h"

#include <algorithm>
#include <string>

#include "Quivrance/Core/LuaThreadArgument.h"
#include "Quivrance/Core/ScriptLoopGuard.h"

namespace qv::core::ScriptHooks {

namespace {

// Registry table, weak in its keys: thread -> {hook, mask, count, pending}.
const char* const kHooksKey = "qv.scriptHooks";
// Indexed by lua_Debug's event code, so the order must follow Lua's hook events: call, return,
// line, count, tail return.
const char* const kEventNames[] = {"call", "return", "line", "count", "tail return"};

void pushHooksTable(lua_State* L) { pushWeakKeyedRegistryTable(L, kHooksKey); }

// Pushes the entry of thread (or nil).
void pushEntry(lua_State* L, lua_State* thread) {
    pushHooksTable(L);
    // lua_pushthread only pushes a state onto its own stack, so the key is pushed there and moved
    // to L.
    lua_pushthread(thread);
    lua_xmove(thread, L, 1);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

int entryInteger(lua_State* L, int entry, const char* field) {
    lua_getfield(L, entry, field);
    const int value = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return value;
}

int maskOf(const char* text, int count) {
    int mask = 0;
    for (const char* c = text; *c; ++c) {
        if (*c == 'c') mask |= LUA_MASKCALL;
        if (*c == 'r') mask |= LUA_MASKRET;
        if (*c == 'l') mask |= LUA_MASKLINE;
    }
    // A positive count adds the count bit: "cl" with count 0 gives call|line, and with count 100
    // it also gives count.
    return count > 0 ? mask | LUA_MASKCOUNT : mask;
}

std::string maskText(int mask) {
    std::string text;
    if (mask & LUA_MASKCALL) text += 'c';
    if (mask & LUA_MASKRET) text += 'r';
    if (mask & LUA_MASKLINE) text += 'l';
    return text;
}

// debug.sethook([thread,] hook, mask [, count]); no hook clears it.
int setHook(lua_State* L) {
    const auto [thread, arg] = readThreadArgument(L);
    const bool clear = lua_isnoneornil(L, arg + 1);
    int mask = 0;
    int count = 0;
    if (!clear) {
        const char* maskText = luaL_checkstring(L, arg + 2);
        luaL_checktype(L, arg + 1, LUA_TFUNCTION);
        count = std::max(luaL_optint(L, arg + 3, 0), 0);
        mask = maskOf(maskText, count);
    }
    // Extra arguments are dropped so that the table, key and value sit at fixed slots above the
    // hook, and rawset at -3 finds the table.
    lua_settop(L, arg + 1);
    pushHooksTable(L);
    lua_pushthread(thread);
    lua_xmove(thread, L, 1);
    if (clear) {
        lua_pushnil(L);
    } else {
        lua_createtable(L, 0, 4);
        lua_pushvalue(L, arg + 1);
        lua_setfield(L, -2, "hook");
        lua_pushinteger(L, mask);
        lua_setfield(L, -2, "mask");
        lua_pushinteger(L, count);
        lua_setfield(L, -2, "count");
    }
    lua_rawset(L, -3);
    // Re-installing makes Lua's hook on that thread follow the new mask and count; a cleared entry
    // leaves only the guard's count.
    ScriptLoopGuard::install(thread);
    return 0;
}

// debug.gethook([thread]): the script's hook, mask and count, as Lua gives them.
int getHook(lua_State* L) {
    lua_State* thread = readThreadArgument(L).thread;
    pushEntry(L, thread);
    if (lua_isnil(L, -1)) return 1;
    const int entry = lua_gettop(L);
    lua_getfield(L, entry, "hook");
    const std::string mask = maskText(entryInteger(L, entry, "mask"));
    lua_pushstring(L, mask.c_str());
    lua_pushinteger(L, entryInteger(L, entry, "count"));
    return 3;
}

void replace(lua_State* L, const char* name, lua_CFunction function) {
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, name);
}

// Whether a count event is due: the entry's count of instructions has run.
bool countDue(lua_State* L, int entry, int count, int instructionsRun) {
    // Example: a requested count of 25000 under the guard's 10000 period arrives with 10000 each
    // time; pending reaches 20000, then 30000 is due and resets to 0, and the extra 5000 is
    // dropped.
    int pending = entryInteger(L, entry, "pending") + instructionsRun;
    const bool due = pending >= count;
    if (due) pending = 0;
    lua_pushinteger(L, pending);
    lua_setfield(L, entry, "pending");
    return due;
}

}  // namespace

void replaceDebugFunctions(lua_State* L) {
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        replace(L, "sethook", &setHook);
        replace(L, "gethook", &getHook);
    }
    lua_pop(L, 1);
}

Request requested(lua_State* L) {
    Request request;
    // Reads without creating the table, so a thread with no sethook yet gets the zero request.
    lua_getfield(L, LUA_REGISTRYINDEX, kHooksKey);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return request;
    }
    lua_pushthread(L);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
        request.mask = entryInteger(L, -1, "mask");
        request.count = entryInteger(L, -1, "count");
    }
    lua_pop(L, 2);
    return request;
}

void dispatch(lua_State* L, lua_Debug* event, int instructionsRun) {
    const int top = lua_gettop(L);
    pushEntry(L, L);
    const int entry = lua_gettop(L);
    if (!lua_istable(L, entry)) {
        lua_settop(L, top);
        return;
    }
    const int mask = entryInteger(L, entry, "mask");
    const int eventBit = 1 << event->event;
    // A tail return has no mask bit of its own, so it is delivered when the script asked for
    // return events.
    const bool wanted = event->event == LUA_HOOKTAILRET ? (mask & LUA_MASKRET) != 0 : (mask & eventBit) != 0;
    if (!wanted || (event->event == LUA_HOOKCOUNT &&
                    !countDue(L, entry, entryInteger(L, entry, "count"), instructionsRun))) {
        lua_settop(L, top);
        return;
    }
    // A coroutine of its own starts with hooks on: the guard counts in it.
    lua_State* runner = lua_newthread(L);
    ScriptLoopGuard::install(runner);
    lua_getfield(L, entry, "hook");
    lua_pushstring(L, kEventNames[event->event]);
    if (event->currentline >= 0)
        lua_pushinteger(L, event->currentline);
    else
        lua_pushnil(L);
    lua_pushthread(L);
    // The runner stays on L's stack until settop(top), which keeps it alive during the resume; the
    // hook, event, line and hooked thread move to it, and the last three become the arguments.
    lua_xmove(L, runner, 4);
    const int status = lua_resume(runner, 3);
    // A hook that yields is left suspended and dropped with the runner; an error is moved to L and
    // raised there.
    if (status != 0 && status != LUA_YIELD) {
        lua_xmove(runner, L, 1);
        lua_error(L);
    }
    lua_settop(L, top);
}

}  // namespace qv::core::ScriptHooks
