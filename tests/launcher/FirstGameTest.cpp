// docs/first-game.md, done as a newcomer would: its files written and its
// commands typed in the order the page shows them, in one shell that starts
// in the repository's folder with no `QV`, the game launched plain and
// packed where the page launches it, and its window looked at. The
// walk-through cannot then go wrong without this test failing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LauncherProcess.h"
#include "tests/demo_render/WindowBand.h"
#include "tests/support/OwnDisplay.h"

namespace fs = std::filesystem;

namespace {

// A step of the page: a file it shows ("File `PATH`:" then a fenced block),
// or one line of a ```sh block.
struct WalkStep {
    bool isFile = false;
    std::string text;  // the command line, or the file's text
    fs::path path;     // a file's path, from the shell's folder at that step
};

// `$QV/build/bin/` stands for the folder of the built programs.
std::vector<WalkStep> readWalkSteps(const fs::path& page, const std::string& binaries) {
    std::ifstream in(page);
    std::vector<WalkStep> steps;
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
            steps.push_back({true, block, pendingFile});
            pendingFile.clear();
        } else if (shell) {
            std::istringstream lines(block);
            for (std::string command; std::getline(lines, command);) {
                for (std::size_t at; (at = command.find("$QV/build/bin/")) != std::string::npos;)
                    command.replace(at, 14, binaries + "/");
                steps.push_back({false, command, {}});
            }
        }
    }
    return steps;
}

// A newcomer's terminal: one bash that reads the commands one after the
// other, so that a `cd` or an `export` holds for those after it. Their
// output goes to a log; after each, the shell says its status and folder on
// a pipe of its own.
class WalkShell {
public:
    WalkShell(const fs::path& start, const fs::path& home, const fs::path& log) {
        // Closed on exec: the shell keeps only its own ends, or it would
        // never see its input end.
        int commands[2], answers[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            FILE* out = std::fopen(log.c_str(), "ae");
            if (!out || chdir(start.c_str()) != 0) _exit(126);
            dup2(commands[0], 0);
            dup2(answers[1], 3);
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
            setenv("HOME", home.c_str(), 1);
            unsetenv("QV");
            execlp("bash", "bash", "--norc", "--noprofile", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(commands[0]);
        close(answers[1]);
        commands_ = fdopen(commands[1], "w");
        answers_ = fdopen(answers[0], "r");
    }
    ~WalkShell() {
        if (commands_) std::fclose(commands_);
        if (answers_) std::fclose(answers_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    WalkShell(const WalkShell&) = delete;
    WalkShell& operator=(const WalkShell&) = delete;

    // The command's exit status; -1 when the shell has gone.
    int run(const std::string& command) {
        if (!commands_ || !answers_) return -1;
        // Commands read nothing: the shell's input is the test's.
        std::fprintf(commands_, "{ %s\n} </dev/null\nprintf '%%d %%s\\n' \"$?\" \"$PWD\" >&3\n", command.c_str());
        std::fflush(commands_);
        char line[4096];
        if (!std::fgets(line, sizeof line, answers_)) return -1;
        std::string answer(line);
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        const std::size_t space = answer.find(' ');
        folder_ = answer.substr(space + 1);
        return std::atoi(answer.c_str());
    }
    fs::path folder() const { return folder_; }

private:
    pid_t pid_ = -1;
    FILE* commands_ = nullptr;
    FILE* answers_ = nullptr;
    fs::path folder_;
};

// A command line that starts the game: the shell's part before the launcher
// (`cd mygame &&`), and the launcher's arguments.
struct GameStart {
    std::string before;
    std::vector<std::string> arguments;
};

bool splitGameStart(const std::string& command, const std::string& binaries, GameStart& start) {
    const std::string launcher = "\"" + binaries + "/QvLauncher\"";
    const std::size_t at = command.find(launcher);
    if (at == std::string::npos) return false;
    start.before = command.substr(0, at);
    while (!start.before.empty() && (start.before.back() == ' ' || start.before.back() == '&')) start.before.pop_back();
    std::istringstream words(command.substr(at + launcher.size()));
    start.arguments.clear();
    for (std::string word; words >> word;) start.arguments.push_back(word);
    return true;
}

// The window is 800x600 (the page's start script); the camera looks down on
// the floor from above its near edge, so the floor fills the window's lower
// part, under the crate and the turning box, and away from the menu.
constexpr int kWindowWidth = 800, kWindowHeight = 600;
constexpr int kFloorBandX = 100, kFloorBandY = 480, kFloorBandWidth = 600, kFloorBandHeight = 100;

// Lit, the floor's stone colour shows; unlit, its pixels are black.
std::string floorProblem(const qvtest::RgbImage& band) {
    if (band.rgb.empty()) return "no pixels";
    std::size_t dark = 0;
    for (int y = 0; y < band.height; ++y)
        for (int x = 0; x < band.width; ++x) {
            const std::uint8_t* pixel = band.at(x, y);
            if (pixel[0] < 24 && pixel[1] < 24 && pixel[2] < 24) ++dark;
        }
    const std::size_t total = std::size_t(band.width) * std::size_t(band.height);
    if (dark * 10 <= total) return "";
    const std::uint8_t* middle = band.at(band.width / 2, band.height / 2);
    return std::to_string(dark) + " of " + std::to_string(total) + " pixels black; the middle one is " +
           std::to_string(middle[0]) + " " + std::to_string(middle[1]) + " " + std::to_string(middle[2]);
}

// The launcher's environment for one run: the test's own display and Mesa
// drawing on the game's thread; the test's own variables come back after
// it, for the tests that run later in this process.
class GameEnvironment {
public:
    explicit GameEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
        for (const auto& [name, value] : variables) {
            const char* const before = std::getenv(name.c_str());
            saved_.push_back({name, before != nullptr, before ? before : ""});
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~GameEnvironment() {
        for (const Saved& variable : saved_) {
            if (variable.wasSet)
                setenv(variable.name.c_str(), variable.value.c_str(), 1);
            else
                unsetenv(variable.name.c_str());
        }
    }
    GameEnvironment(const GameEnvironment&) = delete;
    GameEnvironment& operator=(const GameEnvironment&) = delete;

private:
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// Runs the game in folder, on a display of the test's own (no other test's
// window covers it), which has saved `landingsBefore` landings so far: it
// reads them back, saves one more when the crate lands, and draws the floor
// lit. It is stopped once that is seen, or once it has had the processor
// time to drop its crate (Mesa's software renderer draws on the game's own
// thread, so that the time is the game's).
void expectTheGameRuns(const fs::path& folder, const std::vector<std::string>& arguments, int landingsBefore) {
    const qvtest::OwnDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb (package xvfb) did not start";
    const GameEnvironment environment({{"DISPLAY", display.name()}, {"LP_NUM_THREADS", "0"}});
    const std::string landings = std::to_string(landingsBefore);
    const std::string saved = std::to_string(landingsBefore + 1);
    const std::string lastLine = "the menu shows\tlandings: " + saved + "\n";
    const qvtest::WindowBand screen(display.name());
    qvtest::RgbImage floor;
    std::string grabError = "the game never showed the score";
    const launchertest::Outcome outcome = launchertest::runProgram(
        QV_LAUNCHER_BINARY, arguments, folder, 8, [&](const std::string& output) {
            if (output.find(lastLine) == std::string::npos) return false;
            const std::string window = screen.shownWindowOfSize(kWindowWidth, kWindowHeight);
            grabError = window.empty() ? "no 800x600 window" : "";
            if (!window.empty())
                floor = screen.grab(window, kFloorBandX, kFloorBandY, kFloorBandWidth, kFloorBandHeight, grabError);
            return true;
        });
    EXPECT_TRUE(outcome.stillRunning) << outcome.output;
    for (const std::string& line : {"landings so far\t" + landings + "\n", std::string("the game started\n"),
                                    std::string("the crate landed\n"), "score saved\t" + saved + "\ttrue\t\n",
                                    lastLine})
        EXPECT_NE(outcome.output.find(line), std::string::npos) << line << outcome.output;
    EXPECT_EQ(outcome.errors, "");
    // Slot 0 of the save pattern "mygame.sav", beside the start script.
    EXPECT_TRUE(fs::exists(folder / "mygame_0.sav"));
    EXPECT_EQ(grabError, "");
    EXPECT_EQ(floorProblem(floor), "") << "the floor, in " << folder;
}

TEST(FirstGameTest, TheWalkThroughRunInOrderBuildsAGameThatRunsLitPlainAndPacked) {
    const std::string binaries = QV_PROGRAMS_DIR;
    const std::vector<WalkStep> steps = readWalkSteps(fs::path(QV_SOURCE_ROOT) / "docs" / "first-game.md", binaries);
    char pattern[] = "/tmp/qv_firstgameXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path home = pattern;
    const fs::path log = home / "shell-output.txt";
    std::vector<fs::path> gameFolders;
    std::vector<std::string> plainArguments;
    {
        WalkShell shell(QV_SOURCE_ROOT, home, log);
        ASSERT_EQ(shell.run("true"), 0);
        std::size_t files = 0;
        for (const WalkStep& step : steps) {
            if (step.isFile) {
                // Paths are the shell's: written in its folder, as an editor would.
                const fs::path file = shell.folder() / step.path;
                ASSERT_EQ(file.string().rfind(home.string(), 0), 0u) << file << " is outside the game's home";
                fs::create_directories(file.parent_path());
                std::ofstream(file) << step.text;
                ++files;
                continue;
            }
            GameStart game;
            const bool startsTheGame = splitGameStart(step.text, binaries, game);
            const std::string shellPart = startsTheGame ? game.before : step.text;
            if (!shellPart.empty()) {
                ASSERT_EQ(shell.run(shellPart), 0) << step.text << "\n" << launchertest::readFile(log);
            }
            if (!startsTheGame) continue;
            // The page runs the first game it starts a second time, which
            // reads back the score the first run saved.
            const bool firstGame = gameFolders.empty();
            gameFolders.push_back(shell.folder());
            if (firstGame) plainArguments = game.arguments;
            SCOPED_TRACE(step.text);
            expectTheGameRuns(shell.folder(), game.arguments, 0);
            if (firstGame) expectTheGameRuns(shell.folder(), game.arguments, 1);
        }
        EXPECT_GE(files, 12u);
    }
    // Plain, then packed in a folder of its own, whose save is its own.
    ASSERT_EQ(gameFolders.size(), 2u);
    EXPECT_NE(gameFolders[0], gameFolders[1]);
    EXPECT_TRUE(fs::exists(gameFolders[0] / "generated" / "movies" / "menu.swf"));
    // A game grown from the page's keeps its score when it saves one more
    // struct in a slot of its own: the second slot has no file yet.
    std::ofstream(gameFolders[0] / "start.lua", std::ios::app) << "config.saveSlotNumber = 2\n";
    {
        SCOPED_TRACE("the plain game with a second save slot");
        expectTheGameRuns(gameFolders[0], plainArguments, 2);
    }
    fs::remove_all(home);
}

// The page's build step is a sentence, not a block: each command it gives
// there (`bash tools/SCRIPT ...`) must name as its targets every program its
// blocks run and the demo's media they copy. build.sh builds the targets it
// is given; another script those of its own build.sh line, and one without
// such a line builds nothing (it is not a build command).
TEST(FirstGameTest, ThePagesBuildCommandsBuildWhatItsBlocksUse) {
    const fs::path root = QV_SOURCE_ROOT;
    const fs::path pagePath = root / "docs" / "first-game.md";
    std::vector<std::string> needed;
    for (const WalkStep& step : readWalkSteps(pagePath, "@bin")) {
        if (step.isFile) continue;
        for (std::size_t at = step.text.find("@bin/"); at != std::string::npos; at = step.text.find("@bin/", at + 1))
            needed.push_back(step.text.substr(at + 5, step.text.find_first_of("\" ", at + 5) - at - 5));
        if (step.text.find("$QV/demo/generated/media/") != std::string::npos) needed.push_back("demo_media");
    }
    ASSERT_FALSE(needed.empty());
    const auto wordsAfter = [](const std::string& text, std::size_t from) {
        std::istringstream in(text.substr(from));
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    };
    const std::string page = launchertest::readFile(pagePath);
    std::size_t commands = 0;
    for (std::size_t at = page.find("`bash tools/"); at != std::string::npos; at = page.find("`bash tools/", at + 1)) {
        const std::string command = page.substr(at + 1, page.find('`', at + 1) - at - 1);
        const std::vector<std::string> words = wordsAfter(command, 0);
        std::vector<std::string> targets;
        bool builds = words[1] == "tools/build.sh";
        if (builds) {
            targets.assign(words.begin() + 2, words.end());
        } else {
            std::istringstream script(launchertest::readFile(root / words[1]));
            for (std::string line; std::getline(script, line);) {
                const std::size_t call = line.find("tools/build.sh\"");
                if (call == std::string::npos) continue;
                builds = true;
                targets = wordsAfter(line, call + 15);
            }
        }
        if (!builds) continue;
        ++commands;
        std::string unnamed;
        for (const std::string& target : needed)
            if (std::find(targets.begin(), targets.end(), target) == targets.end()) unnamed += " " + target;
        EXPECT_EQ(unnamed, "") << "targets of `" << command << "` that the page needs and it does not name";
    }
    EXPECT_GE(commands, 1u);
}

}  // namespace
