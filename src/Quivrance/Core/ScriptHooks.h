#pragma once
#include "Quivrance/Core/Lua.h"

namespace qv::core {

// The hooks scripts set with debug.sethook, kept beside the engine's loop
// guard instead of in its place: Lua gives a thread one hook, and a script
// that set or cleared its own would have switched the guard off. The
// guard's hook stays installed and calls the script's hook function for
// the events the script asked for; debug.gethook tells the script's own.
//
// The script's hook function runs as a coroutine of its own: Lua runs a
// hook with hooks switched off, so a hook that looped would be beyond the
// guard. Inside it, debug.getinfo and debug.traceback see the hook's own
// stack; the hooked coroutine is its third argument (after the event and
// the line), for debug.getinfo(thread, 0, ...).
namespace ScriptHooks {

// What a script asked for on a thread: Lua's hook mask and count (0 for
// none).
struct Request {
    int mask = 0;
    int count = 0;
};

// Replaces debug.sethook and debug.gethook (once the libraries are open).
void replaceDebugFunctions(lua_State* L);

Request requested(lua_State* L);

// Calls the script's hook of L for the event; count events reach it once
// its count of instructions has run (instructionsRun more since the last
// call). Its errors become errors of the hooked code, as in Lua.
void dispatch(lua_State* L, lua_Debug* event, int instructionsRun);

}  // namespace ScriptHooks

}  // namespace qv::core
