#include "Quivrance/Entity/LuaRunBudget.h"

#include <ctime>

namespace qv {
namespace entity {

namespace {

// Instructions between two looks at the budgets: small enough that the
// time check stays close, large enough to cost nothing.
constexpr int kHookPeriod = 100;

// Hooks carry no user data in Lua 5.1; budgets nest like the calls that
// make them, so the innermost one is the one running.
LuaRunBudget* activeBudget = nullptr;

std::chrono::nanoseconds threadProcessorTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

LuaRunBudget::LuaRunBudget(lua_State* L, std::size_t instructions, std::size_t allocatedBytes,
                           std::chrono::milliseconds time)
    : m_state(L), m_previousHook(lua_gethook(L)), m_previousMask(lua_gethookmask(L)),
      m_previousCount(lua_gethookcount(L)), m_outer(activeBudget), m_instructionsLeft(instructions),
      m_bytesLeft(allocatedBytes), m_deadline(threadProcessorTime() + time)
{
    m_previousAllocator = lua_getallocf(L, &m_previousAllocatorData);
    lua_setallocf(L, &LuaRunBudget::allocate, this);
    lua_sethook(L, &LuaRunBudget::countHook, LUA_MASKCOUNT, kHookPeriod);
    activeBudget = this;
}

LuaRunBudget::~LuaRunBudget()
{
    activeBudget = m_outer;
    lua_sethook(m_state, m_previousHook, m_previousMask, m_previousCount);
    lua_setallocf(m_state, m_previousAllocator, m_previousAllocatorData);
}

void LuaRunBudget::countHook(lua_State* L, lua_Debug*)
{
    LuaRunBudget* budget = activeBudget;
    if (!budget || !budget->m_exhausted.empty())
        return;
    if (budget->m_instructionsLeft < static_cast<std::size_t>(kHookPeriod))
        budget->m_exhausted = "more instructions than allowed";
    else if (threadProcessorTime() > budget->m_deadline)
        budget->m_exhausted = "more time than allowed";
    else {
        budget->m_instructionsLeft -= kHookPeriod;
        return;
    }
    luaL_error(L, "%s", budget->m_exhausted.c_str());
}

void* LuaRunBudget::allocate(void* data, void* block, std::size_t oldSize, std::size_t newSize)
{
    LuaRunBudget* budget = static_cast<LuaRunBudget*>(data);
    // Lua never expects a shrink or a free to fail; only growth is counted.
    std::size_t growth = newSize > oldSize ? newSize - oldSize : 0;
    if (growth > 0) {
        if (growth > budget->m_bytesLeft) {
            if (budget->m_exhausted.empty())
                budget->m_exhausted = "more memory than allowed";
            return nullptr;
        }
        budget->m_bytesLeft -= growth;
    }
    return budget->m_previousAllocator(budget->m_previousAllocatorData, block, oldSize, newSize);
}

} // namespace entity
} // namespace qv
