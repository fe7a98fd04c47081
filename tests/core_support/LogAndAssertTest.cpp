/*
 * Checks how the engine reports problems. QV_ASSERT throws a std::runtime_error that carries a
 * banner, the source file, the line and the message. The Lua-bound LogManager.log checks its
 * channel name and writes nothing. QuivranceLogListener, attached to an OGRE log, keeps OGRE's
 * messages off the console and the disk, except script compiler errors, which it rewrites as one
 * data error line on stderr and reports once. The Lua tests share LuaManager's main state.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <OGRE/OgreLogManager.h>

#include "Quivrance/Core/AssertManager.h"
#include "Quivrance/Core/LogManager.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/QuivranceLogListener.h"

using namespace qv::core;

TEST(AssertManager, PassingAssertDoesNothingFailingOneThrowsTheBanner) {
    EXPECT_NO_THROW(QV_ASSERT(1 + 1 == 2, "arithmetic"));
    EXPECT_NE(AssertManager::peekInstance(), nullptr);  // fetched even when it holds

    // The assert sits two lines below, and its line number is part of the message, so moving
    // either line breaks the expected text.
    const int line = __LINE__ + 2;
    try {
        QV_ASSERT(false, "LoadingManager already initialized");
        FAIL() << "a failed assert must throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "QUIVRANCE ASSERT ERROR\n\n" + std::string(__FILE__) + "\n line " +
                                                 std::to_string(line) + "\nLoadingManager already initialized");
    }
}

TEST(LogManager, LogChecksTheChannelAndWritesNothing) {
    lua_State* L = LuaManager::getInstance()->getMainState();
    LogManager::registerLuaClass();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // select('#', ...) counts what log returns, so 0 proves it returns nothing; the number, nil
    // and table after the channel are accepted.
    ASSERT_EQ(luaL_dostring(L, "return select('#', LogManager.log('InfoChannel', 1, nil, {}, 'text'))"), 0)
        << lua_tostring(L, -1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lua_tointeger(L, -1), 0);  // no results
    lua_pop(L, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");

    for (const char* channel : {"WarningChannel", "ErrorChannel", "ScriptChannel", "SpecialWarningChannel",
                                "PerformanceChannel"})
        EXPECT_EQ(luaL_dostring(L, ("LogManager.log('" + std::string(channel) + "', 'x')").c_str()), 0) << channel;

    // An unknown channel is a Lua error whose message names the refused option.
    ASSERT_NE(luaL_dostring(L, "LogManager.log('DebugChannel', 1)"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("invalid option 'DebugChannel'"), std::string::npos);
    lua_pop(L, 1);
    ASSERT_NE(luaL_dostring(L, "LogManager.log()"), 0);
    lua_pop(L, 1);
}

TEST(QuivranceLogListener, OgreMessagesReachNoFileAndNoOutput) {
    auto* logManager = Ogre::LogManager::getSingletonPtr();
    std::unique_ptr<Ogre::LogManager> owned;
    if (!logManager) {
        owned = std::make_unique<Ogre::LogManager>();
        logManager = owned.get();
    }
    const std::string name = "ogreDefaultLog";
    // Any leftover file is removed first, so the check below proves this log wrote none.
    std::filesystem::remove(name);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Not the default log, no debugger output and file output suppressed, so anything printed or
    // written could only come through the listener.
    Ogre::Log* log = logManager->createLog(name, false, false, true);
    log->addListener(&QuivranceLogListener::instance());
    // The most detailed level, so trivial messages pass the log's filter and reach the listener
    // too.
    log->setLogDetail(Ogre::LL_BOREME);
    for (auto level : {Ogre::LML_TRIVIAL, Ogre::LML_NORMAL, Ogre::LML_WARNING, Ogre::LML_CRITICAL})
        log->logMessage("a message nobody reads", level);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(name));

    // An error of OGRE's script compiler is the game's data gone wrong: one
    // data error line naming the file, written once however often it comes.
    qv::core::forgetReportedLines();
    // The record of reported lines was just cleared, so an earlier report cannot hide this one; of
    // the three identical messages only the first is printed.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        log->logMessage("Error: ScriptCompiler - fewer parameters expected in ./level/a.material(21): ambient must "
                        "have at most 4 parameters",
                        Ogre::LML_CRITICAL);
    // Built from the file and line in parentheses ('./level/a.material', 21), then the
    // description, then the detail after the colon.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in ./level/a.material: line 21: fewer parameters expected: ambient must have at most 4 "
              "parameters\n");
    // Cleared again so this report does not hide the same line in a later test.
    qv::core::forgetReportedLines();
    logManager->destroyLog(log);
}

TEST(QuivranceLogListener, ScriptCompilerErrorsAreReadIntoFileAndLine) {
    // Each case gives the message, whether it is read, and the expected file and text. The second
    // case has a file name holding parentheses and a detail ending in '(2)': the line comes from
    // the '(7)' that a colon follows. Messages of several lines, without a file, without the
    // ScriptCompiler prefix, or empty are not read.
    struct Case {
        const char* message;
        bool read;
        const char* file;
        const char* text;
    } cases[] = {
        {"Error: ScriptCompiler - object allocation error in ./media/fx.compositor(1)", true, "./media/fx.compositor",
         "line 1: object allocation error"},
        {"Error: ScriptCompiler - unexpected token in my (old) file.material(7): 'x' (2)", true,
         "my (old) file.material", "line 7: unexpected token: 'x' (2)"},
        {"Error: ScriptCompiler - invalid parameters in a.program(3)\nsecond line", false, "", ""},
        {"Error: ScriptCompiler - object allocation error", false, "", ""},
        {"Error loading texture x.png in a.material(3)", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string file, text;
        EXPECT_EQ(QuivranceLogListener::readScriptCompilerError(c.message, file, text), c.read) << c.message;
        if (!c.read) continue;
        EXPECT_EQ(file, c.file) << c.message;
        EXPECT_EQ(text, c.text) << c.message;
    }
}
