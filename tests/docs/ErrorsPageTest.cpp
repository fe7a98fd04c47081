// docs/errors.md's examples made by the code that says them: the launcher
// run on start scripts that hold each mistake, its error stream and exit
// code read as a maker reads them. The launcher brings OGRE's window up
// before it runs the start script: the runs have a display of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Platform/Report/RepeatedLines.h"
#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"
#include "tests/docs/MarkdownPages.h"
#include "tests/launcher/LauncherProcess.h"
#include "tests/support/OwnDisplay.h"
#include "tools/TextureWriters/PictureWriters.h"

namespace fs = std::filesystem;

namespace {

class ErrorsPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display = new qvtest::OwnDisplay;
        if (!display->name().empty()) setenv("DISPLAY", display->name().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }

    void SetUp() override {
        if (display->name().empty()) GTEST_SKIP() << "Xvfb (package xvfb) did not start";
        page = docstest::squeezed(docstest::readPage(fs::path(QV_SOURCE_ROOT) / "docs" / "errors.md"));
        ASSERT_FALSE(page.empty()) << "docs/errors.md is missing";
        char pattern[] = "/tmp/qv_docs_errorsXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (!folder.empty()) fs::remove_all(folder);
    }

    // The launcher's outcome on a start script of these lines.
    launchertest::Outcome launch(const std::string& startScript) {
        std::ofstream(folder / "start.lua") << startScript;
        return launchertest::runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, folder, 60);
    }

    static qvtest::OwnDisplay* display;
    std::string page;
    fs::path folder;
};

qvtest::OwnDisplay* ErrorsPageTest::display = nullptr;

// A start script's mistake ends the launch with exit code 1 and the line the
// page shows, before any game script runs.
TEST_F(ErrorsPageTest, StartUpMistakesEndTheLaunchWithThePagesLine) {
    const struct {
        const char* script;
        const char* line;
    } cases[] = {
        {"config.window_width = -5", "config.window_width is -5: it must be a whole number from 1 to 16384"},
        {"config.window_width = '800px'",
         "config.window_width is a string (\"800px\"): it must be a whole number from 1 to 16384"},
        {"config.playIntro = 'no'", "config.playIntro is a string (\"no\"): it must be true or false"},
        {"config.archive_type = 'Zip'",
         "config.archive_type is a string (\"Zip\"): it must be one of \"FileSystemWithXMLFat\", \"DataManager\", "
         "\"BinarizedArchive\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_NE(page.find(c.line), std::string::npos) << "docs/errors.md does not show: " << c.line;
        const launchertest::Outcome outcome = launch(std::string(c.script) + "\n");
        EXPECT_FALSE(outcome.stillRunning);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_NE(docstest::squeezed(outcome.errors).find(c.line), std::string::npos) << outcome.errors;
    }
}

// Lines said while the launch goes on to its next check: each is on the
// error stream of a launch that a later mistake ends.
TEST_F(ErrorsPageTest, KeysReadAsSomethingElseAreSaidAndTheCheckGoesOn) {
    const char* const lines[] = {
        "config.window_widht is not a key the engine reads; it has no effect",
        "config.saveFile_path is a boolean (true): it must be a string (it reads as \"\")",
    };
    const launchertest::Outcome outcome =
        launch("config.window_widht = 800\nconfig.saveFile_path = true\nconfig.window_width = -5\n");
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    for (const char* line : lines) {
        EXPECT_NE(page.find(line), std::string::npos) << "docs/errors.md does not show: " << line;
        EXPECT_NE(docstest::squeezed(outcome.errors).find(line), std::string::npos) << outcome.errors;
    }
}

// The page's exit codes: 1 for a start script that does not load, 0 and
// nothing on the error stream for --help.
TEST_F(ErrorsPageTest, ExitCodesAreThePages) {
    EXPECT_NE(page.find("| 1 | the game cannot start"), std::string::npos);
    const launchertest::Outcome syntax = launch("config.window_width = = 3\n");
    EXPECT_EQ(syntax.exitCode, 1) << syntax.output;
    EXPECT_NE(syntax.errors.find("start.lua"), std::string::npos) << syntax.errors;

    const std::string missing = "Cannot open the start script \"nosuch.lua\": ";
    EXPECT_NE(page.find("Cannot open the start script \"PATH\": REASON"), std::string::npos);
    const launchertest::Outcome none = launchertest::runProgram(QV_LAUNCHER_BINARY, {"nosuch.lua"}, folder, 60);
    EXPECT_EQ(none.exitCode, 1) << none.output;
    EXPECT_NE(none.errors.find(missing), std::string::npos) << none.errors;

    EXPECT_NE(page.find("| 0 | `--help` |"), std::string::npos);
    const launchertest::Outcome help = launchertest::runProgram(QV_LAUNCHER_BINARY, {"--help"}, folder, 60);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.errors, "");
    EXPECT_NE(help.output.find("usage: QvLauncher"), std::string::npos);
}

// Examples formed by the functions that say them, as the page shows them.
TEST(ErrorsPageLinesTest, LinesAreFormedAsThePageShowsThem) {
    const std::string page = docstest::squeezed(docstest::readPage(fs::path(QV_SOURCE_ROOT) / "docs" / "errors.md"));
    ASSERT_FALSE(page.empty());
    // A picture claiming more than its bound, said before OGRE allocates.
    const std::string said = qv::loader::textureHeaderProblem(qv::tools::dds(65536, 65536, "DXT1", 64), "dds");
    EXPECT_NE(page.find("Data error in rock.dds: " + said + "; the picture is not loaded"), std::string::npos)
        << said;
    // A long line is cut and says its length; control characters are escaped.
    std::string line(5000, 'x');
    qv::platform::RepeatedLines::cut(line);
    EXPECT_EQ(line.size(), qv::platform::RepeatedLines::kMaxLineBytes + std::string(" [... 5000 bytes in all]").size());
    EXPECT_EQ(line.substr(line.size() - 24), " [... 5000 bytes in all]");
    EXPECT_NE(page.find("ending in `[... N bytes in all]`"), std::string::npos);
    std::string controls = "a\nb\rc\td\x01";
    qv::platform::RepeatedLines::escapeControls(controls);
    EXPECT_EQ(controls, "a\\nb\\rc\\td\\x01");
    EXPECT_NE(page.find("(`\\n`, `\\r`, `\\t` and `\\xHH`)"), std::string::npos);
}

}  // namespace
