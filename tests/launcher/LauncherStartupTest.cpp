#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "LauncherStartup.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/StartupHooks.h"

using namespace qv::launcher;

namespace {

// Runs a prefix chunk in a bare Lua state and returns __QVLAUNCHER_PATH.
std::string launcherPathAfter(const std::string& chunk) {
    lua_State* L = luaL_newstate();
    std::string result = "<error>";
    if (luaL_dostring(L, chunk.c_str()) == 0) {
        lua_getglobal(L, "__QVLAUNCHER_PATH");
        result = qv::core::luaToString(L, -1);
    } else {
        result = "<error> " + qv::core::luaToString(L, -1);
    }
    lua_close(L);
    return result;
}

TEST(LauncherCommandLineTest, StartScriptIsTheFirstArgumentOrTheDefault) {
    const char* none[] = {"QvLauncher"};
    const char* some[] = {"QvLauncher", "game/start.lua", "a=1"};
    EXPECT_EQ(startScriptPath(1, none), "qvlauncher.lua");
    EXPECT_EQ(startScriptPath(3, some), "game/start.lua");
}

TEST(LauncherCommandLineTest, PrefixChunkHasThePathLineThenOneLinePerFurtherArgument) {
    const char* none[] = {"QvLauncher"};
    EXPECT_EQ(buildPrefixChunk(1, none), "__QVLAUNCHER_PATH=\"\"");
    const char* three[] = {"/opt/game/bin/QvLauncher", "start.lua", "a=1", "b=2"};
    EXPECT_EQ(buildPrefixChunk(4, three), "__QVLAUNCHER_PATH=\"/opt/game/bin/\"\na=1\nb=2");
    const char* relative[] = {"./QvLauncher", "s.lua"};
    EXPECT_EQ(buildPrefixChunk(2, relative), "__QVLAUNCHER_PATH=\"./\"");
}

TEST(LauncherCommandLineTest, AnyDirectoryReadsBackUnchangedFromThePrefixChunk) {
    for (const std::string dir : {"/plain/dir/", "/with \"quotes\"/", "/back\\slash\\/", "/new\nline/",
                                  "/ends with backslash\\\\/", "/tab\there/x]]/"}) {
        const std::string executable = dir + "QvLauncher";
        const char* argv[] = {executable.c_str(), "s.lua", "later = 1"};
        const std::string chunk = buildPrefixChunk(3, argv);
        EXPECT_EQ(launcherPathAfter(chunk), dir) << chunk;
    }
}

TEST(LauncherVersionTest, RepositoryAndRevisionDateDerivations) {
    EXPECT_EQ(repositoryFromUrl("https://host/subversion/trunk/Quivrance/src/Quivrance/Core"), "Quivrance");
    EXPECT_EQ(repositoryFromUrl("//a///b/c/d//"), "a");
    EXPECT_EQ(repositoryFromUrl("a/b/c"), "a/b/c");
    EXPECT_EQ(latestRevisionDate({"2009/10/07 14:43:51", "2009/10/19 16:34:34", "2009/09/21 12:44:44",
                                  "2009/10/07 10:53:39"}),
              "2009/10/19 16:34:34");
    // Only the first 20 bytes count: a longer text equal over them does not win.
    EXPECT_EQ(latestRevisionDate({"2009/10/19 16:34:34", "2009/10/19 16:34:34 later"}), "2009/10/19 16:34:34 later");
    EXPECT_EQ(latestRevisionDate({"2009/10/19 16:34:34 a", "2009/10/19 16:34:34 b"}), "2009/10/19 16:34:34 a");
}

// ---- the whole start-up, in a child process (it runs once per process) ----

lua_State* mainState() { return qv::core::LuaManager::getInstance()->getMainState(); }

std::string global(const char* name) {
    lua_getglobal(mainState(), name);
    const std::string value = lua_isnil(mainState(), -1) ? "<nil>" : qv::core::luaToString(mainState(), -1);
    lua_pop(mainState(), 1);
    return value;
}

int layerDepth() {
    // Counts the layers below the current globals table.
    lua_State* L = mainState();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    int depth = 0;
    while (lua_getmetatable(L, -1)) {
        lua_getfield(L, -1, "__index");
        lua_remove(L, -2);
        lua_remove(L, -2);
        ++depth;
    }
    lua_pop(L, 1);
    return depth;
}

int depthAtResource = -1, depthAtEntity = -1, depthAtGameClasses = -1;

void checkAtRunLoop() {
    std::cerr << "run loop reached" << std::endl;
    std::cerr << "versions " << global("__REVISION") << "|" << global("__REPOSITORY") << "|"
              << global("__REVISION_DATE") << "|" << global("__BUILD_DATE") << std::endl;
    std::cerr << "prefix " << global("x") << global("y") << " order " << global("order") << std::endl;
    std::cerr << "depths " << depthAtResource << depthAtEntity << depthAtGameClasses << layerDepth() << std::endl;
    const int top = lua_gettop(mainState());
    const bool lotCheckOk = !qv::core::runChunk(
        "lotcheck",
        "assert(LotCheckManager.setNumberOfPlayers(2, true) == nil)"
        " assert(select('#', LotCheckManager.enableWiiboardLotcheck(false)) == 0)"
        " assert(LotCheckManager.__typename == 'class qv::LotCheckManager')",
        mainState());
    lua_settop(mainState(), top);
    std::cerr << "lotcheck " << (lotCheckOk ? "ok" : "failed") << std::endl;
}

void depthHook(int& depth, bool push) {
    depth = layerDepth();
    if (push) qv::core::LuaManager::getInstance()->pushGlobals();
}

// Installs recording hooks and runs the launcher on a script in /tmp.
[[noreturn]] void runWithRecordingHooks() {
    using qv::core::StartupHook;
    qv::core::addStartupHook(StartupHook::ResourceModule, [] { depthHook(depthAtResource, true); });
    qv::core::addStartupHook(StartupHook::EntityModule, [] { depthHook(depthAtEntity, true); });
    qv::core::addStartupHook(StartupHook::GameLuaClasses, [] { depthHook(depthAtGameClasses, false); });
    qv::core::addStartupHook(StartupHook::GameRun, &checkAtRunLoop);
    char path[] = "/tmp/qv_launcher_runXXXXXX.lua";
    const int fd = mkstemps(path, 4);
    const std::string script = "order = (order or '') .. 'script'; assert(x == 1 and y == 2)";
    if (fd < 0 || write(fd, script.data(), script.size()) != static_cast<ssize_t>(script.size())) std::_Exit(4);
    close(fd);
    const char* argv[] = {"QvLauncher", path, "x = 1", "y = 2; order = 'prefix '"};
    const int code = run(4, argv);
    unlink(path);
    std::exit(code);
}

[[noreturn]] void runWithMissingScript() {
    const char* argv[] = {"QvLauncher", "/nonexistent/dir/start.lua"};
    std::exit(run(2, argv));
}

// Runs the launcher on a script in /tmp that does nothing, with the hooks
// the caller installed.
[[noreturn]] void runEmptyScript() {
    char path[] = "/tmp/qv_launcher_runXXXXXX.lua";
    const int fd = mkstemps(path, 4);
    if (fd < 0) std::_Exit(4);
    close(fd);
    const char* argv[] = {"QvLauncher", path};
    const int code = run(2, argv);
    unlink(path);
    std::exit(code);
}

// One block more for the hoard, in a protected call: the block it cannot
// have fails that call alone.
int hoardOneBlock(lua_State* L) {
    const std::size_t size = *static_cast<const std::size_t*>(lua_touserdata(L, 1));
    lua_getfield(L, LUA_REGISTRYINDEX, "test.hoard");
    lua_newuserdata(L, size);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    return 0;
}

// The game takes all the memory the scripts' bound allows and keeps it, as
// a game that caught Lua's "not enough memory" and went on would. The
// blocks are never written: the bound is reached without the machine's
// memory.
void holdEveryByteOfLuasMemory() {
    lua_State* L = mainState();
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, "test.hoard");
    for (std::size_t size = std::size_t(64) << 20; size >= 8; size /= 2) {
        while (lua_cpcall(L, &hoardOneBlock, &size) == 0) {
        }
        lua_pop(L, 1);  // the error
    }
    std::cerr << "Lua's memory is full" << std::endl;
}

TEST(LauncherRunTest, StartsModulesInOrderAndReachesTheRunLoop) {
    const auto expected =
        ::testing::AllOf(::testing::HasSubstr("run loop reached"),
                         ::testing::HasSubstr("versions 7500|Quivrance|2009/10/19 16:34:34|2009/10/20 15:40:33"),
                         ::testing::HasSubstr("prefix 12 order prefix script"),
                         // resource and entity modules see the layers below theirs (core 1,
                         // then resource 2); the game classes land in the fourth layer
                         ::testing::HasSubstr("depths 1244"), ::testing::HasSubstr("lotcheck ok"),
                         // every module that came up went down again
                         ::testing::Not(::testing::HasSubstr("not shut down")));
    EXPECT_EXIT(runWithRecordingHooks(), ::testing::ExitedWithCode(0), expected);
}

TEST(LauncherRunTest, AnErrorIsReportedOnTheErrorStreamWithExitCode1) {
    EXPECT_EXIT(runWithMissingScript(), ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("Cannot open the start script \"/nonexistent/dir/start.lua\""));
}

// A game that ends holding all the memory its scripts may have still goes
// down whole: freeing it needs Lua's bookkeeping, which must not fail for
// want of the scripts' memory (a panic there was said, and the exit was 0).
TEST(LauncherRunTest, AGameThatHoldsAllOfLuasMemoryGoesDownWhole) {
    EXPECT_EXIT(
        {
            qv::core::addStartupHook(qv::core::StartupHook::GameRun, &holdEveryByteOfLuasMemory);
            runEmptyScript();
        },
        ::testing::ExitedWithCode(0),
        ::testing::AllOf(::testing::HasSubstr("Lua's memory is full"), ::testing::Not(::testing::HasSubstr("Unprotected")),
                         ::testing::Not(::testing::HasSubstr("not shut down"))));
}

// A module that fails on the way out is said, and the exit says it failed.
TEST(LauncherRunTest, AModuleThatFailsToGoDownEndsWithExitCode1) {
    EXPECT_EXIT(
        {
            qv::core::addStartupHook(qv::core::StartupHook::EntityModuleShutDown,
                                     [] { throw std::runtime_error("the entity layer would not go down"); });
            runEmptyScript();
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr("the entity layer would not go down"));
}

}  // namespace
