// The budget a save text runs under: each budget ends the run with its name,
// and the time backstop counts the thread's work, not the machine's load.
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "LuaTestState.h"
#include "Quivrance/Entity/LuaRunBudget.h"

using qv::entity::LuaRunBudget;
using namespace std::chrono_literals;

namespace {

int sleepTenthOfASecond(lua_State*)
{
    std::this_thread::sleep_for(100ms);
    return 0;
}

struct BudgetCase {
    const char* code;
    const char* exhausted;
};

} // namespace

TEST(LuaRunBudget, EachBudgetEndsTheRunWithItsName)
{
    const BudgetCase cases[] = {
        {"local n = 0 for i = 1, 1e9 do n = n + i end", "more instructions than allowed"},
        {"local s = string.rep('x', 64e6)", "more memory than allowed"},
        // One instruction compares two long texts: only the time budget sees it.
        {"local a, b = string.rep('x', 4e6), string.rep('x', 4e6) .. 'y' local n = 0"
         " for i = 1, 3000 do if a < b then n = n + 1 end end", "more time than allowed"},
        {"local n = 0 for i = 1, 100 do n = n + i end", ""},
    };
    for (const BudgetCase& c : cases) {
        LuaTestState lua;
        std::string thrown;
        {
            LuaRunBudget budget(lua.L, 200000, 32u << 20, 50ms);
            try {
                lua.run(c.code);
            } catch (const std::runtime_error& error) {
                thrown = error.what();
            }
            EXPECT_EQ(budget.exhausted(), c.exhausted) << c.code << ": " << thrown;
        }
        if (*c.exhausted == 0) {
            EXPECT_EQ(thrown, "") << c.code;
        }
    }
}

TEST(LuaRunBudget, TimeSpentWaitingIsNotCountedAgainstTheText)
{
    // A busy machine holds a thread back without it doing any work: the
    // backstop must not fail a text for that (it did with the wall clock).
    LuaTestState lua;
    lua_register(lua.L, "waitATenth", &sleepTenthOfASecond);
    LuaRunBudget budget(lua.L, 1000000, 8u << 20, 50ms);
    EXPECT_NO_THROW(lua.run("for i = 1, 3 do waitATenth() end local n = 0 for i = 1, 1000 do n = n + i end"));
    EXPECT_EQ(budget.exhausted(), "");
}
