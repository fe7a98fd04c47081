// docs/reference/tools.md against the tools themselves: each tool's usage,
// as it writes it for --help (or for arguments it cannot take), stands in
// a code block of the page.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/docs/MarkdownPages.h"
#include "tests/launcher/LauncherProcess.h"

namespace fs = std::filesystem;

namespace {

TEST(ToolsPageTest, EachToolsUsageIsOnThePage) {
    const std::string page = docstest::readPage(fs::path(QV_SOURCE_ROOT) / "docs" / "reference" / "tools.md");
    ASSERT_FALSE(page.empty()) << "docs/reference/tools.md is missing";
    std::vector<std::string> blocks;
    for (const std::string& block : docstest::codeBlocksOf(page)) blocks.push_back(docstest::squeezed(block));
    const fs::path bin = QV_PROGRAMS_DIR;
    // Each answers --help with its usage on standard output and exit code 0.
    const char* const tools[] = {
        "QvLauncher",   "ArchiveBuilder", "gmvrun",         "QvDemoMovies", "QvDemoMedia", "QvDemoAssets",
        "QvMediaSeeds", "QvTextureSeeds", "QvVideoSeeds",   "qvsavefile",   "qvbinarize",
    };
    for (const char* tool : tools) {
        SCOPED_TRACE(tool);
        EXPECT_NE(page.find("## " + std::string(tool) + "\n"), std::string::npos) << "no section for the tool";
        const launchertest::Outcome run =
            launchertest::runProgram((bin / tool).string(), {"--help"}, fs::temp_directory_path(), 60);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        const std::string usage = docstest::squeezed(run.output);
        ASSERT_FALSE(usage.empty());
        bool shown = false;
        for (const std::string& block : blocks) shown = shown || block.find(usage) != std::string::npos;
        EXPECT_TRUE(shown) << "the page does not show the usage:\n" << usage;
    }
}

}  // namespace
