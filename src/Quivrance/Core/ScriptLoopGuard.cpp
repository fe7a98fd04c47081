#include "Quivrance/Core/ScriptLoopGuard.h"

#include <algorithm>

#include "Quivrance/Core/ScriptHooks.h"

namespace qv::core {

namespace {

// Instructions between two calls of the hook: rare enough to cost nothing,
// often enough that a loop is caught close to the limit.
constexpr int kHookPeriod = 10000;

std::uint64_t limit = ScriptLoopGuard::kDefaultInstructionLimit;
std::uint64_t runSinceFrame = 0;
// The coroutine (or main state) that went over the limit this frame.
lua_State* overrun = nullptr;

// The hook mask and count a thread should have: the guard's count, with
// what the script's own hook asks for.
struct Installed {
    int mask;
    int count;
};
Installed wantedFor(lua_State* L) {
    if (L == overrun) return {LUA_MASKCOUNT, 1};
    const ScriptHooks::Request request = ScriptHooks::requested(L);
    const int count = request.count > 0 ? std::min(request.count, kHookPeriod) : kHookPeriod;
    return {request.mask | LUA_MASKCOUNT, count};
}

// The registry entry that holds the thread that overran: the guard knows it
// by its address, which a thread Lua made after collecting it could have.
// Held until another overruns, which costs one ended coroutine at most.
constexpr const char* kOverrunKey = "qv.ScriptLoopGuard.overrun";

void holdOverrun(lua_State* L) {
    lua_pushthread(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kOverrunKey);
}

void failOverrun(lua_State* L) {
    // Level 0 is the function the hook interrupted: the loop itself.
    luaL_where(L, 0);
    lua_pushfstring(L, "the script ran %f Lua instructions without giving control back to the game (an endless loop?)",
                    static_cast<double>(limit));
    lua_concat(L, 2);
    lua_error(L);
}

}  // namespace

void ScriptLoopGuard::install(lua_State* L) {
    const Installed wanted = wantedFor(L);
    lua_sethook(L, &ScriptLoopGuard::countHook, wanted.mask, wanted.count);
}

void ScriptLoopGuard::newFrame() {
    runSinceFrame = 0;
    overrun = nullptr;
}

void ScriptLoopGuard::setInstructionLimit(std::uint64_t instructions) { limit = instructions; }

std::uint64_t ScriptLoopGuard::instructionLimit() { return limit; }

void ScriptLoopGuard::countHook(lua_State* L, lua_Debug* debug) {
    const int run = lua_gethookcount(L);
    if (L != overrun) {
        const Installed wanted = wantedFor(L);
        if (lua_gethookmask(L) != wanted.mask || run != wanted.count) {
            // It overran an earlier frame, or inherited the hook of the
            // coroutine that made it.
            install(L);
            return;
        }
    }
    if (debug->event == LUA_HOOKCOUNT && limit != 0) {
        if (L == overrun) failOverrun(L);
        runSinceFrame += static_cast<std::uint64_t>(run);
        if (runSinceFrame >= limit) {
            // The other scripts of this frame get a fresh count: only this
            // one is at fault. It is failed at every instruction from now
            // on, so that a loop which catches the error cannot go on.
            runSinceFrame = 0;
            overrun = L;
            holdOverrun(L);
            install(L);
            failOverrun(L);
        }
    }
    ScriptHooks::dispatch(L, debug, run);
}

}  // namespace qv::core
