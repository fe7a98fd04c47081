#include "Quivrance/Core/StartupHooks.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qv::core {

namespace {

struct HookEntry {
    int order;
    StartupFunction function;
};

// Function-local so that hooks added from static initialisers of other
// libraries find the table constructed.
std::array<std::vector<HookEntry>, static_cast<size_t>(StartupHook::HookCount)>& hookTable() {
    static std::array<std::vector<HookEntry>, static_cast<size_t>(StartupHook::HookCount)> table;
    return table;
}

std::vector<HookEntry>& entriesOf(StartupHook hook) { return hookTable()[static_cast<size_t>(hook)]; }

}  // namespace

void addStartupHook(StartupHook hook, StartupFunction function, int order) {
    if (!function || hook >= StartupHook::HookCount) return;
    auto& entries = entriesOf(hook);
    for (const HookEntry& entry : entries) {
        if (entry.function == function) return;
    }
    // Stable insertion keeps equal orders in the order they were added.
    auto position = std::upper_bound(entries.begin(), entries.end(), order,
                                      [](int value, const HookEntry& entry) { return value < entry.order; });
    entries.insert(position, HookEntry{order, function});
}

int runStartupHooks(StartupHook hook) {
    if (hook >= StartupHook::HookCount) return 0;
    // Copy: a hook may add further hooks.
    const std::vector<HookEntry> entries = entriesOf(hook);
    for (const HookEntry& entry : entries) entry.function();
    return static_cast<int>(entries.size());
}

bool hasStartupHooks(StartupHook hook) { return hook < StartupHook::HookCount && !entriesOf(hook).empty(); }

void clearStartupHooks(StartupHook hook) {
    if (hook < StartupHook::HookCount) entriesOf(hook).clear();
}

}  // namespace qv::core
