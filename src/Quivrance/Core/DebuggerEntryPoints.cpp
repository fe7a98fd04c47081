#include "Quivrance/Core/DebuggerEntryPoints.h"

#include <exception>
#include <iostream>
#include <memory>

#include "Quivrance/Core/Debugger.h"
#include "Quivrance/Core/DebuggerState.h"
#include "Quivrance/Core/Profiler.h"

namespace ldb {

CallFrame callStackEndFrame() { return {" -- call stack end -- ", " ", -1}; }

namespace {

// The transport of the active debugger; created on first use, never freed.
struct TransportHolder {
    UserCommunicationInterface_impl* transport = nullptr;
};

TransportHolder& transportHolder() {
    static TransportHolder* holder = new TransportHolder;
    return *holder;
}

Debugger* activeDebugger = nullptr;
Profiler* activeProfiler = nullptr;
TimerPauseFunction timerPauseFunction = nullptr;

// A host may end debugging from inside a transport call, while the debugger
// is still on the stack in its hook: the debugger and the transport are then
// deleted once the outermost hook call has returned.
int debuggerHookDepth = 0;
std::unique_ptr<Debugger> retiredDebugger;
std::unique_ptr<UserCommunicationInterface_impl> retiredTransport;

// The hook the state had before debugging or profiling took it (the
// engine's loop guard), put back when they stop.
struct SavedHook {
    lua_Hook hook = nullptr;
    int mask = 0;
    int count = 0;
};
SavedHook savedHook;
// The hook last given back. Coroutines made while the debugger or profiler
// held the hook inherited theirs; the first time it runs for them after the
// stop it hands them this one, so the loop guard holds in them again.
SavedHook givenBackHook;

void takeHook(lua_State* L, lua_Hook hook, int mask) {
    savedHook = {lua_gethook(L), lua_gethookmask(L), lua_gethookcount(L)};
    lua_sethook(L, hook, mask, 0);
}

void giveHookBack(lua_State* L) {
    lua_sethook(L, savedHook.hook, savedHook.mask, savedHook.count);
    givenBackHook = savedHook;
    savedHook = {};
}

void handBackStaleHook(lua_State* L) {
    lua_sethook(L, givenBackHook.hook, givenBackHook.mask, givenBackHook.count);
}

void debuggerHook(lua_State* L, lua_Debug* ar) {
    if (!activeDebugger) {
        handBackStaleHook(L);
        return;
    }
    ++debuggerHookDepth;
    try {
        activeDebugger->onHook(L, ar);
    } catch (const std::exception& e) {
        // A failing transport must not take the script down with it.
        std::cerr << "[DEBUGGER] " << e.what() << std::endl;
    }
    if (--debuggerHookDepth == 0) {
        retiredDebugger.reset();
        retiredTransport.reset();
    }
}

void profilerHook(lua_State* L, lua_Debug* ar) {
    if (activeProfiler)
        activeProfiler->onHook(L, ar);
    else
        handBackStaleHook(L);
}

}  // namespace

UserCommunicationInterface_impl* heldTransport() { return transportHolder().transport; }

void pauseGameTimer(bool paused) {
    if (timerPauseFunction) timerPauseFunction(paused);
}

void setTimerPauseFunction(TimerPauseFunction function) { timerPauseFunction = function; }

void startDebugging(lua_State* L, UserCommunicationInterface_impl* transport) {
    if (activeDebugger || activeProfiler) return;
    TransportHolder& holder = transportHolder();
    if (holder.transport != transport) delete holder.transport;
    holder.transport = transport;
    activeDebugger = new Debugger;
    takeHook(L, &debuggerHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE);
}

void stopDebugging(lua_State* L) {
    if (!activeDebugger) return;
    giveHookBack(L);
    std::unique_ptr<Debugger> debugger(activeDebugger);
    std::unique_ptr<UserCommunicationInterface_impl> transport(transportHolder().transport);
    activeDebugger = nullptr;
    transportHolder().transport = nullptr;
    if (debuggerHookDepth > 0) {
        retiredDebugger = std::move(debugger);
        retiredTransport = std::move(transport);
    }
}

void startProfiling(lua_State* L) {
    if (activeDebugger || activeProfiler) return;
    activeProfiler = new Profiler;
    takeHook(L, &profilerHook, LUA_MASKCALL | LUA_MASKRET);
}

void stopProfiling(lua_State* L, std::string* graph) {
    if (!activeProfiler) return;
    giveHookBack(L);
    std::unique_ptr<Profiler> profiler(activeProfiler);
    activeProfiler = nullptr;
    if (graph) *graph = profiler->graphText();
}

bool isDebugging(lua_State*) { return activeDebugger != nullptr; }

bool isProfiling(lua_State*) { return activeProfiler != nullptr; }

}  // namespace ldb
