// The list of `config` keys the engine reads, against the engine's sources,
// and the report of keys that nothing reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "Quivrance/Core/ConfigKeys.h"
#include "Quivrance/Core/ErrorReport.h"

namespace {

// Every key the sources under src/ read through a config getter (or one of
// the small wrappers over them), by its literal name.
std::set<std::string> keysReadBySources() {
    const std::regex reader(R"re((?:getConfig\w*|configBool|configVector\(lua,)\s*\(?\s*"(\w+)")re");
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
    const std::vector<std::string>& listed = qv::core::engineConfigKeys();
    for (const std::string& key : read) EXPECT_TRUE(qv::core::isEngineConfigKey(key)) << key << " is read, not listed";
    for (const std::string& key : listed) EXPECT_TRUE(read.count(key)) << key << " is listed, never read";
}

// The reference a game's author reads lists every key, each in a row of its
// own, and no key the engine does not read.
TEST(ConfigKeysTest, TheReferenceDescribesEveryKey) {
    std::ifstream file(QV_PROJECT_DIR "/docs/configuration.md");
    ASSERT_TRUE(file) << "docs/configuration.md is missing";
    std::set<std::string> documented;
    const std::regex row(R"re(^\| `(\w+)` \|)re");
    for (std::string line; std::getline(file, line);) {
        std::smatch match;
        if (std::regex_search(line, match, row)) documented.insert(match[1].str());
    }
    for (const std::string& key : qv::core::engineConfigKeys())
        EXPECT_TRUE(documented.count(key)) << key << " is not in docs/configuration.md";
    for (const std::string& key : documented)
        EXPECT_TRUE(qv::core::isEngineConfigKey(key)) << key << " is documented, not read";
}

TEST(ConfigKeysTest, KeysNothingReadsAreReportedOnce) {
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_dostring(L, "config = { window_width = 640, window_widht = 800, [1] = 'x', playIntro = false,"
                               " shadowIntensity = 0.5 }"),
              0);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::core::reportUnknownConfigKeys(L);
    qv::core::reportUnknownConfigKeys(L);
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

}  // namespace
