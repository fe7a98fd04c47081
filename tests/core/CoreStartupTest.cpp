// The core start-up runs once per process, so each scenario runs in a child
// process of its own (a death test that must exit with code 0). The child
// reports the first failed check on the error stream and exits with 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>

#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/Overlay/OgreOverlayManager.h>

#include "Quivrance/Core/Core.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/PerformanceManager.h"
#include "Quivrance/Core/StartupHooks.h"
#include "tests/support/WithinMoreMemory.h"

namespace fs = std::filesystem;
using namespace qv::core;

namespace {

#define CHILD_CHECK(condition)                                                   \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::cerr << "check failed: " #condition << std::endl;               \
            std::_Exit(2);                                                       \
        }                                                                        \
    } while (0)

// A scratch directory of its own as the working directory.
fs::path enterScratchDirectory() {
    // mkdtemp replaces the six X's in place, so the pattern must be a writable char array and not
    // a string literal; it returns null on failure, which ends the child with code 2.
    char pattern[] = "/tmp/qv_core_startupXXXXXX";
    const char* made = mkdtemp(pattern);
    CHILD_CHECK(made != nullptr);
    // Each child works in a fresh directory of its own, so relative script paths such as "bad.lua"
    // or "conf/start.lua" resolve inside it and no scenario sees another's files.
    fs::current_path(made);
    return made;
}

void writeFile(const fs::path& path, const std::string& text) {
    // Missing parent directories are made first, so a nested path like "conf/start.lua" can be
    // written; a bare file name has no parent path and skips this.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of the full expression, so the file is
    // whole before configure reads it.
    std::ofstream(path) << text;
}

lua_State* mainState() { return LuaManager::getInstance()->getMainState(); }

// The value is read as text, with "<nil>" for an absent global, so checks can tell nil apart from
// an empty string (a script at the working directory's root gives "").
std::string globalString(const char* name) {
    lua_getglobal(mainState(), name);
    const std::string value = lua_isnil(mainState(), -1) ? "<nil>" : luaToString(mainState(), -1);
    // Popping the one pushed value leaves the main state's stack as it was found.
    lua_pop(mainState(), 1);
    return value;
}

Ogre::SceneManager* defaultSceneManager() { return Ogre::Root::getSingleton().getSceneManager("default"); }

// Starts the core with the given start script (written to scriptPath) and
// then runs the checks.
void startWith(const std::string& scriptPath, const std::string& script, const std::function<void()>& checks,
               const std::string& prefix = "") {
    // The order is fixed: scratch directory, optional script file, initialize, configure with the
    // prefix chunk and the script path, then the checks. An empty scriptPath writes no file.
    enterScratchDirectory();
    if (!scriptPath.empty()) writeFile(scriptPath, script);
    initialize();
    configure(prefix, scriptPath);
    checks();
    // std::exit runs exit handlers, unlike std::_Exit; each startWith test expects atExit on the
    // error stream, because these children never call shutDown.
    std::exit(0);
}

// EXPECT_EXIT matches this text as a regular expression against each startWith child's error
// stream.
const char* const atExit = "qv::core not shut down at end";

// With no start script the core still comes up on its defaults: __CONFIG_DIR_PATH stays nil, the
// scene type mask is 1, the default log is at low detail, and shadows are off.
TEST(CoreStartupTest, DefaultsBringUpOgreWithTheDefaultScene) {
    EXPECT_EXIT(startWith("", "",
                          [] {
                              CHILD_CHECK(globalString("__CONFIG_DIR_PATH") == "<nil>");
                              CHILD_CHECK(defaultSceneManager() != nullptr);
                              CHILD_CHECK(sceneTypeMask() == 1);
                              Ogre::Log* log = Ogre::LogManager::getSingleton().getDefaultLog();
                              CHILD_CHECK(log && log->getName() == "ogreDefaultLog" && log == defaultLog());
                              CHILD_CHECK(log->getLogDetail() == Ogre::LL_LOW);
                              CHILD_CHECK(defaultSceneManager()->getShadowTechnique() == Ogre::SHADOWTYPE_NONE);
                              CHILD_CHECK(Ogre::Root::getSingleton().getRenderSystem() != nullptr);
                              CHILD_CHECK(Ogre::Root::getSingleton().isInitialised());
                              CHILD_CHECK(Ogre::OverlayManager::getSingletonPtr() != nullptr);
                              CHILD_CHECK(overlaySystem() != nullptr);
                              // The start-up must leave each of these globals as a table in the
                              // main Lua state.
                              for (const char* name : {"LuaManager", "LogManager", "LocalizationManager", "config"}) {
                                  lua_getglobal(mainState(), name);
                                  CHILD_CHECK(lua_istable(mainState(), -1));
                                  lua_pop(mainState(), 1);
                              }
                              CHILD_CHECK(isInitialized());
                              // A second initialize in the same process must throw with exactly
                              // this message; refused stays false if it throws some other text or
                              // does not throw at all.
                              bool refused = false;
                              try {
                                  initialize();
                              } catch (const std::runtime_error& e) {
                                  refused = std::string(e.what()) == "qv::core already initialized";
                              }
                              CHILD_CHECK(refused);
                          }),
                ::testing::ExitedWithCode(0), atExit);
}

// The prefix "fromPrefix = 'p'" runs before the start script, which asserts it. __CONFIG_DIR_PATH
// is the script's directory with a trailing slash, so "conf/start.lua" gives "conf/".
TEST(CoreStartupTest, ConfigChoosesSceneTypeLogLevelAndShadows) {
    EXPECT_EXIT(startWith("conf/start.lua",
                          "assert(__CONFIG_DIR_PATH == 'conf/', __CONFIG_DIR_PATH)\n"
                          "assert(fromPrefix == 'p')\n"
                          "config.ogre_scenetype = 'ST_INTERIOR'\n"
                          "config.ogre_logginglevel = 'LL_BOREME'\n"
                          "config.ogre_rendersystem_options = true\n"
                          "config.shadows = true\n",
                          [] {
                              CHILD_CHECK(globalString("__CONFIG_DIR_PATH") == "conf/");
                              // The scene type ST_INTERIOR is expected to give the mask 16,
                              // against 1 for the default.
                              CHILD_CHECK(sceneTypeMask() == 16);
                              CHILD_CHECK(defaultLog()->getLogDetail() == Ogre::LL_BOREME);
                              Ogre::SceneManager* scene = defaultSceneManager();
                              // With shadows = true and no other shadow keys the defaults apply:
                              // modulative texture shadows, far distance 10000, a 0.5 grey shadow
                              // colour and one 512-wide X8R8G8B8 texture.
                              CHILD_CHECK(scene->getShadowTechnique() == Ogre::SHADOWTYPE_TEXTURE_MODULATIVE);
                              CHILD_CHECK(scene->getShadowFarDistance() == 10000.0f);
                              CHILD_CHECK(scene->getShadowColour() == Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1.0f));
                              CHILD_CHECK(scene->getShadowTextureConfigList().size() == 1);
                              CHILD_CHECK(scene->getShadowTextureConfigList()[0].width == 512);
                              CHILD_CHECK(scene->getShadowTextureConfigList()[0].format == Ogre::PF_X8R8G8B8);
                          },
                          "fromPrefix = 'p'"),
                ::testing::ExitedWithCode(0), atExit);
}

// On Linux a backslash is an ordinary character in a file name, so the directory odd\name/ is kept
// as it is; the Lua literal in the script doubles each backslash.
TEST(CoreStartupTest, ConfigDirectoryKeepsBackslashesOfLinuxNames) {
    EXPECT_EXIT(startWith("odd\\name/start.lua", "assert(__CONFIG_DIR_PATH == 'odd\\\\name/')",
                          [] { CHILD_CHECK(globalString("__CONFIG_DIR_PATH") == "odd\\name/"); }),
                ::testing::ExitedWithCode(0), atExit);
}

// The script replaces the config table with a new one, and the start-up must read the new table.
// shadowSize 256.9 becomes a width of 256, and the grey level comes from shadowIntensisty.
TEST(CoreStartupTest, ShadowKeysAndAReplacedConfigTable) {
    EXPECT_EXIT(startWith("start.lua",
                          "config = { shadows = true, shadowSize = 256.9, shadowFarDistance = 50,"
                          " shadowIntensisty = 0.25 }\n",
                          [] {
                              CHILD_CHECK(globalString("__CONFIG_DIR_PATH") == "");
                              Ogre::SceneManager* scene = defaultSceneManager();
                              CHILD_CHECK(scene->getShadowTextureConfigList()[0].width == 256);
                              CHILD_CHECK(scene->getShadowFarDistance() == 50.0f);
                              CHILD_CHECK(scene->getShadowColour() == Ogre::ColourValue(0.25f, 0.25f, 0.25f, 1.0f));
                          }),
                ::testing::ExitedWithCode(0), atExit);
}

// These counters are only incremented inside the forked children, so every child starts from the
// parent's 0.
int classHookRuns = 0;
int functionHookRuns = 0;

TEST(CoreStartupTest, OgreClassBindingsFollowTheirSwitchGlobalFunctionsAlwaysRun) {
    // Both hooks are added before startWith calls initialize. They run once with the class
    // bindings left on, and once with config.ogre_bindings = false.
    for (bool enabled : {true, false}) {
        EXPECT_EXIT(
            {
                addStartupHook(StartupHook::OgreClassBindings, [] { ++classHookRuns; });
                addStartupHook(StartupHook::OgreGlobalFunctions, [] {
                    // Runs after the class bindings and before the core classes.
                    CHILD_CHECK(functionHookRuns == 0);
                    // While the OgreGlobalFunctions hook runs, LogManager is still not a global,
                    // so this hook runs before the core classes are bound.
                    lua_getglobal(mainState(), "LogManager");
                    CHILD_CHECK(lua_isnil(mainState(), -1));
                    lua_pop(mainState(), 1);
                    ++functionHookRuns;
                });
                startWith("s.lua", enabled ? "" : "config.ogre_bindings = false", [enabled] {
                    // The class hook runs only while ogre_bindings is not false; the function hook
                    // runs exactly once either way.
                    CHILD_CHECK(classHookRuns == (enabled ? 1 : 0));
                    CHILD_CHECK(functionHookRuns == 1);
                });
            },
            ::testing::ExitedWithCode(0), atExit);
    }
}

// A syntax error in the prefix is named by the prefix's own text, and script errors by "bad.lua".
// A message ending in "\n" also checks that the refusal text ends there, since endl follows
// e.what().
TEST(CoreStartupTest, ScriptAndConfigErrorsThrowLuaMessages) {
    struct Case {
        const char* prefix;
        const char* script;
        const char* message;
    } cases[] = {
        {"x = = 1", "", "[string \"x = = 1\"]:1:"},
        {"", "this is not lua", "[string \"bad.lua\"]:1:"},
        {"", "error('from the script')", "[string \"bad.lua\"]:1: from the script"},
        {"", "config.ogre_scenetype = 'ST_NOWHERE'",
         "config.ogre_scenetype is a string (\"ST_NOWHERE\"): it must be one of \"ST_GENERIC\", "
         "\"ST_EXTERIOR_CLOSE\", \"ST_EXTERIOR_FAR\", \"ST_EXTERIOR_REAL_FAR\", \"ST_INTERIOR\"\n"},
        // Every key is checked, also one whose use is switched off.
        {"", "config.shadows = false; config.shadowSize = 'big'",
         "config.shadowSize is a string (\"big\"): it must be a number from 1 to 16384\n"},
        // A texture side OGRE cannot make (NaN went through an undefined conversion).
        {"", "config.shadows = true; config.shadowSize = 1e30",
         "config.shadowSize is 1e+30: it must be a number from 1 to 16384"},
        {"", "config.shadows = true; config.shadowSize = 0/0", "config.shadowSize is "},
        {"", "config.shadows = true; config.shadowSize = 0.5", "config.shadowSize is 0.5: it must be a number from 1"},
    };
    // Each case runs in its own child. It exits with 0 only when configure throws, and with 3 when
    // configure accepts the script.
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                enterScratchDirectory();
                writeFile("bad.lua", c.script);
                initialize();
                try {
                    configure(c.prefix, "bad.lua");
                } catch (const std::runtime_error& e) {
                    std::cerr << "caught: " << e.what() << std::endl;
                    std::_Exit(0);
                }
                std::_Exit(3);
            },
            ::testing::ExitedWithCode(0), ::testing::HasSubstr(std::string("caught: ") + c.message))
            << c.script;
    }
}

// A start-up that refused the configuration still shuts down whole (OGRE's
// root deleted, the Lua state closed), and says nothing more: the keys read
// at shut-down are not refused a second time.
TEST(CoreStartupTest, ARefusedConfigurationShutsDownWholeAndSilently) {
    // Two refusals: a string in the log_config key, and a config whose __index raises an error for
    // any key it lacks, including those read at shut-down.
    for (const char* script : {"config.log_config = 'yes'",
                               "setmetatable(config, { __index = function(t, k) error('no ' .. k, 0) end })"}) {
        EXPECT_EXIT(
            {
                enterScratchDirectory();
                writeFile("bad.lua", script);
                initialize();
                try {
                    configure("", "bad.lua");
                    // configure must throw; reaching this line ends the child with 3.
                    std::_Exit(3);
                } catch (const std::runtime_error&) {
                }
                try {
                    // shutDown after a refused configure must not throw (exit 4 if it does). The
                    // IsEmpty matcher below also requires that nothing at all reaches the error
                    // stream.
                    shutDown();
                } catch (const std::exception& e) {
                    std::cerr << "shut-down threw: " << e.what() << std::endl;
                    std::_Exit(4);
                }
                CHILD_CHECK(!isInitialized());
                CHILD_CHECK(root() == nullptr);
                CHILD_CHECK(Manager<LuaManager>::getInstance()->getMainState() == nullptr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), ::testing::IsEmpty())
            << script;
    }
}

// Lua running out of memory while it parses the start script said "not
// enough memory", naming nothing: it is said as the start script.
TEST(CoreStartupTest, MemoryRunningOutWhileTheStartScriptIsParsedIsSaidAsThatFile) {
    // The test needs an address-space limit to apply, so it is skipped where limitsApply reports
    // that it does not.
    if (!qvtest::addressSpaceLimitsApply()) GTEST_SKIP() << "a sanitizer's runtime does not run under an address-space limit";
    // Read in 24 MB; Lua's lexer holds the string in a buffer of doubling
    // size beside.
    const std::string script = "config.title = '" + std::string(24u << 20, 'x') + "'";
    // The lambda returns 0 when configure throws and 3 when it returns, and the child's exit code
    // must be 0. The message must name the file and its exact size in bytes.
    EXPECT_EXIT(
        {
            enterScratchDirectory();
            writeFile("vast.lua", script);
            initialize();
            // The managers configure makes first, made before the limit (the
            // Lua state's allocator maps its arenas).
            Manager<PerformanceManager>::getInstance();
            Manager<LuaManager>::getInstance();
            qvtest::exitWithinMoreMemory(48ull << 20, [] {
                try {
                    configure("", "vast.lua");
                    return 3;
                } catch (const std::runtime_error& e) {
                    std::cerr << "caught: " << e.what() << std::endl;
                    return 0;
                }
            });
        },
        ::testing::ExitedWithCode(0),
        "caught: vast.lua: the memory ran out while parsing its " + std::to_string(script.size()) + " bytes of Lua");
}

// configure on a path with no file behind it must throw, naming the script in quotes.
TEST(CoreStartupTest, AMissingStartScriptIsReported) {
    EXPECT_EXIT(
        {
            enterScratchDirectory();
            initialize();
            try {
                configure("", "absent.lua");
            } catch (const std::runtime_error& e) {
                std::cerr << "caught: " << e.what() << std::endl;
                std::_Exit(0);
            }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "caught: Cannot open the start script \"absent.lua\"");
}

}  // namespace
