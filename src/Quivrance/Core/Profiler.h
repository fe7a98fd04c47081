#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"

namespace ldb {

// Times the game's Lua functions from the call and return hooks and counts
// who calls whom; the result is a Graphviz dot graph. Functions are known by
// the name the call is made under; "wait" (the scripts' yield) is never
// timed. Times are inclusive and kept per Lua thread, so coroutines that
// switch in and out do not mix their timings.
class Profiler {
public:
    // A monotonic counter and its ticks per second.
    using Counter = double (*)();

    Profiler();
    Profiler(Counter counter, double frequency);

    // Call and return events; others are ignored.
    void onHook(lua_State* L, lua_Debug* ar);
    // slot: Lua's index of the function's call record (lua_Debug::i_ci).
    void onCall(lua_State* L, const char* name, int slot);
    // Ends the measured activations at slot and deeper: the returning
    // function's, and those that a tail call or an error ended without a
    // return event of their own.
    void onReturn(lua_State* L, int slot, double now);

    std::string graphText() const;

    const std::map<std::string, double>& getTotals() const { return totals; }

    static double steadyCounter();
    static double steadyFrequency();

private:
    std::vector<std::string>& nameStackOf(lua_State* L);
    void endActivations(lua_State* L, int slot, double now);

    Counter counter;
    double frequency;
    std::map<std::string, double> totals;
    std::map<lua_State*, std::vector<std::string>> nameStacks;
    std::map<lua_State*, std::vector<double>> startStacks;
    std::map<lua_State*, std::vector<int>> slotStacks;
    std::map<std::string, std::map<std::string, uint32_t>> calls;
};

}  // namespace ldb
