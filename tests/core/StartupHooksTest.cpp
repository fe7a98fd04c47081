/*
 * Tests the per-kind registry of startup hooks, which runs its functions in an order given by a
 * number, ties in the order they were added, and keeps only the first entry for a function. A run
 * returns how many hooks it called, and a hook added during a run waits for the next run.
 */
#include <gtest/gtest.h>

#include <string>

#include "Quivrance/Core/StartupHooks.h"

using namespace qv::core;

namespace {

// Each hook appends its own mark, so the string shows which hooks ran and in what order.
std::string calls;
void first() { calls += "1"; }
void second() { calls += "2"; }
void third() { calls += "3"; }
// On the second run this add finds third already present and is ignored.
void addsAnother() {
    calls += "a";
    addStartupHook(StartupHook::GameRun, &third, 5);
}

TEST(StartupHooksTest, RunInOrderThenInAdditionOrderAndOncePerFunction) {
    // Hooks persist across tests, so each test clears GameRun before and after.
    clearStartupHooks(StartupHook::GameRun);
    calls.clear();
    EXPECT_FALSE(hasStartupHooks(StartupHook::GameRun));
    EXPECT_EQ(runStartupHooks(StartupHook::GameRun), 0);

    addStartupHook(StartupHook::GameRun, &second, 1000);
    addStartupHook(StartupHook::GameRun, &first);
    addStartupHook(StartupHook::GameRun, &third);
    addStartupHook(StartupHook::GameRun, &first, 2000);  // already there: ignored
    // "132" puts the two default-numbered hooks, in the order added, ahead of second's 1000.
    EXPECT_EQ(runStartupHooks(StartupHook::GameRun), 3);
    EXPECT_EQ(calls, "132");
    EXPECT_FALSE(hasStartupHooks(StartupHook::EditorLink));
    clearStartupHooks(StartupHook::GameRun);
}

TEST(StartupHooksTest, AHookAddedWhileRunningRunsNextTime) {
    clearStartupHooks(StartupHook::GameRun);
    calls.clear();
    addStartupHook(StartupHook::GameRun, &addsAnother);
    // Only addsAnother runs; the third it adds counts only from the next run, giving "aa3" over
    // both.
    EXPECT_EQ(runStartupHooks(StartupHook::GameRun), 1);
    EXPECT_EQ(runStartupHooks(StartupHook::GameRun), 2);
    EXPECT_EQ(calls, "aa3");
    clearStartupHooks(StartupHook::GameRun);
}

}  // namespace
