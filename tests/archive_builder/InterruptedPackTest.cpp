// The archive tool run as a process: interrupted at each step of its work it
// leaves no temporary file and the earlier output as it was; a killed run's
// leftover is removed by the next run; what is no file is refused unread.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What run reports of one tool process: how it ended, whether it was killed at the deadline,
// whether the awaited step was seen, and its standard error.
struct Ended {
    int status = -1;  // waitpid's
    bool hung = false;
    bool stepSeen = false;  // the awaited temporary file was there before the signal
    std::string errors;
};

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary files below folder (names holding ".tmp" and a digit after).
std::vector<fs::path> temporaryFiles(const fs::path& folder) {
    // A name matches only when a digit follows ".tmp": "General.zip.tmp123-0" does, "x.tmp" does
    // not, since there tmp + 4 equals the name's size.
    std::vector<fs::path> found;
    std::error_code error;
    // The error_code forms let a folder that does not exist, or vanishes while it is walked, end
    // the walk with what was found instead of throwing.
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end; at.increment(error)) {
        const std::string name = at->path().filename().string();
        const std::size_t tmp = name.find(".tmp");
        if (tmp != std::string::npos && tmp + 4 < name.size() && std::isdigit(static_cast<unsigned char>(name[tmp + 4])))
            found.push_back(at->path());
    }
    return found;
}

class InterruptedPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a folder of its own, with game/media and out made ready; TearDown removes
        // it whatever the test left.
        char pattern[] = "/tmp/qv_interruptedXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "game" / "media");
        fs::create_directories(dir / "out");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const fs::path& relative, const std::string& text) {
        fs::create_directories((dir / relative).parent_path());
        std::ofstream(dir / relative, std::ios::binary) << text;
    }
    // A file of 300 MiB that takes no room: long enough to write that a
    // signal finds the tool at work.
    void writeLarge(const fs::path& relative) {
        write(relative, "");
        // 300u << 20 is 314572800 bytes, zeros throughout.
        fs::resize_file(dir / relative, 300u << 20);
    }

    // Runs the tool in dir; once a temporary file whose name holds awaited
    // is below watched, sends it signal (none: 0).
    Ended run(const std::vector<std::string>& args, int signal = 0, const std::string& awaited = "",
              const fs::path& watched = {}) {
        // The tool at QV_ARCHIVE_BUILDER is started as argv[0], so execv gets a path and no search
        // is done.
        const fs::path errorFile = dir / "errors.txt";
        std::vector<std::string> words{QV_ARCHIVE_BUILDER};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // execv wants non-const char pointers; they point into words, which outlives the call in
        // both processes.
        for (std::string& word : words) argv.push_back(&word[0]);
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // In the child, 126 means the error file or the working folder failed and 127 that
            // execv returned; both show in ended.status.
            if (errors < 0 || chdir(dir.c_str()) != 0) _exit(126);
            // The tool's standard error goes to errors.txt, which the parent reads after the child
            // ended.
            dup2(errors, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Ended ended;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool signalled = signal == 0;
        // WNOHANG returns 0 while the child runs, so the loop polls; it ends once the child has
        // been reaped into ended.status.
        while (waitpid(pid, &ended.status, WNOHANG) == 0) {
            // After 60 seconds the child is killed and waited for, so no process is left behind
            // and hung tells the test it never ended.
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &ended.status, 0);
                ended.hung = true;
                break;
            }
            // With no signal, signalled starts true, so nothing is watched and stepSeen stays
            // false; otherwise the signal is sent once, as soon as a matching temporary file
            // appears.
            if (!signalled) {
                for (const fs::path& file : temporaryFiles(dir / watched))
                    if (file.filename().string().find(awaited) != std::string::npos) ended.stepSeen = true;
                if (ended.stepSeen) {
                    kill(pid, signal);
                    signalled = true;
                }
            }
            // Polling every millisecond until the step is seen keeps the window in which the work
            // can finish unseen small.
            std::this_thread::sleep_for(std::chrono::milliseconds(signalled ? 5 : 1));
        }
        ended.errors = readText(errorFile);
        return ended;
    }

    fs::path dir;
};

TEST_F(InterruptedPackTest, AnInterruptedRunLeavesNoTemporaryFileAndTheEarlierOutput) {
    writeLarge("game/media/big.bin");
    writeLarge("large.bin");
    write("game/folder.xml",
          "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre><quivrance></quivrance></resources>");
    // The zip location is copied once the folder's files are zipped: the
    // new General.zip waits, unplaced, for the rest.
    write("game/small/a.txt", "a");
    write("game/zipped.xml", "<resources><ogre><FileSystem type=\"flat\">small</FileSystem><Zip type=\"flat\">zips/big.zip"
                             "</Zip></ogre><quivrance></quivrance></resources>");
    // A zip location of 300 MiB (scrambled, as the game reads it), which the
    // packer copies.
    fs::create_directories(dir / "game/zips");
    // Builds the 300 MiB zip location that the second step copies; a status of 0 means the tool
    // exited with 0.
    ASSERT_EQ(run({"zip", "--scramble", "--store", "game/zips/big.zip", "game/media", "game/media/big.bin"}).status, 0);
    struct Step {
        const char* doing;
        std::vector<std::string> args;
        const char* awaited;  // the temporary file that says the step is on
        std::vector<const char*> earlier;  // the output there before, kept
    };
    const Step steps[] = {
        {"zipping a location's files", {"pack", "game/folder.xml", "out"}, "General.zip.tmp", {"out/General.zip"}},
        {"copying a zip location", {"pack", "game/zipped.xml", "out"}, "big.zip.tmp",
         {"out/zips/big.zip", "out/General.zip"}},
        {"zipping a file", {"zip", "out/files.zip", ".", "large.bin"}, "files.zip.tmp", {"out/files.zip"}},
        {"scrambling a file", {"scramble", "large.bin", "out/large.scrambled"}, "large.scrambled.tmp",
         {"out/large.scrambled"}},
    };
    for (const Step& step : steps) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string said = std::string(step.doing) + ", " + strsignal(signal);
            // The earlier output and index are written again before each run, so each signal is
            // checked against a known state.
            for (const char* earlier : step.earlier) write(earlier, "the earlier output");
            write("out/index.xml", "the earlier index");
            const Ended ended = run(step.args, signal, step.awaited, "out");
            ASSERT_FALSE(ended.hung) << said;
            // Without the step seen the run was never interrupted mid-work, and the checks below
            // would prove nothing.
            ASSERT_TRUE(ended.stepSeen) << said << ": the run ended before its step was seen\n" << ended.errors;
            // The tool must end by the very signal sent, not by an exit code of its own.
            EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signal)
                << said << ": " << ended.status << "\n" << ended.errors;
            EXPECT_EQ(temporaryFiles(dir / "out"), std::vector<fs::path>()) << said;
            for (const char* earlier : step.earlier)
                EXPECT_EQ(readText(dir / earlier), "the earlier output") << said << ": " << earlier;
            EXPECT_EQ(readText(dir / "out/index.xml"), "the earlier index") << said;
        }
    }
    // The folders a packing made for its output go with it.
    const Ended fresh = run({"pack", "game/folder.xml", "fresh/out"}, SIGTERM, "General.zip.tmp", "fresh");
    ASSERT_TRUE(fresh.stepSeen);
    EXPECT_FALSE(fs::exists(dir / "fresh"));
}

TEST_F(InterruptedPackTest, AKilledRunsLeftoverIsRemovedByTheNextRunAndALiveRunsKept) {
    writeLarge("game/media/big.bin");
    write("game/index.xml",
          "<resources><ogre><FileSystem type=\"flat\">media</FileSystem></ogre><quivrance></quivrance></resources>");
    // SIGKILL cannot be caught, so its temporary file stays, as the next assertion requires.
    const Ended killed = run({"pack", "game/index.xml", "out"}, SIGKILL, "General.zip.tmp", "out");
    ASSERT_TRUE(killed.stepSeen);
    const std::vector<fs::path> left = temporaryFiles(dir / "out");
    ASSERT_EQ(left.size(), 1u) << "a killed run can remove nothing";
    // One of a run still going (this process stands in for it) is its own.
    const fs::path live = dir / "out" / ("General.zip.tmp" + std::to_string(getpid()) + "-0");
    write(live.lexically_relative(dir), "being written");

    const Ended next = run({"pack", "game/index.xml", "out"});
    ASSERT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0) << next.errors;
    EXPECT_FALSE(fs::exists(left.front()));
    // The next run must say which leftover it removed.
    EXPECT_NE(next.errors.find("removed " + left.front().lexically_relative(dir).string() +
                               ", which an earlier run that no longer runs left unfinished"),
              std::string::npos)
        << next.errors;
    EXPECT_EQ(readText(live), "being written");
    // The live run's file must not even be mentioned.
    EXPECT_EQ(next.errors.find(live.filename().string()), std::string::npos) << next.errors;
    EXPECT_GT(fs::file_size(dir / "out/General.zip"), 0u);
}

TEST_F(InterruptedPackTest, WhatIsNoFileIsRefusedByWhatItIsUnread) {
    // FIFOs stand where files are expected: a read of one would wait for a writer, so a tool that
    // opened it would hang until the 60-second deadline sets hung.
    ASSERT_EQ(mkfifo((dir / "game/odd").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "game/v.xml").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "game/index.xml").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((dir / "game/texts.lua").c_str(), 0644), 0);
    write("game/a.txt", "a");
    write("game/described.xml", "<resources><quivrance><visual identifier=\"v\" path=\"v.xml\"/></quivrance></resources>");
    write("game/localised.xml", "<resources><quivrance></quivrance><localization>texts.lua</localization></resources>");
    const std::string fifo = "it is a FIFO, not a file: the packer reads files only";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{"zip", "out/z.zip", "game", "game/a.txt", "game/odd"}, "cannot read game/odd: " + fifo},
        {{"zip", "out/z.zip", "/dev", "/dev/zero"}, "cannot read /dev/zero: it is a character device, not a file"},
        {{"scramble", "game/odd", "out/s"}, "cannot scramble game/odd into out/s: " + fifo},
        {{"pack", "game/index.xml", "out"}, "game/index.xml: the index cannot be read (" + fifo + ")"},
        {{"pack", "game/described.xml", "out"}, "the path \"v.xml\" of v cannot be read (" + fifo + ")"},
        {{"pack", "game/localised.xml", "out"}, "game/texts.lua cannot be copied into out/ (" + fifo + ")"},
    };
    for (const Case& c : cases) {
        const Ended ended = run(c.args);
        ASSERT_FALSE(ended.hung) << c.said;
        // Each refusal ends the tool with exit code 1 and the expected message.
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 1) << c.said << ": " << ended.status;
        EXPECT_NE(ended.errors.find(c.said), std::string::npos) << ended.errors;
        EXPECT_EQ(temporaryFiles(dir / "out"), std::vector<fs::path>()) << c.said;
        // A refused run leaves neither a temporary file nor a finished output.
        EXPECT_FALSE(fs::exists(dir / "out/z.zip") || fs::exists(dir / "out/s")) << c.said;
    }
}

}  // namespace
