// The list of `config` keys the engine reads, against the engine's sources;
// the check of every key at start-up; and the report of keys that nothing
// reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <sstream>

#include "LuaTestSupport.h"
#include "Quivrance/Core/ConfigKeys.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/ErrorReport.h"

namespace {

// Every key the sources under src/ read through a config reader (or one of
// the small wrappers over them), by its literal name.
std::set<std::string> keysReadBySources() {
    const std::regex reader(
        R"re((?:getConfig\w*|config(?:Switch|WholeNumber|Number|Text|Option|OptionText|Vector|Bool))\s*\(\s*"(\w+)")re");
    std::set<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QV_PROJECT_DIR "/src")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), reader), end; it != end; ++it)
            keys.insert((*it)[1].str());
    }
    return keys;
}

TEST(ConfigKeysTest, TheListHoldsEveryKeyTheEngineReadsAndNothingElse) {
    const std::set<std::string> read = keysReadBySources();
    ASSERT_GT(read.size(), 40u);  // the pattern still finds the readers
    for (const std::string& key : read) EXPECT_TRUE(qv::core::isEngineConfigKey(key)) << key << " is read, not listed";
    for (const qv::core::ConfigKey& key : qv::core::engineConfigKeys())
        EXPECT_TRUE(read.count(key.name)) << key.name << " is listed, never read";
}

// The reference a game's author reads lists every key, each in a row of its
// own, and no key the engine does not read.
TEST(ConfigKeysTest, TheReferenceDescribesEveryKey) {
    std::ifstream file(QV_PROJECT_DIR "/docs/reference/configuration.md");
    ASSERT_TRUE(file) << "docs/reference/configuration.md is missing";
    std::set<std::string> documented;
    const std::regex row(R"re(^\| `(\w+)` \|)re");
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        if (std::regex_search(line, match, row)) documented.insert(match[1].str());
    }
    for (const qv::core::ConfigKey& key : qv::core::engineConfigKeys())
        EXPECT_TRUE(documented.count(key.name)) << key.name << " is not in docs/reference/configuration.md";
    for (const std::string& key : documented)
        EXPECT_TRUE(qv::core::isEngineConfigKey(key)) << key << " is documented, not read";
}

using ConfigCheckTest = LuaManagerFixture;

// The start-up's check reads every key: a value of the wrong kind in any of
// them is refused in the one plain form, naming the key; a text of another
// kind is said and reads as "".
TEST_F(ConfigCheckTest, EveryKeyOfTheWrongKindIsRefusedNamingIt) {
    using qv::core::ConfigKind;
    run("config = {}");
    EXPECT_NO_THROW(qv::core::checkConfiguration());
    for (const qv::core::ConfigKey& key : qv::core::engineConfigKeys()) {
        SCOPED_TRACE(key.name);
        // What each kind must not hold, and how its error goes on.
        const std::string wrong = key.kind == ConfigKind::Switch   ? "'no'"
                                  : key.kind == ConfigKind::Option ? "'Zip'"
                                  : key.kind == ConfigKind::Vector ? "{0, 'down', 0}"
                                  : key.kind == ConfigKind::Text   ? "true"
                                                                   : "'800px'";
        const std::string expected =
            key.kind == ConfigKind::Switch   ? "config." + key.name + " is a string (\"no\"): it must be true or false"
            : key.kind == ConfigKind::Option ? "config." + key.name + " is a string (\"Zip\"): it must be one of \""
            : key.kind == ConfigKind::Vector ? "config." + key.name + "[2] is a string (\"down\"): it must be a number from "
            : key.kind == ConfigKind::Text   ? "config." + key.name + " is a boolean (true): it must be a string (it reads as \"\")\n"
            : key.kind == ConfigKind::Number && !key.ranged ? "config." + key.name + " is a string (\"800px\"): it must be a number"
                                                           : "config." + key.name + " is a string (\"800px\"): it must be a ";
        run("config = { " + key.name + " = " + wrong + " }");
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        try {
            qv::core::checkConfiguration();
            EXPECT_EQ(key.kind, ConfigKind::Text) << "taken";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        if (key.kind == ConfigKind::Text) {
            EXPECT_EQ(said, expected);
        }
        EXPECT_EQ(lua_gettop(L), 0);
    }
    qv::core::forgetReportedLines();
}

// A refused text is quoted in one line of bounded length: a script's
// hundred megabytes, or a line end, do not reach the error stream whole.
TEST_F(ConfigCheckTest, ARefusedTextIsQuotedInOneBoundedLine) {
    const auto refusal = [&](const std::string& value) -> std::string {
        run("config = { window_width = " + value + " }");
        try {
            qv::core::checkConfiguration();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "taken";
    };
    const std::string huge = refusal("string.rep('x', 1e7) .. '\\n[fake] line'");
    EXPECT_LT(huge.size(), 5000u);
    EXPECT_EQ(huge.rfind("config.window_width is a string (\"xxx", 0), 0u) << huge.substr(0, 100);
    EXPECT_NE(huge.find(" bytes in all]\"): it must be"), std::string::npos) << huge.substr(std::min<std::size_t>(huge.size(), 4000));
    EXPECT_EQ(huge.find('\n'), std::string::npos);
    const std::string twoLines = refusal("'a\\nb'");
    EXPECT_EQ(twoLines.rfind("config.window_width is a string (\"a\\nb\"): it must be", 0), 0u) << twoLines;
}

TEST_F(ConfigCheckTest, KeysAreReadByTheirRangesAndDefaults) {
    run("config = { frameCatchUpCount = 2.9, GMV_maxCurvePixelError = 1e-9, bullet_gravity = { 0, -2 } }");
    EXPECT_EQ(qv::core::configWholeNumber("frameCatchUpCount"), 2);
    EXPECT_EQ(qv::core::configNumber("GMV_maxCurvePixelError"), 1e-9);
    EXPECT_EQ(qv::core::configVector("bullet_gravity"), (std::array<float, 3>{0, -2, 0}));
    EXPECT_EQ(qv::core::configVector("bullet_worldAabbMax"), (std::array<float, 3>{10000, 10000, 10000}));
    EXPECT_EQ(qv::core::configOptionText("archive_type"), "FileSystemWithXMLFat");
    EXPECT_EQ(qv::core::configNumber("ConsoleAspectRatio", 1.5), 1.5);
    EXPECT_THROW(qv::core::configSwitch("window_width"), std::logic_error);
    EXPECT_THROW(qv::core::configSwitch("no_such_key"), std::logic_error);
    // A world box whose upper corner is not above its lower one has no size.
    run("config = { bullet_worldAabbMin = { 0, 0, 0 }, bullet_worldAabbMax = { 1, 0, 1 } }");
    try {
        qv::core::checkConfiguration();
        ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "config.bullet_worldAabbMax must be above config.bullet_worldAabbMin on every axis; "
                               "on y it is not");
    }
}

TEST(ConfigKeysTest, KeysNothingReadsAreReportedOnce) {
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_dostring(L, "config = { window_width = 640, window_widht = 800, [1] = 'x', playIntro = false,"
                               " shadowIntensity = 0.5 }"),
              0);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::core::reportIgnoredConfig(L);
    qv::core::reportIgnoredConfig(L);
    const std::string written = testing::internal::GetCapturedStderr();
    qv::core::forgetReportedLines();
    std::multiset<std::string> lines;
    std::istringstream stream(written);
    for (std::string line; std::getline(stream, line);) lines.insert(line);
    EXPECT_EQ(lines, (std::multiset<std::string>{
                         "config.shadowIntensity is not a key the engine reads; it has no effect",
                         "config.window_widht is not a key the engine reads; it has no effect",
                     }));
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
}

// A `config` that is no table is read as holding no key, which is said.
TEST(ConfigKeysTest, AConfigThatIsNoTableIsSaidOnce) {
    const struct {
        const char* setup;
        const char* line;
    } cases[] = {
        {"config = 5", "config is a number (5): it must be a table (every key takes its default)\n"},
        {"config = 'big'", "config is a string (\"big\"): it must be a table (every key takes its default)\n"},
        {"config = nil", "config is nil: it must be a table (every key takes its default)\n"},
    };
    for (const auto& c : cases) {
        lua_State* L = luaL_newstate();
        ASSERT_EQ(luaL_dostring(L, c.setup), 0);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        qv::core::reportIgnoredConfig(L);
        qv::core::reportIgnoredConfig(L);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.setup;
        EXPECT_EQ(lua_gettop(L), 0);
        lua_close(L);
    }
    qv::core::forgetReportedLines();
}

}  // namespace
