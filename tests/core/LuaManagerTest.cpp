#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <stdexcept>
#include <functional>
#include <fstream>
#include <iostream>

#include "LuaTestSupport.h"
#include "tests/support/WithinMoreMemory.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/SmallBlockAllocator.h"
#include "Quivrance/Core/Statistics.h"

using qv::core::LuaManager;

namespace {

using LuaManagerTest = LuaManagerFixture;

TEST_F(LuaManagerTest, BaseGlobalsAndStandardLibraries) {
    EXPECT_EQ(eval("__PLATFORM"), "Win32");
    EXPECT_EQ(eval("__CONFIGURATION"), "Master");
    for (const char* name : {"__threadsTable__", "__objectsTable__", "__objectsWhereTable__", "__threadsWhereTable__"}) {
        EXPECT_EQ(eval(std::string("type(") + name + ")"), "table") << name;
    }
    EXPECT_EQ(eval("string.format('%d', 42)"), "42");
}

TEST_F(LuaManagerTest, ProcessFunctionsAreStubsThatWarnAndFail) {
    for (const char* call : {"os.execute('true')", "os.tmpname()", "io.tmpfile()", "io.popen('ls')"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(eval(std::string("select('#', ") + call + ") == 2 and (" + call + ") == nil"), "true") << call;
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_NE(warnings.find("disabled"), std::string::npos) << call;
    }
}

// Native modules would bring back the stubbed process functions, and the
// debug library could retype a userdata or a native function's state that
// native code reads unchecked (a file given a handle's metatable, a close
// function taken from a file's environment, an upvalue read as a thread).
TEST_F(LuaManagerTest, ScriptsCannotLoadNativeCodeOrRetypeWhatNativeCodeTrusts) {
    EXPECT_EQ(eval("package.loadlib"), "nil");
    EXPECT_EQ(eval("#package.loaders"), "2");
    const std::string missing = eval("select(2, pcall(require, 'no_such_module'))");
    EXPECT_NE(missing.find("no_such_module"), std::string::npos) << missing;
    EXPECT_EQ(missing.find(".so"), std::string::npos) << missing;
    struct Case {
        const char* code;
    } refused[] = {
        {"debug.setmetatable(io.stdout, getmetatable(io.stdout) and {})"},
        {"debug.setmetatable(newproxy(), {})"},
        {"debug.setfenv(io.stdout, {})"},
        {"debug.setfenv(io.write, {})"},
        {"debug.setupvalue(coroutine.wrap(function() end), 1, 5)"},
        {"debug.setupvalue(string.gmatch('a', 'a'), 1, {})"},
        {"table.sort({3, 1, 2}, function(a, b) debug.setlocal(2, 1, {}) return a < b end)"},
        {"local co = coroutine.create(function() coroutine.yield() end); coroutine.resume(co); "
         "debug.setlocal(co, 0, 1, {})"},
    };
    for (const Case& c : refused) {
        const std::string error = eval(std::string("select(2, pcall(function() ") + c.code + " end))");
        EXPECT_NE(error.find("cannot be changed"), std::string::npos) << c.code << ": " << error;
    }
    EXPECT_EQ(eval("pcall(io.write, '')"), "true");
    // What scripts may still do with the same functions.
    run("package.preload.inline = function() return 'preloaded' end");
    EXPECT_EQ(eval("require 'inline'"), "preloaded");
    EXPECT_EQ(eval("(function() local x = 1; debug.setlocal(1, 1, 7); return x end)()"), "7");
    EXPECT_EQ(eval("(function() local t = {}; debug.setmetatable(t, {__index = {k = 3}}); return t.k end)()"), "3");
    EXPECT_EQ(eval("(function() local v = 1; local f = function() return v end; "
                   "debug.setupvalue(f, 1, 9); return f() end)()"), "9");
    EXPECT_EQ(eval("(function() local f = function() return g end; debug.setfenv(f, {g = 4}); return f() end)()"),
              "4");
}

// Lua does not verify precompiled chunks: a mutated string.dump ran wild in
// the virtual machine. Every loader takes text only; text still loads.
TEST_F(LuaManagerTest, PrecompiledChunksAreRefusedByEveryLoader) {
    const std::string folder = testing::TempDir() + "qv_text_chunks_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true);
    run("folder = '" + folder + "'\n"
        "binary = string.dump(function() return 1 end)\n"
        "local function write(name, text) local f = assert(io.open(folder .. '/' .. name, 'wb')) "
        "f:write(text) f:close() end\n"
        "write('binary.lua', binary) write('text.lua', '#!/usr/bin/lua\\nreturn 2')\n"
        "package.path = folder .. '/?.lua'");
    const char* const binaryLoads[] = {
        "loadstring(binary)",
        "load(function() local b = binary; binary = nil; return b end)",
        "loadfile(folder .. '/binary.lua')",
        "pcall(dofile, folder .. '/binary.lua')",
        "pcall(require, 'binary')",
    };
    for (const char* load : binaryLoads) {
        run("binary = binary or string.dump(function() return 1 end)");
        const std::string error = eval(std::string("select(2, ") + load + ")");
        EXPECT_NE(error.find("precompiled chunks are refused"), std::string::npos) << load << ": " << error;
    }
    EXPECT_EQ(eval("load(function() return nil end) ~= nil and loadstring('return 1')() + "
                   "loadfile(folder .. '/text.lua')() + dofile(folder .. '/text.lua') + require('text')"),
              "7");
    const int top = lua_gettop(L);
    const std::string dumped = eval("binary");
    ASSERT_TRUE(qv::core::runChunk("engine", dumped, L));
    EXPECT_NE(qv::core::luaToString(L, -1).find("precompiled chunks are refused"), std::string::npos);
    lua_settop(L, top);
    for (const char* name : {"/binary.lua", "/text.lua", ""}) std::remove((folder + name).c_str());
}

// A FIFO, a device or a folder where a script is loaded by its name held
// the game at the open (a FIFO waits for a writer) or read a folder as
// empty text: each loader refuses it at once, saying what it is.
TEST_F(LuaManagerTest, LoadersByNameRefuseAtOnceWhatIsNoFile) {
    const std::string folder = testing::TempDir() + "qv_no_file_chunks_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true);
    ASSERT_EQ(::mkfifo((folder + "/pipe.lua").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder + "/dir.lua").c_str(), 0700), 0);
    run("folder = '" + folder + "'\npackage.path = folder .. '/?.lua'");
    const struct {
        const char* load;
        const char* said;
    } cases[] = {
        {"loadfile(folder .. '/pipe.lua')", "/pipe.lua: it is a FIFO, not a file"},
        {"pcall(dofile, folder .. '/pipe.lua')", "/pipe.lua: it is a FIFO, not a file"},
        {"pcall(require, 'pipe')", "/pipe.lua: it is a FIFO, not a file"},
        {"loadfile('/dev/zero')", "/dev/zero: it is a character device, not a file"},
        {"pcall(dofile, folder .. '/dir.lua')", "/dir.lua: it is a folder, not a file"},
    };
    // Where a load waits at the pipe, a writer comes and goes after a while,
    // so that the wait ends and the test fails rather than hangs.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int waited = 0; !done; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waited < 100) continue;
            const int end = ::open((folder + "/pipe.lua").c_str(), O_WRONLY | O_NONBLOCK);
            if (end >= 0) ::close(end);
        }
    });
    for (const auto& c : cases) {
        const std::string error = eval(std::string("select(2, ") + c.load + ")");
        EXPECT_NE(error.find(c.said), std::string::npos) << c.load << ": " << error;
    }
    done = true;
    writer.join();
    for (const char* name : {"/pipe.lua", "/dir.lua", ""}) std::remove((folder + name).c_str());
}

TEST_F(LuaManagerTest, ConfigReadersFallBackToDefaultsWithoutConfigTable) {
    for (const char* setup : {"config = nil", "config = 5", "config = {}"}) {
        run(setup);
        EXPECT_TRUE(manager->getConfigBool("k", true)) << setup;
        EXPECT_EQ(manager->getConfigInt("k", 7), 7) << setup;
        EXPECT_FLOAT_EQ(manager->getConfigFloat("k", 2.5f), 2.5f) << setup;
        EXPECT_EQ(manager->getConfigString("k", "d"), "d") << setup;
        float x = 1, y = 2, z = 3;
        manager->getConfigVector(x, y, z, "k");
        EXPECT_EQ(x + y + z, 6.0f) << setup;
        EXPECT_EQ(lua_gettop(L), 0) << setup;
    }
}

TEST_F(LuaManagerTest, ConfigReadersConvertLikeLuaAndRefuseSwitchesThatAreNoBooleans) {
    run("config = { zero = 0, empty = '', no = false, twelve = '12', half = 1.5, name = 'n', num = 3,"
        " tbl = {}, vec = {1, nil, 3} }");
    EXPECT_FALSE(manager->getConfigBool("no", true));
    // A switch is true or false: Lua's truth would read 0 and "no" as true.
    const std::pair<const char*, const char*> refusedSwitches[] = {
        {"zero", "config.zero is a number (0): it must be true or false"},
        {"empty", "config.empty is a string (\"\"): it must be true or false"},
        {"tbl", "config.tbl is a table: it must be true or false"},
    };
    for (const auto& refused : refusedSwitches) {
        try {
            manager->getConfigBool(refused.first, false);
            ADD_FAILURE() << refused.first << " was read as a switch";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), refused.second);
        }
        EXPECT_EQ(lua_gettop(L), 0) << refused.first;
    }
    EXPECT_EQ(manager->getConfigInt("twelve", 0), 12);
    EXPECT_EQ(manager->getConfigInt("half", 0), 1);
    EXPECT_DOUBLE_EQ(manager->getConfigDouble("half", 0), 1.5);
    EXPECT_EQ(manager->getConfigString("name", ""), "n");
    EXPECT_EQ(manager->getConfigString("num", ""), "3");
    EXPECT_EQ(manager->getConfigString("tbl", "d"), "");
    float x = 9, y = 9, z = 9;
    manager->getConfigVector(x, y, z, "vec");
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Every value a checking reader refuses is said in one form, naming the
// key, what it holds and what it must hold (never Lua's panic text).
TEST_F(LuaManagerTest, CheckingReadersRefuseAValueOfTheWrongKindNamingTheKey) {
    run("config = { word = 'abc', px = '800px', tbl = {}, yes = true, option = 'ST_NOPE', three = 3 }");
    const char* const options[] = {"A", "B", nullptr};
    const struct {
        std::function<void()> read;
        const char* message;
    } refused[] = {
        {[&] { manager->getConfigInt("word", 0); }, "config.word is a string (\"abc\"): it must be a number"},
        {[&] { manager->getConfigIntInRange("px", 800, 1, 16384); },
         "config.px is a string (\"800px\"): it must be a whole number from 1 to 16384"},
        {[&] { manager->getConfigFloat("tbl", 0); }, "config.tbl is a table: it must be a number"},
        {[&] { manager->getConfigDoubleInRange("yes", 0, 0, 1); },
         "config.yes is a boolean (true): it must be a number from 0 to 1"},
        {[&] { manager->getConfigOption("option", "A", options); },
         "config.option is a string (\"ST_NOPE\"): it must be one of \"A\", \"B\""},
        {[&] { manager->getConfigOption("three", "A", options); },
         "config.three is a number (3): it must be one of \"A\", \"B\""},
        {[&] { manager->getConfigOption("yes", "A", options); },
         "config.yes is a boolean (true): it must be one of \"A\", \"B\""},
    };
    for (const auto& value : refused) {
        try {
            value.read();
            ADD_FAILURE() << value.message << ": taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), value.message);
        }
        EXPECT_EQ(lua_gettop(L), 0) << value.message;
    }
    EXPECT_EQ(manager->getConfigOption("missing", "B", options), 1);
    run("config.option = 'A'");
    EXPECT_EQ(manager->getConfigOption("option", "B", options), 0);
}

// A metamethod of `config` runs as the readers look a key up; one that fails
// is said with the key, not as Lua's unprotected error.
TEST_F(LuaManagerTest, AConfigTableWhoseLookupFailsIsSaidWithTheKey) {
    run("config = setmetatable({}, { __index = function(t, k) error('no ' .. k, 0) end })");
    try {
        manager->getConfigInt("gcSteps", 10);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "config.gcSteps cannot be read: no gcSteps");
    }
    EXPECT_EQ(lua_gettop(L), 0);
    run("config = setmetatable({}, { __index = function(t, k) return k == 'gcSteps' and 4 or nil end })");
    EXPECT_EQ(manager->getConfigInt("gcSteps", 10), 4);
    EXPECT_EQ(manager->getConfigInt("other", 10), 10);
}

// A text of another kind reads as "" (a path of nothing), and is said once.
TEST_F(LuaManagerTest, ATextOfAnotherKindReadsEmptyAndIsSaid) {
    run("config = { path = true, name = 'n', number = 5 }");
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager->getConfigString("path", "default"), "");
    EXPECT_EQ(manager->getConfigString("path", "default"), "");
    EXPECT_EQ(manager->getConfigString("name", ""), "n");
    EXPECT_EQ(manager->getConfigString("number", ""), "5");
    EXPECT_EQ(manager->getConfigString("missing", "default"), "default");
    const std::string said = testing::internal::GetCapturedStderr();
    qv::core::forgetReportedLines();
    EXPECT_EQ(said, "config.path is a boolean (true): it must be a string (it reads as \"\")\n");
    EXPECT_EQ(lua_gettop(L), 0);
}

// Counts and sizes: values out of the range the caller gives are refused by
// name; plain integer reads hold values no int can hold at the nearest end.
TEST_F(LuaManagerTest, RangedIntegersRefuseWhatTheCallerCannotUse) {
    run("config = { ok = 7, negative = -5, huge = 1e12, fraction = 2.5, nan = 0/0, otherNan = -(0/0), word = 'x',"
        " vec = {1, 'x', 3}, nanVec = {1, 0/0, 3}, farVec = {1, 2, 1e39}, farTail = {1, 2, 3, 1e39} }");
    EXPECT_EQ(manager->getConfigIntInRange("ok", 1, 1, 10), 7);
    EXPECT_EQ(manager->getConfigIntInRange("missing", 3, 1, 10), 3);
    EXPECT_DOUBLE_EQ(manager->getConfigDoubleInRange("fraction", 1, 0, 10), 2.5);
    float x = 9, y = 9, z = 9;
    manager->getConfigVector(x, y, z, "farTail", -10, 10);
    EXPECT_EQ(x + y + z, 6.0f);
    using Reader = void (*)(LuaManager&, const char*);
    const Reader integer = [](LuaManager& lua, const char* key) { lua.getConfigIntInRange(key, 1, 1, 10); };
    const Reader real = [](LuaManager& lua, const char* key) { lua.getConfigDoubleInRange(key, 1, 0, 1); };
    const Reader boolean = [](LuaManager& lua, const char* key) { lua.getConfigBool(key, false); };
    // Vectors: a table of numbers (a missing element reads 0); by default a
    // component must be finite in single precision.
    const Reader vector = [](LuaManager& lua, const char* key) {
        float vx = 0, vy = 0, vz = 0;
        lua.getConfigVector(vx, vy, vz, key);
    };
    const Reader smallVector = [](LuaManager& lua, const char* key) {
        float vx = 0, vy = 0, vz = 0;
        lua.getConfigVector(vx, vy, vz, key, -2, 2);
    };
    const struct {
        const char* key;
        Reader read;
        const char* message;
    } refused[] = {
        {"negative", integer, "config.negative is -5: it must be a whole number from 1 to 10"},
        {"huge", integer, "config.huge is 1000000000000: it must be a whole number from 1 to 10"},
        {"fraction", integer, "config.fraction is 2.5: it must be a whole number from 1 to 10"},
        {"word", integer, "config.word is a string (\"x\"): it must be a whole number from 1 to 10"},
        // NaN is written one way whatever its sign bit (0/0 has it set).
        {"nan", integer, "config.nan is nan: it must be a whole number from 1 to 10"},
        {"otherNan", integer, "config.otherNan is nan: it must be a whole number from 1 to 10"},
        {"nan", real, "config.nan is nan: it must be a number from 0 to 1"},
        {"nan", boolean, "config.nan is a number (nan): it must be true or false"},
        {"otherNan", boolean, "config.otherNan is a number (nan): it must be true or false"},
        {"nanVec", vector, "config.nanVec[2] is nan: it must be a number from -3.4028234663853e+38 to "},
        {"fraction", real, "config.fraction is 2.5: it must be a number from 0 to 1"},
        {"farVec", vector, "config.farVec[3] is 1e+39: it must be a number from -3.4028234663853e+38 to "},
        {"farTail", smallVector, "config.farTail[3] is 3: it must be a number from -2 to 2"},
        {"vec", vector, "config.vec[2] is a string (\"x\"): it must be a number from -3.4028234663853e+38 to "},
        {"word", vector, "config.word is a string (\"x\"): it must be a table {x, y, z}"},
        {"huge", vector, "config.huge is a number (1000000000000): it must be a table {x, y, z}"},
    };
    for (const auto& value : refused) {
        try {
            value.read(*manager, value.key);
            ADD_FAILURE() << value.key << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(value.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(lua_gettop(L), 0) << value.key;
    }
    EXPECT_EQ(manager->getConfigInt("huge", 0), std::numeric_limits<int>::max());
    EXPECT_EQ(manager->getConfigInt("nan", 5), 0);
    run("config.huge = -1e12");
    EXPECT_EQ(manager->getConfigInt("huge", 0), std::numeric_limits<int>::min());
}

TEST_F(LuaManagerTest, ReadersFollowAReplacedConfigTable) {
    run("config = { a = 1 }");
    run("local replacement = { a = 2 }; config = replacement");
    EXPECT_EQ(manager->getConfigInt("a", 0), 2);
}

TEST_F(LuaManagerTest, LayersOfGlobalsFallThroughAndPopClearsTheTopOnly) {
    LuaManager::registerLuaClass();
    run("base = 'b'");
    // A chunk keeps the environment it was loaded in: push in one, use in the next.
    run("LuaManager.push_globals()");
    run("a = 1; print_ok = (base == 'b')");
    EXPECT_EQ(eval("rawget(getfenv(0), 'a')"), "1");
    EXPECT_EQ(eval("a"), "1");
    EXPECT_EQ(eval("print_ok"), "true");
    run("LuaManager.pop_globals()");
    EXPECT_EQ(eval("a"), "nil");
    EXPECT_EQ(eval("base"), "b");
    EXPECT_EQ(eval("type(LuaManager)"), "table");
}

TEST_F(LuaManagerTest, GlobalsListsTheTopLayerOnly) {
    LuaManager::registerLuaClass();
    manager->pushGlobals();
    EXPECT_EQ(eval("next(LuaManager.globals())"), "nil");
    run("x = 1; y = 2; getfenv(0)[5] = true");
    EXPECT_EQ(eval("(function() local n = 0 for k, v in pairs(LuaManager.globals()) do n = n + 1 "
                   "assert(v == '') end return n end)()"),
              "3");
    EXPECT_EQ(eval("LuaManager.globals().x"), "");
    EXPECT_EQ(eval("LuaManager.globals().print"), "nil");
}

TEST_F(LuaManagerTest, PoppingTheBaseGlobalsIsRefusedAndKeepsThem) {
    LuaManager::registerLuaClass();
    EXPECT_THROW(manager->popGlobals(), std::runtime_error);
    EXPECT_EQ(eval("type(string)"), "table");
    EXPECT_NE(eval("select(2, pcall(LuaManager.pop_globals))").find("no pushed layer"), std::string::npos);
}

TEST_F(LuaManagerTest, UnprotectedErrorBecomesRuntimeError) {
    lua_pushstring(L, "boom");
    try {
        lua_error(L);
        FAIL() << "lua_error returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unprotected error in call to Lua API: boom");
    }
    // The state stays usable.
    EXPECT_EQ(eval("1 + 1"), "2");
}

// Creates a coroutine from body, retains it and leaves it unstarted.
lua_State* retainedCoroutine(LuaManagerFixture& fixture, lua_State* L, LuaManager* manager, const char* body) {
    luaL_loadstring(L, body);
    lua_State* thread = lua_newthread(L);
    lua_insert(L, -2);
    lua_xmove(L, thread, 1);
    // Keep the thread object reachable from the registry while the test runs.
    luaL_ref(L, LUA_REGISTRYINDEX);
    manager->retainThread(thread);
    return thread;
}

int threadCount(lua_State* L, lua_State* thread) {
    lua_getglobal(L, "__threadsTable__");
    lua_pushthread(thread);
    lua_xmove(thread, L, 1);
    lua_rawget(L, -2);
    const int count = lua_isnil(L, -1) ? -1 : static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 2);
    return count;
}

TEST_F(LuaManagerTest, ThreadTableFollowsHowCoroutinesEnd) {
    lua_State* returns = retainedCoroutine(*this, L, manager, "return 1");
    lua_State* fails = retainedCoroutine(*this, L, manager, "error('x')");
    lua_State* yields = retainedCoroutine(*this, L, manager, "coroutine.yield()");
    manager->retainThread(fails);
    EXPECT_EQ(threadCount(L, fails), 2);

    EXPECT_FALSE(manager->startThread(returns));
    EXPECT_FALSE(manager->startThread(fails));
    EXPECT_TRUE(manager->startThread(yields));
    EXPECT_TRUE(manager->startThread(yields));  // already suspended: reported as such

    manager->releaseThread(returns);
    manager->releaseThread(fails);
    manager->releaseThread(yields);
    EXPECT_EQ(threadCount(L, returns), 1) << "a normally finished thread keeps its entry";
    EXPECT_EQ(threadCount(L, fails), 1) << "a failed thread loses one count";
    EXPECT_EQ(threadCount(L, yields), -1) << "a suspended thread at count 1 loses its entry";
}

TEST_F(LuaManagerTest, ResetTablesShadowsTheBaseTablesUntilPopped) {
    LuaManager::registerLuaClass();
    run("__threadsTable__.marker = true");
    manager->pushGlobals();
    manager->resetTables();
    EXPECT_EQ(eval("__threadsTable__.marker"), "nil");
    manager->popGlobals();
    EXPECT_EQ(eval("__threadsTable__.marker"), "true");
    EXPECT_EQ(manager->getCurrentState(), L);
}

TEST_F(LuaManagerTest, NotifyPublishesLuaMemory) {
    qv::core::Statistics statistics;
    manager->notify(statistics);
    const auto& lua = statistics.roots().at("Memory").children().at("Lua");
    EXPECT_EQ(lua.ownUnit(), qv::core::Statistics::UNIT_BYTES);
    EXPECT_EQ(lua.ownValue(), static_cast<std::uint32_t>(lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0)));
    EXPECT_GT(lua.ownValue(), 1000u);
}

// Lua running out of memory while it parsed a script loaded by its name
// said "not enough memory", naming nothing, and memory running out while
// the file was read gave an error of no message (std::bad_alloc taken by
// Lua's C++ build): each loader says the file, as the start script is said,
// in an error the script catches; the state goes on loading. Each load runs
// in a process of its own: what the first left to the allocator would move
// where the next runs out.
TEST_F(LuaManagerTest, MemoryRunningOutWhileALoadedScriptIsParsedIsSaidAsThatFile) {
    if (!qvtest::addressSpaceLimitsApply()) GTEST_SKIP() << "a sanitizer's runtime does not run under an address-space limit";
    const std::string folder = testing::TempDir() + "qv_vast_chunks_" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true);
    // Read in 60 MB; Lua's lexer holds the string in a buffer of doubling
    // size beside (64 MB), then makes it: under a limit of 72 MB more than
    // is mapped, the parse runs out; under 8 MB, the read (or the parse,
    // where earlier tests left more mapped and free). The string is of
    // NULs, a hole in the file.
    const std::size_t scriptBytes = (60u << 20) + 9;
    {
        std::ofstream vast(folder + "/vast.lua", std::ios::binary);
        vast << "vast = '";
        vast.seekp(std::streamoff(scriptBytes - 1));
        vast << "'";
    }
    std::ofstream(folder + "/small.lua", std::ios::binary) << "return 2";
    run("folder = '" + folder + "'\npackage.path = folder .. '/?.lua'");
    const std::string file = folder + "/vast.lua";
    const struct {
        std::uint64_t more;
        std::string said;
    } limits[] = {
        {72ull << 20, file + ": the memory ran out while parsing its " + std::to_string(scriptBytes) + " bytes of Lua"},
        {8ull << 20, file + ": the memory ran out while "},
    };
    for (const auto& limit : limits) {
        for (const char* load : {"loadfile(folder .. '/vast.lua')", "pcall(dofile, folder .. '/vast.lua')",
                                 "pcall(require, 'vast')"}) {
            EXPECT_EXIT(qvtest::exitWithinMoreMemory(
                            limit.more,
                            [&] {
                                std::cerr << eval(std::string("select(2, ") + load + ")") << std::endl;
                                return eval("dofile(folder .. '/small.lua') + require('small')") == "4" ? 0 : 4;
                            }),
                        ::testing::ExitedWithCode(0), ::testing::HasSubstr(limit.said))
                << load << " within " << limit.more << " bytes more";
        }
    }
    for (const char* name : {"/vast.lua", "/small.lua", ""}) std::remove((folder + name).c_str());
}

TEST(LuaAllocateTest, GrowsShrinksAndFreesThroughTheEngineAllocator) {
    using qv::core::luaAllocate;
    char* block = static_cast<char*>(luaAllocate(nullptr, nullptr, 0, 24));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "0123456789abcdefghijklm", 24);
    char* grown = static_cast<char*>(luaAllocate(nullptr, block, 24, 300));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdefghijklm", 24), 0);
    char* shrunk = static_cast<char*>(luaAllocate(nullptr, grown, 300, 8));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::memcmp(shrunk, "01234567", 8), 0);
    EXPECT_EQ(luaAllocate(nullptr, shrunk, 8, 0), nullptr);
}

// A script that keeps growing its data meets Lua's memory error at the
// limit; what it held is collected and the state goes on.
TEST(LuaHeapLimitTest, GrowthPastTheLimitFailsInTheScriptAndTheStateGoesOn) {
    LuaManager::setHeapLimit(16u << 20);
    LuaManager* manager = qv::core::Manager<LuaManager>::getInstance();
    lua_State* L = manager->getMainState();
    auto heldByLua = [&] {
        return std::size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + std::size_t(lua_gc(L, LUA_GCCOUNTB, 0));
    };
    EXPECT_EQ(manager->heapBytes(), heldByLua());
    ASSERT_TRUE(qv::core::runChunk("grow", "local t = {} for i = 1, 1e7 do t[i] = string.rep('x', 100) .. i end", L));
    EXPECT_NE(qv::core::luaToString(L, -1).find("not enough memory"), std::string::npos)
        << qv::core::luaToString(L, -1);
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(manager->heapBytes(), 1u << 20);
    EXPECT_EQ(manager->heapBytes(), heldByLua());
    EXPECT_FALSE(qv::core::runChunk("small", "local t = {} for i = 1, 1000 do t[i] = i .. '' end", L));
    delete LuaManager::peekInstance();
    LuaManager::setHeapLimit(LuaManager::kDefaultHeapLimit);
}

TEST_F(LuaManagerTest, ReleaseClosesTheState) {
    EXPECT_TRUE(manager->release());
    EXPECT_EQ(manager->getMainState(), nullptr);
    EXPECT_TRUE(manager->release());
}

}  // namespace
