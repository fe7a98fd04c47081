// What the script hooks cost a call-heavy script: the same Lua loop run bare,
// under the profiler and under a debugger that is running (no breakpoint
// hit, a host that never has a command).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Quivrance/Core/DebuggerEntryPoints.h"

namespace {

const char* const script =
    "local function leaf(x) return x + 1 end\n"
    "function mid(x) return leaf(x) * 2 end\n"
    "local total = 0\n"
    "for i = 1, 1000 do total = total + mid(i) end\n"
    "return total\n";

class SilentHost : public ldb::UserCommunicationInterface_impl {
    void beginLocals() override {}
    void endLocals() override {}
    void showCallStack(const ldb::CallStack*) override {}
    void showBreakPosition(const char*, int32_t) override {}
    void showMemory(double) override {}
    void showMessage(const std::string*) override {}
    void showVariable(const std::string*) override {}
    std::string readCommand() override { return "continue"; }
    bool hasCommand() override { return false; }
};

enum class Hooks { None, Profiler, Debugger };

void runScript(benchmark::State& state, Hooks hooks) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadbuffer(L, script, std::strlen(script), "@bench.lua") != 0) {
        state.SkipWithError("script does not load");
        return;
    }
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    if (hooks == Hooks::Profiler) ldb::startProfiling(L);
    if (hooks == Hooks::Debugger) ldb::startDebugging(L, new SilentHost);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    std::string graph;
    ldb::stopProfiling(L, &graph);
    ldb::stopDebugging(L);
    lua_close(L);
}

void BM_ScriptBare(benchmark::State& state) { runScript(state, Hooks::None); }
void BM_ScriptProfiled(benchmark::State& state) { runScript(state, Hooks::Profiler); }
void BM_ScriptDebugged(benchmark::State& state) { runScript(state, Hooks::Debugger); }

BENCHMARK(BM_ScriptBare);
BENCHMARK(BM_ScriptProfiled);
BENCHMARK(BM_ScriptDebugged);

}  // namespace

BENCHMARK_MAIN();
