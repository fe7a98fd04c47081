// Runs the built launcher as a separate process on small scripts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Output reaches the capture file at once, so that a launcher stopped in its
// run loop has written everything.
const char* const unbuffered = "io.stdout:setvbuf('no')";

struct Outcome {
    int exitCode = -1;
    bool stillRunning = false;  // killed by the test: the run loop never ended
    std::string output;         // standard output and error, interleaved
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs program with args (argv[0] is `program` as given) in directory cwd.
// A process still running after 30 s is killed and reported as such.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
    const fs::path capture = cwd / "launcher-output.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome.stillRunning = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!outcome.stillRunning) outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.output = readFile(capture);
    return outcome;
}

class LauncherProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_launcherXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        writeGame(".");
    }

    // A game whose "main" leaves the run loop after a few frames, so that a
    // launch that starts up ends on its own with exit code 0.
    void writeGame(const fs::path& folder) {
        write(folder / "index.xml",
              "<resources><quivrance><scriptFunction identifier=\"main\" path=\"main.lua\"/></quivrance></resources>\n");
        write(folder / "main.lua",
              "return function()\n"
              "  print('main', __REVISION, __REPOSITORY, __REVISION_DATE, __BUILD_DATE,\n"
              "        select('#', LotCheckManager.setNumberOfPlayers(2, true)),\n"
              "        select('#', LotCheckManager.enableWiiboardLotcheck(true)))\n"
              "  GameManager.registerThread(GameManager.newThread(function()\n"
              "    for i = 1, 3 do GameManager.wait() end\n"
              "    GameManager.exit()\n"
              "  end), 'AtEachFrame')\n"
              "end\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative) << text;
    }

    Outcome launch(const std::vector<std::string>& args) { return runProgram(QV_LAUNCHER_BINARY, args, dir); }

    fs::path dir;
};

TEST_F(LauncherProcessTest, RunsPrefixLinesThenTheScriptWithTheLaunchGlobals) {
    write("conf/start.lua",
          "print('script', x, y, __CONFIG_DIR_PATH, __QVLAUNCHER_PATH, order)\n"
          "config.ogre_scenetype = 'ST_INTERIOR'\n");
    writeGame("conf");  // the archive path is relative to the script
    const Outcome outcome = launch({"conf/start.lua", "x=1", "y=2; order = 'prefix first'", unbuffered});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    const std::string binaryDir = fs::path(QV_LAUNCHER_BINARY).parent_path().string() + "/";
    EXPECT_NE(outcome.output.find("script\t1\t2\tconf/\t" + binaryDir + "\tprefix first\n"), std::string::npos)
        << outcome.output;
    // The game's main sees the version globals and LotCheckManager.
    EXPECT_NE(outcome.output.find("main\t7500\tQuivrance\t2009/10/19 16:34:34\t2009/10/20 15:40:33\t0\t0\n"),
              std::string::npos)
        << outcome.output;
}

TEST_F(LauncherProcessTest, WithoutArgumentsTheScriptIsQvlauncherLuaInTheWorkingDirectory) {
    write("qvlauncher.lua", std::string(unbuffered) + "; print('default script ran', __CONFIG_DIR_PATH == '')");
    const Outcome outcome = launch({});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("default script ran\ttrue"), std::string::npos) << outcome.output;

    fs::remove(dir / "qvlauncher.lua");
    const Outcome missing = launch({});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("Cannot open the start script \"qvlauncher.lua\""), std::string::npos)
        << missing.output;
}

TEST_F(LauncherProcessTest, AStartScriptThatIsAFolderIsRefusedWithAClearError) {
    fs::create_directories(dir / "folder.lua");
    const Outcome outcome = launch({"folder.lua"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("Cannot open the start script \"folder.lua\": Is a directory"), std::string::npos)
        << outcome.output;
}

TEST_F(LauncherProcessTest, SyntaxErrorsInTheChunkOrTheScriptPrintLuasMessageAndExit1) {
    write("good.lua", "print('must not run')");
    write("bad.lua", "print('unfinished'");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"good.lua", "x = = 1"}, "[string \"__QVLAUNCHER_PATH="},
        {{"bad.lua"}, "[string \"bad.lua\"]:1: ')' expected"},
        {{"good.lua", "error('thrown by the prefix')"}, "thrown by the prefix"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = launch(c.args);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("must not run"), std::string::npos) << outcome.output;
    }
}

TEST_F(LauncherProcessTest, ALauncherDirectoryWithQuotesAndBackslashesReadsBackExactly) {
    const fs::path odd = dir / "odd \"quoted\" back\\slash";
    fs::create_directories(odd);
    fs::create_symlink(QV_LAUNCHER_BINARY, odd / "QvLauncher");
    write("s.lua", std::string(unbuffered) + "; print('path=[' .. __QVLAUNCHER_PATH .. ']')");
    const Outcome outcome = runProgram((odd / "QvLauncher").string(), {"s.lua"}, dir);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("path=[" + odd.string() + "/]"), std::string::npos) << outcome.output;
}

TEST_F(LauncherProcessTest, TheDemoStartScriptRuns) {
    const fs::path demo = fs::path(QV_SOURCE_ROOT) / "demo";
    ASSERT_TRUE(fs::exists(demo / "qvlauncher.lua"));
    // The demo's directory is the source tree's: run it from a copy.
    fs::copy(demo, dir / "demo", fs::copy_options::recursive);
    // It leaves on its own after the game time a prefix line gives it.
    const Outcome outcome = runProgram(QV_LAUNCHER_BINARY,
                                       {"qvlauncher.lua", unbuffered, "demo_verbose = true", "demoSeconds = 1"},
                                       dir / "demo");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("demo: configuration directory ''"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("demo:\tgame loop started, leaving after 1 s"), std::string::npos) << outcome.output;
}

}  // namespace
