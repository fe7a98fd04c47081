// docs/first-game.md, done as a newcomer would: its files written as it
// shows them, its commands run, the game launched plain and packed. The
// walk-through cannot then go wrong without this test failing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LauncherProcess.h"

namespace fs = std::filesystem;

namespace {

struct WalkThrough {
    std::vector<std::pair<std::string, std::string>> files;  // path, text
    std::vector<std::string> commands;                      // shell lines, in order
};

// "File `PATH`:" then a fenced block gives a file; a ```sh block gives
// commands. `$QV/build/bin/` stands for the folder of the built programs.
WalkThrough readWalkThrough(const fs::path& page, const std::string& binaries) {
    std::ifstream in(page);
    WalkThrough walk;
    std::string line, pendingFile;
    while (std::getline(in, line)) {
        if (line.rfind("File `", 0) == 0) {
            pendingFile = line.substr(6, line.find('`', 6) - 6);
            continue;
        }
        if (line.rfind("```", 0) != 0) continue;
        const bool shell = line == "```sh";
        std::string block;
        while (std::getline(in, line) && line.rfind("```", 0) != 0) block += line + "\n";
        if (!pendingFile.empty()) {
            walk.files.emplace_back(pendingFile, block);
            pendingFile.clear();
        } else if (shell) {
            std::istringstream lines(block);
            for (std::string command; std::getline(lines, command);) {
                for (std::size_t at; (at = command.find("$QV/build/bin/")) != std::string::npos;)
                    command.replace(at, 14, binaries + "/");
                walk.commands.push_back(command);
            }
        }
    }
    return walk;
}

bool startsTheGame(const std::string& command) { return command.find("/QvLauncher\"") != std::string::npos; }

// Runs the game in folder, which has saved `landingsBefore` landings so
// far: it reads them back, and saves one more when the crate lands.
void expectTheGameRuns(const fs::path& folder, int landingsBefore) {
    // The game runs until it is stopped: it is stopped once it has had the
    // processor time to drop its crate (Mesa's software renderer draws on
    // the game's own thread, so that the time is the game's), and what it
    // printed by then is read.
    setenv("LP_NUM_THREADS", "0", 1);
    const launchertest::Outcome outcome = launchertest::runProgram(QV_LAUNCHER_BINARY, {"start.lua"}, folder, 8);
    EXPECT_TRUE(outcome.stillRunning) << outcome.output;
    const std::string landings = std::to_string(landingsBefore);
    const std::string saved = std::to_string(landingsBefore + 1);
    for (const std::string& line : {"landings so far\t" + landings + "\n", std::string("the game started\n"),
                                    std::string("the crate landed\n"), "score saved\t" + saved + "\ttrue\t\n",
                                    "the menu shows\tlandings: " + saved + "\n"})
        EXPECT_NE(outcome.output.find(line), std::string::npos) << line << outcome.output;
    EXPECT_EQ(outcome.errors, "");
    // Slot 0 of the save pattern "mygame.sav", beside the start script.
    EXPECT_TRUE(fs::exists(folder / "mygame_0.sav"));
}

TEST(FirstGameTest, TheWalkThroughBuildsAGameThatRunsPlainAndPacked) {
    const WalkThrough walk =
        readWalkThrough(fs::path(QV_SOURCE_ROOT) / "docs" / "first-game.md", QV_PROGRAMS_DIR);
    ASSERT_GE(walk.files.size(), 12u);
    char pattern[] = "/tmp/qv_firstgameXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    for (const auto& [path, text] : walk.files) {
        fs::create_directories((dir / path).parent_path());
        std::ofstream(dir / path) << text;
    }
    setenv("QV", QV_SOURCE_ROOT, 1);
    for (const std::string& command : walk.commands) {
        if (startsTheGame(command)) continue;
        const std::string shell = "cd '" + dir.string() + "' && " + command + " >/dev/null";
        ASSERT_EQ(std::system(shell.c_str()), 0) << command;
    }
    ASSERT_TRUE(fs::exists(dir / "mygame" / "generated" / "movies" / "menu.swf"));
    expectTheGameRuns(dir / "mygame", 0);
    // Run again, the score is read back from the save file.
    expectTheGameRuns(dir / "mygame", 1);
    expectTheGameRuns(dir / "mygame-packed", 0);
    fs::remove_all(dir);
}

}  // namespace
