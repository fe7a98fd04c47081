#pragma once
#include <cstdint>

#include "Quivrance/Core/Lua.h"

namespace qv::core {

// Game scripts run on the main thread, between the engine's own work: a
// script that never gives control back (an endless loop) would freeze the
// game for good. The guard counts the Lua instructions run since the game
// loop last began a frame (or since start-up), through a count hook on the
// main state that every coroutine made from it inherits. Past the limit
// the running script fails with a Lua error that says so, and the engine
// reports it as any other script failure. Time spent inside engine calls
// does not count: a long level link is not an endless loop.
//
// A script that catches that error and loops on is failed again at each
// instruction it runs, until the next frame; the registry holds that
// coroutine meanwhile, so that Lua makes no other at its address. Lua runs the error handler of
// an xpcall without hooks when the error comes from a hook: a handler that
// loops without end is beyond the guard. A debugger or profiler
// replaces the hook while attached; a run budget (save texts) too, while
// it lives.
class ScriptLoopGuard {
public:
    // Installs the hook on L (the main state, before any script runs; a
    // thread whose script hook changed).
    static void install(lua_State* L);
    // The game loop begins a frame: every script starts afresh.
    static void newFrame();

    // Instructions allowed between two frames; 0 switches the guard off.
    static void setInstructionLimit(std::uint64_t limit);
    static std::uint64_t instructionLimit();
    static constexpr std::uint64_t kDefaultInstructionLimit = 1000000000;

private:
    static void countHook(lua_State* L, lua_Debug* debug);
};

}  // namespace qv::core
