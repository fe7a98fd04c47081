#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// Bounds the Lua code run on a state while it lives: instructions counted by
// a count hook, bytes allocated (every growth counts, frees give nothing
// back, so copying work is bounded too) and wall-clock time checked by the
// same hook. Exceeding a budget raises a Lua error (a memory error for
// allocations); exhausted() then names the budget. Time is the calling
// thread's processor time, not the wall clock: the backstop bounds the work a
// text makes, so a busy machine does not fail a save that a quiet one loads. The state's hook and
// allocator are put back when it ends; while it lives the debugger's hook on
// that thread is suspended.
class LuaRunBudget {
public:
    LuaRunBudget(lua_State* L, std::size_t instructions, std::size_t allocatedBytes,
                 std::chrono::milliseconds time);
    ~LuaRunBudget();
    LuaRunBudget(const LuaRunBudget&) = delete;
    LuaRunBudget& operator=(const LuaRunBudget&) = delete;

    // Which budget ran out ("" when none), in words fit for an error message.
    const std::string& exhausted() const { return m_exhausted; }

private:
    static void countHook(lua_State* L, lua_Debug* debug);
    static void* allocate(void* budget, void* block, std::size_t oldSize, std::size_t newSize);

    lua_State* m_state;
    lua_Hook m_previousHook;
    int m_previousMask;
    int m_previousCount;
    lua_Alloc m_previousAllocator;
    void* m_previousAllocatorData;
    LuaRunBudget* m_outer; // a budget already running on another thread of the state

    std::size_t m_instructionsLeft;
    std::size_t m_bytesLeft;
    std::chrono::nanoseconds m_deadline; // on the thread's processor-time clock
    std::string m_exhausted;
};

} // namespace entity
} // namespace qv
