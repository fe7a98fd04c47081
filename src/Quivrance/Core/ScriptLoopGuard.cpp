#include "Quivrance/Core/ScriptLoopGuard.h"

namespace qv::core {

namespace {

// Instructions between two calls of the hook: rare enough to cost nothing,
// often enough that a loop is caught close to the limit.
constexpr int kHookPeriod = 10000;

std::uint64_t limit = ScriptLoopGuard::kDefaultInstructionLimit;
std::uint64_t runSinceFrame = 0;
// The coroutine (or main state) that went over the limit this frame.
lua_State* overrun = nullptr;

}  // namespace

void ScriptLoopGuard::install(lua_State* L) { lua_sethook(L, &ScriptLoopGuard::countHook, LUA_MASKCOUNT, kHookPeriod); }

void ScriptLoopGuard::newFrame() {
    runSinceFrame = 0;
    overrun = nullptr;
}

void ScriptLoopGuard::setInstructionLimit(std::uint64_t instructions) { limit = instructions; }

std::uint64_t ScriptLoopGuard::instructionLimit() { return limit; }

void ScriptLoopGuard::countHook(lua_State* L, lua_Debug*) {
    if (limit == 0) return;
    if (L != overrun) {
        if (lua_gethookcount(L) != kHookPeriod) {
            // It overran an earlier frame (or was made by one that did).
            install(L);
            return;
        }
        runSinceFrame += kHookPeriod;
        if (runSinceFrame < limit) return;
        // The other scripts of this frame get a fresh count: only this one
        // is at fault. It is failed at every instruction from now on, so
        // that a loop which catches the error cannot go on.
        runSinceFrame = 0;
        overrun = L;
        lua_sethook(L, &ScriptLoopGuard::countHook, LUA_MASKCOUNT, 1);
    }
    // Level 0 is the function the hook interrupted: the loop itself.
    luaL_where(L, 0);
    lua_pushfstring(L, "the script ran %f Lua instructions without giving control back to the game (an endless loop?)",
                    static_cast<double>(limit));
    lua_concat(L, 2);
    lua_error(L);
}

}  // namespace qv::core
