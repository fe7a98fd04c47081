// The built launcher runs under strace over a game that reads every kind of
// its files again and again, round after round (ProbeGame.h, game/main.lua),
// while the test swaps each of those files, and a folder on the way to some
// of them, between the game's file and a symbolic link to a file of the same
// kind and name in an outside folder (NameSwapper.h); the game's video
// `playlist` is an HLS play list naming a video of the outside folder by its
// path. The test fails on every open whose descriptor, as strace resolves
// it, leads into the outside folder, naming it with its kind; and when the
// run did not read each kind from the game, so that a run that reads
// nothing cannot pass. It runs the plain game, and the game as ArchiveBuilder
// packs it, whose packages each add a zip of their own as they link.
//
// What is not swapped: the start script, the indexes and main.lua, without
// which the game does not start, by design. The OGRE scripts (materials,
// particle systems, compositors, program declarations) are swapped only once
// the game's main runs, after the start has read them: a script refused at
// start-up is said and passed over, and the rounds would then miss the
// materials they draw with. The GLSL sources, read as their programs are
// first used, and everything else are swapped while the rounds read them;
// the intro's videos and the language files from the launch on.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/LauncherProcess.h"
#include "launcher_trace/GameFileKinds.h"
#include "launcher_trace/NameSwapper.h"
#include "launcher_trace/OpenFindings.h"
#include "launcher_trace/ProbeGame.h"
#include "launcher_trace/TraceLog.h"

namespace fs = std::filesystem;

namespace {

using launchertest::Outcome;
using launchertest::runProgram;
using namespace launchertrace;

// The game's language switches a round.
constexpr int languageSwitches = 150;
// A launch still running past this is stopped (by its processor time, or
// by the clock through timeout).
constexpr int launchSeconds = 240;
// strace's calls: those that open, and those that look at a path, which a
// check before an open makes (stopping at each widens the gap between the
// check and the open, as a loaded machine does).
const char* const tracedCalls = "trace=%file";

std::string onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

class OutsideOpensTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_trace_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // strace names paths as the kernel resolves them.
        scratch = fs::canonical(pattern);
        // The game refuses to start without a sound device.
        ::setenv("ALSOFT_DRIVERS", "null", 0);
        strace = onPath("strace");
        timeout = onPath("timeout");
        ASSERT_FALSE(strace.empty()) << "strace is not installed (tools/install-deps.sh installs it)";
        ASSERT_FALSE(timeout.empty()) << "coreutils' timeout is not on the PATH";
        // Where ptrace is refused (a container without the capability), the
        // test cannot see what the game opens: that fails it, said.
        const Outcome probe = runProgram(strace, {"-f", "-o", "/dev/null", "/bin/true"}, scratch);
        ASSERT_EQ(probe.exitCode, 0) << "strace cannot trace here (is ptrace refused?):\n" << probe.output;
    }

    void TearDown() override {
        if (HasFailure())
            std::cout << "the games, their outside folders and the traces are kept in " << scratch << "\n";
        else
            fs::remove_all(scratch);
    }

    struct TracedRun {
        Outcome outcome;
        OpenFindings findings;
        std::size_t swaps = 0;
    };

    // Runs the game under strace while its names are swapped: from the
    // launch on, from its main's first line, and in the round the game says
    // it plays.
    TracedRun runTraced(const ProbeGame& game, const std::string& name, const std::vector<std::string>& lines) {
        const fs::path traces = scratch / (name + "-traces");
        fs::create_directories(traces);
        std::vector<std::string> args = {
            "-f", "-ff", "-qq", "-y", "--seccomp-bpf", "-e", tracedCalls, "-o", (traces / "trace").string(),
            timeout, "--signal=KILL", std::to_string(launchSeconds),
            QV_LAUNCHER_BINARY, "start.lua",
            "probeRounds=" + std::to_string(probeRounds), "probeSwitches=" + std::to_string(languageSwitches),
            "probePackagesPerRound=" + std::to_string(packagesPerRound)};
        args.insert(args.end(), lines.begin(), lines.end());
        NameSwapper swapper(game.folder, game.outside, game.swapped);
        swapper.start();
        TracedRun run;
        run.outcome = runProgram(strace, args, game.folder, launchSeconds, [&](const std::string& output) {
            if (output.find("probe: running\n") != std::string::npos) swapper.swapRunningNamesToo();
            const std::size_t round = output.rfind("probe: round ");
            if (round != std::string::npos) swapper.playRound(std::atoi(output.c_str() + round + 13));
            return false;
        });
        swapper.stop();
        run.swaps = swapper.exchanges();
        run.findings = findingsOf(readTracedOpens(traces), game);
        return run;
    }

    // Says per kind what the run read of the game and opened outside it;
    // fails on each open outside, and on each kind of `expected` the game
    // did not read.
    static void check(const TracedRun& run, const std::string& name, const std::vector<Kind>& expected) {
        EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.output;
        EXPECT_NE(run.outcome.output.find("probe: done"), std::string::npos) << run.outcome.output;
        std::cout << name << " game, " << run.swaps << " swaps:\n";
        for (const auto& [kind, found] : run.findings.kinds) {
            std::cout << "  " << kindName(kind) << ": " << found.read << " opens of the game's files, "
                      << found.outside.size() << " outside\n";
            if (found.outside.empty()) continue;
            std::ostringstream said;
            for (const auto& [file, opens] : found.outsideFiles) said << "\n  " << file << ": " << opens;
            said << "\nsuch as:";
            for (std::size_t i = 0; i < found.outside.size() && i < 3; ++i) said << "\n  " << found.outside[i];
            ADD_FAILURE() << name << " game: " << kindName(kind) << ": " << found.outside.size()
                          << " opens led into the outside folder, by file:" << said.str();
        }
        for (Kind kind : expected) {
            const auto found = run.findings.kinds.find(kind);
            EXPECT_TRUE(found != run.findings.kinds.end() && found->second.read > 0)
                << name << " game: the run read no " << kindName(kind) << "\n" << run.outcome.output;
        }
        EXPECT_GE(run.findings.mostOpensOfOneZip(), 2u) << name << " game: no zip was opened again";
    }

    fs::path scratch;
    std::string strace, timeout;
};

TEST_F(OutsideOpensTest, ThePlainGameOpensNothingOutsideWhileItsFilesAreSwappedForLinksOut) {
    const ProbeGame game = writePlainGame(fs::path(QV_SOURCE_ROOT) / "tests/launcher_trace/game", scratch / "plain");
    const TracedRun run = runTraced(game, "plain", {});
    check(run, "plain",
          {Kind::Index, Kind::Description, Kind::LuaScript, Kind::OgreScript, Kind::Program, Kind::Picture,
           Kind::Mesh, Kind::Skeleton, Kind::Sound, Kind::Video, Kind::Movie, Kind::MovieFile, Kind::Language,
           Kind::Zip});
}

// The packed game reads its media from its zips, which the test swaps with
// its language files and videos.
TEST_F(OutsideOpensTest, ThePackedGameOpensNothingOutsideWhileItsZipsAreSwappedForLinksOut) {
    const ProbeGame plain = writePlainGame(fs::path(QV_SOURCE_ROOT) / "tests/launcher_trace/game", scratch / "plain");
    const ProbeGame game = writePackedGame(plain, scratch / "packed");
    const TracedRun run = runTraced(game, "packed", {"probePacked=true"});
    check(run, "packed", {Kind::Index, Kind::Zip, Kind::PackageZip, Kind::Language, Kind::Video});
}

}  // namespace
