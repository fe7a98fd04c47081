#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>
#include <utility>

#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/LocalizationFileError.h"
#include "Quivrance/Core/LocalizationLoopError.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ScriptLoopGuard.h"
#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Core/Utf16.h"
#include "tests/support/WithinMoreMemory.h"

using namespace qv::core;
namespace fs = std::filesystem;

namespace {

class LocalizationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = LuaManager::getInstance()->getMainState();
        delete LocalizationManager::peekInstance();
        run("config = {}");
        LocalizationManager::registerLuaClass();
        dir = fs::temp_directory_path() / ("qv-loc-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }

    void TearDown() override {
        delete LocalizationManager::peekInstance();
        fs::remove_all(dir);
    }

    void run(const std::string& code) {
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }

    // Runs code and returns the error message it raised ("" when none).
    std::string runFailing(const std::string& code) {
        if (luaL_dostring(L, code.c_str()) == 0)
            return "";
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return message;
    }

    std::string evaluate(const std::string& expression) {
        const int top = lua_gettop(L);
        EXPECT_EQ(luaL_dostring(L, ("return " + expression).c_str()), 0) << lua_tostring(L, -1);
        std::string value = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_settop(L, top);
        return value;
    }

    std::string write(const std::string& name, const std::string& content) {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    LocalizationManager* manager() { return LocalizationManager::getInstance(); }

    std::string translated(const std::string& key) { return utf16ToUtf8(manager()->translate(key)); }

    lua_State* L = nullptr;
    fs::path dir;
};

const std::string englishFile =
    "_LK = { GREETING = 'Hello \\\\1who\\\\1.', ONLY_UK = 'colour', COUNT = 42, ODD = true }\n"
    "_LKVariables = { 'who' }\n";

}  // namespace

TEST_F(LocalizationManagerTest, ConfigLanguagePicksCodeExactlyAndRunsBuiltInChunk) {
    const struct {
        const char* config;
        const char* code;
        const char* titleWord;  // a word of TXT_SND_ERR in that language
    } cases[] = {
        {"config = { language = 'FR' }", "FR", "p\xC3\xA9riph\xC3\xA9rique"},
        {"config = { language = 'fr' }", "UK", "sound card"},
        {"config = {}", "UK", "sound card"},
        {"config = { language = 'RU' }", "RU", "\xD0\xB7\xD0\xB2\xD1\x83\xD0\xBA"},
        {"config = { language = 'CS' }", "CS", "za\xC5\x99\xC3\xADzen\xC3\xAD"},
    };
    for (const auto& c : cases) {
        delete LocalizationManager::peekInstance();
        run(c.config);
        EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), c.code) << c.config;
        EXPECT_NE(evaluate("LocalizationManager.translate('TXT_SND_ERR')").find(c.titleWord), std::string::npos)
            << c.config;
        EXPECT_EQ(translated("TXT_TITLE_036"), "QvLauncher");
    }
    EXPECT_EQ(translated("NO_SUCH_KEY"), "NO_SUCH_KEY");
}

TEST_F(LocalizationManagerTest, FilesWithAndWithoutByteOrderMarkLoadAlike) {
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
        delete LocalizationManager::peekInstance();
        manager()->loadFile(write("Texts_UK.lua", prefix + englishFile));
        EXPECT_EQ(translated("ONLY_UK"), "colour");
        EXPECT_EQ(translated("COUNT"), "42");
        EXPECT_EQ(translated("ODD"), "");  // neither string nor number: the empty text
        EXPECT_EQ(manager()->fileName(), (dir / "Texts_UK.lua").string());
        // The tables are consumed.
        EXPECT_EQ(evaluate("_LK"), "nil");
        EXPECT_EQ(evaluate("_LKVariables"), "nil");
    }
}

TEST_F(LocalizationManagerTest, TextsThatAreNotUtf8AreSkipped) {
    manager()->loadFile(write("Bad_UK.lua", "_LK = { BAD = 'caf\\233', GOOD = 'caf\\195\\169' }"));
    EXPECT_EQ(translated("BAD"), "BAD");
    EXPECT_EQ(translated("GOOD"), "caf\xC3\xA9");
}

TEST_F(LocalizationManagerTest, VariablesComeFromLocAndAreResetByFiles) {
    manager()->loadFile(write("Texts_UK.lua", englishFile));
    EXPECT_EQ(evaluate("LocalizationManager.translate('GREETING')"), "Hello .");

    run("Loc.who = 'Ann'");
    EXPECT_EQ(evaluate("LocalizationManager.translate('GREETING')"), "Hello Ann.");
    EXPECT_EQ(evaluate("Loc.who"), "nil");  // nothing is stored in the table itself
    run("Loc.who = 7");
    EXPECT_EQ(evaluate("LocalizationManager.translate('GREETING')"), "Hello 7.");
    run("Loc.who = {}");
    EXPECT_EQ(evaluate("LocalizationManager.translate('GREETING')"), "Hello .");

    // Variables quoted inside a value are expanded too.
    run("Loc.who = '\\\\1title\\\\1 Ann' Loc.title = 'Dr'");
    EXPECT_EQ(evaluate("LocalizationManager.translate('GREETING')"), "Hello Dr Ann.");
    // A value that quotes its own variable stops at the nesting bound, with a
    // report naming the file and the key, instead of expanding for ever.
    run("Loc.who = '<\\\\1who\\\\1>'");
    testing::internal::CaptureStderr();
    const std::string looping = evaluate("LocalizationManager.translate('GREETING')");
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(looping, "Hello " + std::string(16, '<') + "\\1who\\1" + std::string(16, '>') + ".");
    EXPECT_NE(report.find("Data error in " + (dir / "Texts_UK.lua").string() +
                          ": the text of GREETING: variables quoted inside values nest more than 16 deep"),
              std::string::npos)
        << report;

    run("Loc.who = 'Bob'");
    manager()->loadFile(write("Texts_UK.lua", englishFile));  // lists 'who' again: reset
    EXPECT_EQ(evaluate("LocalizationManager.translate('GREETING')"), "Hello .");
}

TEST_F(LocalizationManagerTest, SwitchingLanguageLoadsTheFileOfThatLanguage) {
    // Before any file, a switch changes nothing.
    run("LocalizationManager.setCurrentLanguage('FR')");
    EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), "UK");

    write("Texts_FR.lua", "_LK = { GREETING = 'Bonjour \\\\1who\\\\1.' }");
    manager()->loadFile(write("Texts_UK.lua", englishFile));
    run("LocalizationManager.setCurrentLanguage('FR')");
    EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), "FR");
    EXPECT_EQ(manager()->fileName(), (dir / "Texts_FR.lua").string());
    run("Loc.who = 'Zo\xC3\xA9'");
    EXPECT_EQ(evaluate("LocalizationManager.translate('GREETING')"), "Bonjour Zo\xC3\xA9.");
    // A key the French file lacks keeps its English text; the built-in chunk is French.
    EXPECT_EQ(translated("ONLY_UK"), "colour");
    EXPECT_NE(translated("TXT_SND_ERR").find("Aucun"), std::string::npos);
    EXPECT_EQ(manager()->localizedFileName("Voices_UK.ogg"), "Voices_FR.ogg");
}

// Each file runs in a coroutine of its own, where Lua's count of nested C
// calls starts again: a file switching back to one being loaded recursed
// until the process ended in SIGSEGV. The switch is refused at its call, a
// Lua error that stops the file, and the language stays.
TEST_F(LocalizationManagerTest, AFileCannotLoadAFileBeingLoadedAgain) {
    const std::string uk = write("Loop_UK.lua", "_LK = { LOOP = 'uk' }\nLocalizationManager.setCurrentLanguage('UK')\n");
    try {
        manager()->loadFile(uk);
        FAIL() << "a file loading itself again was not refused";
    } catch (const LocalizationLoopError& error) {
        EXPECT_EQ(std::string(error.what()), "[string \"" + uk + "\"]:2: LocalizationManager.setCurrentLanguage(\"UK\") "
                                             "would load \"" + uk + "\" again while that file loads");
    }
    EXPECT_EQ(translated("LOOP"), "LOOP");

    // From a script: French switches to English, which switches to French.
    write("Loop_UK.lua", "LocalizationManager.setCurrentLanguage('FR')\n");
    const std::string fr = write("Loop_FR.lua", "LocalizationManager.setCurrentLanguage('UK')\n");
    const std::string refused = runFailing("LocalizationManager.setCurrentLanguage('FR')");
    EXPECT_NE(refused.find("[string \"" + uk + "\"]:1: LocalizationManager.setCurrentLanguage(\"FR\") would load \"" +
                           fr + "\" again while that file loads"),
              std::string::npos)
        << refused;
    EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), "UK");
    EXPECT_EQ(manager()->fileName(), uk);
}

TEST_F(LocalizationManagerTest, ErrorsAreReportedAndLoseNothing) {
    manager()->loadFile(write("Texts_UK.lua", englishFile));

    // A language whose file is missing: a clear error, the language stays.
    const std::string missing = runFailing("LocalizationManager.setCurrentLanguage('GER')");
    EXPECT_NE(missing.find("Texts_GER.lua"), std::string::npos) << missing;
    EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), "UK");

    // One whose file a symbolic link leads out of its folder (the game's) is
    // not read, as a missing one.
    const fs::path beside = fs::temp_directory_path() / ("qv-loc-beside-" + std::to_string(getpid()) + ".lua");
    std::ofstream(beside) << "_LK = { ONLY_UK = 'read from beside' }";
    fs::create_symlink(beside, dir / "Texts_IT.lua");
    const std::string linked = runFailing("LocalizationManager.setCurrentLanguage('IT')");
    fs::remove(beside);
    EXPECT_NE(linked.find("Texts_IT.lua\": it lies outside its folder"), std::string::npos) << linked;
    EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), "UK");
    EXPECT_EQ(translated("ONLY_UK"), "colour");

    // A FIFO in a language file's place held the game at its open for ever;
    // it is said as what it is, at once, as a folder is.
    ASSERT_EQ(::mkfifo((dir / "Texts_SP.lua").c_str(), 0644), 0);
    fs::create_directory(dir / "Texts_NL.lua");
    for (const auto& [code, kind] : {std::pair<std::string, std::string>{"SP", "a FIFO"}, {"NL", "a folder"}}) {
        const std::string refused = runFailing("LocalizationManager.setCurrentLanguage('" + code + "')");
        EXPECT_NE(refused.find("Texts_" + code + ".lua\": it is " + kind +
                               ", not a file: language files are read from files only"),
                  std::string::npos)
            << refused;
        EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), "UK");
    }

    const std::string badCode = runFailing("LocalizationManager.setCurrentLanguage('EN')");
    EXPECT_NE(badCode.find("invalid option 'EN'"), std::string::npos) << badCode;

    // Syntax and run-time errors carry Lua's message; earlier texts stay.
    const std::string broken = write("Broken_UK.lua", "_LK = { X = 'y' ");
    try {
        manager()->loadFile(broken);
        FAIL() << "no error for a syntax error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Broken_UK.lua"), std::string::npos) << error.what();
    }
    EXPECT_THROW(manager()->loadFile(write("Fails_UK.lua", "error('stop here')")), std::runtime_error);
    EXPECT_EQ(translated("ONLY_UK"), "colour");
    EXPECT_THROW(manager()->loadFile((dir / "absent.lua").string()), std::runtime_error);
    EXPECT_THROW(manager()->loadFile(dir.string()), std::runtime_error);  // a folder
    EXPECT_NO_THROW(manager()->loadFile(""));
}

// A language file is judged by its size before any of it is read: one
// byte past a language file's bound (a sparse file of NULs, which cost 48 s
// and 4 GB at 2,000 MB before Lua's syntax error) is refused naming the
// file, its size and the bound, and the language stays; one at the bound
// is read, and Lua says what it makes of its NULs.
TEST_F(LocalizationManagerTest, ALanguageFilePastItsBoundIsRefusedFromItsSize) {
    manager()->loadFile(write("Texts_UK.lua", englishFile));
    const std::uint64_t bound = qv::platform::kLanguageFileBytes;
    for (const auto& [code, size] : {std::pair<std::string, std::uint64_t>{"FR", bound + 1}, {"SP", bound}}) {
        const fs::path file = dir / ("Texts_" + code + ".lua");
        std::ofstream(file).close();
        fs::resize_file(file, size);
        const std::string refused = runFailing("LocalizationManager.setCurrentLanguage('" + code + "')");
        const std::string past = "Texts_" + code + ".lua\": it has " + std::to_string(size) +
                                 " bytes, more than the " + std::to_string(bound) + " a language file may have";
        EXPECT_EQ(refused.find(past) != std::string::npos, size > bound) << refused;
        EXPECT_EQ(refused.find("a language file may have") != std::string::npos, size > bound) << refused;
        if (size > bound) {
            EXPECT_EQ(evaluate("LocalizationManager.currentLanguage()"), "UK");
        } else {
            EXPECT_NE(refused.find("Texts_SP.lua"), std::string::npos) << refused;  // Lua's words of its NULs
        }
    }
}

// Lua running out of memory while it parses a language file said "not
// enough memory", naming nothing: it is said as that file, as a file that
// cannot be read, and the game goes on with the memory the parse took back
// (the next file loads).
TEST_F(LocalizationManagerTest, MemoryRunningOutWhileALanguageFileIsParsedIsSaidAsThatFile) {
    if (!qvtest::addressSpaceLimitsApply()) GTEST_SKIP() << "a sanitizer's runtime does not run under an address-space limit";
    // Each load in a process started anew: what the tests before left free
    // would be room beyond the limit.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    manager()->loadFile(write("Texts_UK.lua", englishFile));
    const std::string next = write("Next_UK.lua", "_LK = { NEXT = 'read' }");
    // Read in 24 MB or 40 MB (blocks past 32 MB mapped of their own, not
    // taken from what earlier tests left free); Lua's lexer holds the string
    // in a buffer of doubling size beside, then makes it, and its text is
    // taken as UTF-16. Of 40 MB, a copy of the text without its byte order
    // mark ran out first, unsaid (std::bad_alloc, which the index took for
    // its own: the game's index cannot be opened).
    for (const std::size_t textBytes : {24u << 20, 40u << 20}) {
        // Written a MiB at a time: a block of the text freed here would be
        // room the child process finds free beyond its limit.
        const std::string vast = (dir / "Vast_UK.lua").string();
        {
            std::ofstream file(vast, std::ios::binary);
            file << "\xEF\xBB\xBF_LK = { VAST = '";
            const std::string piece(1u << 20, 'x');
            for (std::size_t written = 0; written < textBytes; written += piece.size()) file << piece;
            file << "' }";
        }
        const std::uintmax_t size = fs::file_size(vast);
        EXPECT_EXIT(qvtest::exitWithinMoreMemory(64ull << 20,
                                                 [&] {
                                                     try {
                                                         manager()->loadFile(vast);
                                                         return 1;
                                                     } catch (const LocalizationFileError& error) {
                                                         std::cerr << error.what() << std::endl;
                                                     } catch (const std::exception& error) {
                                                         std::cerr << error.what() << std::endl;
                                                         return 2;
                                                     }
                                                     try {
                                                         manager()->loadFile(next);
                                                         return translated("NEXT") == "read" ? 0 : 3;
                                                     } catch (const std::exception&) {
                                                         return 4;
                                                     }
                                                 }),
                    testing::ExitedWithCode(0),
                    // In a folder of the process's own.
                    "Cannot open localization file \".*/Vast_UK\\.lua\": the memory ran out while (parsing its " +
                        std::to_string(size - 3) + " bytes of Lua|taking its texts)")
            << "a text of " << textBytes << " bytes";
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// A language's file swapped, over and over while the language is switched,
// between the game's file and a link to a Lua file outside the game's
// folder: the file was placed, then opened again by its path, and now and
// then the outside file ran in the game's Lua state. Each switch runs the
// game's file or is refused, never the file outside.
TEST_F(LocalizationManagerTest, AFileSwappedForALinkOutWhileSwitchedToNeverRunsTheFileOutside) {
    manager()->loadFile(write("Swap_UK.lua", "_LK = { WHO = 'game' }"));
    write("Swap_FR.lua", "_LK = { WHO = 'jeu' }");
    const fs::path outside = fs::temp_directory_path() / ("qv-loc-outside-" + std::to_string(getpid()) + ".lua");
    std::ofstream(outside) << "_LK = { WHO = 'outside' }";
    fs::create_symlink(outside, dir / "Swap_FR.swap");
    const std::string french = (dir / "Swap_FR.lua").string(), swap = (dir / "Swap_FR.swap").string();
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, french.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    std::map<std::string, int> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int call = 0; std::chrono::steady_clock::now() < until; ++call) {
        try {
            manager()->setCurrentLanguage(0);  // FR
            ++seen[translated("WHO")];
        } catch (const LocalizationFileError&) {
            ++seen["(refused)"];
        }
        if (call >= 5000 && seen.count("jeu") && seen.count("(refused)")) break;
    }
    stop = true;
    swapper.join();
    fs::remove(outside);
    EXPECT_EQ(seen["outside"], 0);
    EXPECT_GT(seen["jeu"], 0) << "never read, so never raced";
    EXPECT_GT(seen["(refused)"], 0) << "never refused, so never raced";
}

// A language file that looped without end was stopped by the loop guard,
// which then failed the main state for the rest of the frame: the game's
// index said the game runs on, and the launch ended on loading "main". A
// file that failed also left its _LK behind, whose texts a later file
// that adds to _LK took for its own.
TEST_F(LocalizationManagerTest, AFileThatFailsLeavesNothingBehindForTheScriptsThatFollow) {
    const std::uint64_t limit = ScriptLoopGuard::instructionLimit();
    ScriptLoopGuard::setInstructionLimit(1000000);
    ScriptLoopGuard::newFrame();
    try {
        manager()->loadFile(write("Loops_UK.lua", "_LK = { LOOPED = 'looped' } while true do end"));
        ADD_FAILURE() << "no error for a file that loops";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Lua instructions without giving control back"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(runFailing("stillRunning = true"), "");
    // Nor the coroutines Lua makes later where the file's coroutine was.
    lua_gc(L, LUA_GCCOLLECT, 0);
    const int top = lua_gettop(L);
    for (int i = 0; i < 8; ++i) {
        lua_State* later = lua_newthread(L);
        ASSERT_EQ(luaL_loadstring(later, "for i = 1, 100000 do end stillRunning = true"), 0);
        EXPECT_EQ(lua_pcall(later, 0, 0, 0), 0) << lua_tostring(later, -1);
    }
    lua_settop(L, top);
    ScriptLoopGuard::setInstructionLimit(limit);
    ScriptLoopGuard::newFrame();

    EXPECT_THROW(manager()->loadFile(write("Fails_UK.lua", "_LK = { STALE = 'stale' } _LKVariables = { 'v' } error('x')")),
                 std::runtime_error);
    EXPECT_EQ(evaluate("tostring(_LK) .. tostring(_LKVariables)"), "nilnil");
    manager()->loadFile(write("Adds_UK.lua", "_LK = _LK or {} _LK.ADDED = 'added'"));
    EXPECT_EQ(translated("ADDED"), "added");
    EXPECT_EQ(translated("STALE"), "STALE");
    EXPECT_EQ(translated("LOOPED"), "LOOPED");
}

TEST_F(LocalizationManagerTest, PublishesItsEntryCount) {
    manager()->loadFile(write("Texts_UK.lua", englishFile));
    Statistics statistics;
    manager()->notify(statistics);
    const auto& entry = statistics.child("Quivrance").child("Localization Entries");
    EXPECT_EQ(entry.value(), 10u + manager()->translationCount());
    EXPECT_EQ(manager()->translationCount(), 8u);  // 4 built-in keys + 4 of the file
    EXPECT_TRUE(manager()->release());
    EXPECT_EQ(manager()->translationCount(), 0u);
}
