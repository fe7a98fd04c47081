/*
 * Keeps three parallel stacks for each Lua thread: the measured activations' names, start counts
 * and call-record slots. onHook reads the clock and routes call events to onCall, which pushes an
 * activation, and return events to onReturn. Both hand over to endActivations, which pops each
 * activation at or below a slot, adds its elapsed seconds to totals and counts one call from the
 * new top. graphText turns the totals and call counts into a dot graph.
 */
#include "Quivrance/Core/Profiler.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

namespace ldb {

namespace {

bool isMeasured(const char* name) { return name && std::strcmp(name, "wait") != 0; }

// A name as a dot identifier between double quotes.
std::string quoted(const std::string& name) {
    std::string text = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

// A default-formatted stream (6 significant digits).
template <typename T>
std::string formatted(T value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

}  // namespace

double Profiler::steadyCounter() {
    return static_cast<double>(std::chrono::steady_clock::now().time_since_epoch().count());
}

double Profiler::steadyFrequency() {
    using Period = std::chrono::steady_clock::period;
    // Ticks per second of the steady clock: for a period of 1/1000000000 second this is 1e9.
    return static_cast<double>(Period::den) / static_cast<double>(Period::num);
}

Profiler::Profiler() : Profiler(&steadyCounter, steadyFrequency()) {}

Profiler::Profiler(Counter counter, double frequency) : counter(counter), frequency(frequency) {}

std::vector<std::string>& Profiler::nameStackOf(lua_State* L) {
    auto found = nameStacks.find(L);
    if (found != nameStacks.end()) return found->second;
    std::vector<std::string>& stack = nameStacks[L];
    // All three stacks of a thread are created together, so later lookups of startStacks and
    // slotStacks find them.
    stack.reserve(128);
    startStacks[L].reserve(128);
    slotStacks[L].reserve(128);
    return stack;
}

void Profiler::onHook(lua_State* L, lua_Debug* ar) {
    if (ar->event != LUA_HOOKCALL && ar->event != LUA_HOOKRET) return;
    if (ar->event == LUA_HOOKRET) {
        // The clock is read before the name lookup so that the lookup is left out.
        onReturn(L, ar->i_ci, counter());
        return;
    }
    // Only calls are looked up, for the name they are made under.
    lua_getinfo(L, "lnuS", ar);
    onCall(L, ar->name, ar->i_ci);
}

void Profiler::onCall(lua_State* L, const char* name, int slot) {
    // An unmeasured call pushes nothing, yet its return still ends any activation at its slot or
    // deeper.
    if (!isMeasured(name)) return;
    double now = counter();
    // A call at a slot still held means that activation ended by an error.
    endActivations(L, slot, now);
    nameStackOf(L).push_back(name);
    startStacks[L].push_back(now);
    slotStacks[L].push_back(slot);
}

void Profiler::onReturn(lua_State* L, int slot, double now) { endActivations(L, slot, now); }

void Profiler::endActivations(lua_State* L, int slot, double now) {
    std::vector<std::string>& names = nameStackOf(L);
    std::vector<double>& starts = startStacks[L];
    std::vector<int>& slots = slotStacks[L];
    // With slots 1, 3 and 5 on the stack, a return at slot 3 ends 5 and then 3, counting 3 as the
    // caller of 5 and 1 as the caller of 3.
    while (!names.empty() && slots.back() >= slot) {
        // Copied, since the stack entry is popped before the call is counted.
        std::string callee = names.back();
        totals[callee] += (now - starts.back()) / frequency;
        names.pop_back();
        starts.pop_back();
        slots.pop_back();
        if (!names.empty()) ++calls[names.back()][callee];
    }
}

std::string Profiler::graphText() const {
    std::string text = "digraph G {\n";
    double largest = 0;
    for (const auto& [name, total] : totals) largest = std::max(largest, total);
    // With every total zero, the saturations divide by 1 instead of 0.
    if (largest == 0) largest = 1;
    for (const auto& [name, total] : totals) {
        std::string label = quoted(name);
        // The label is the escaped name without its outer quotes.
        label = label.substr(1, label.size() - 2);
        text += "   " + quoted(name) + " [label = \"" + label + "\\n" +
                formatted(total * 1000) + " ms\"";
        // Saturation grows with the share of the largest total (hue, saturation, value).
        text += ", shape=box, style=filled, color=\"" + formatted(1) + " " + formatted(total / largest) + " " +
                formatted(0.8) + "\"]\n";
    }
    for (const auto& [caller, callees] : calls) {
        for (const auto& [callee, count] : callees) {
            text += "   " + quoted(caller) + "->" + quoted(callee) + " [label = \"" + std::to_string(count) + "\"]\n";
        }
    }
    return text + "}\n";
}

}  // namespace ldb
