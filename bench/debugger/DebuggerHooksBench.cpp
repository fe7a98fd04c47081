// What the script hooks cost a call-heavy script: the same Lua loop run bare,
// under the profiler and under a debugger that is running (no breakpoint
// hit, a host that never has a command).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Quivrance/Core/DebuggerEntryPoints.h"
#include "bench/common/PairedRuns.h"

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

// A run that could not set up is skipped by the library, which still ends
// with exit code 0; the program's own exit code says it.
bool setupFailed = false;

void runScript(benchmark::State& state, Hooks hooks) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadbuffer(L, script, std::strlen(script), "@bench.lua") != 0) {
        const std::string message = std::string("script does not load: ") + lua_tostring(L, -1);
        lua_close(L);
        setupFailed = true;
        state.SkipWithError(message.c_str());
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

}  // namespace

// Google Benchmark's own options apply; with QV_BENCH_REPS set, each script
// runs that many times instead of for as long as the library chooses.
int main(int argc, char** argv) {
    const struct {
        const char* name;
        Hooks hooks;
    } scripts[] = {{"BM_ScriptBare", Hooks::None}, {"BM_ScriptProfiled", Hooks::Profiler},
                   {"BM_ScriptDebugged", Hooks::Debugger}};
    const bool counted = std::getenv("QV_BENCH_REPS") != nullptr;
    for (const auto& script : scripts) {
        const Hooks hooks = script.hooks;
        benchmark::internal::Benchmark* registered =
            benchmark::RegisterBenchmark(script.name, [hooks](benchmark::State& state) { runScript(state, hooks); });
        if (counted) registered->Iterations(qvbench::repsFromEnvironment(1));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return setupFailed ? 1 : 0;
}
