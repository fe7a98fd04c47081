// Start-up to the first drawn frame: the launcher on a one-script game
// against a bare OGRE program (bare_ogre_first_frame), each spawned as a
// process, alternately; a run ends when the program prints "first frame"
// (the launcher's script does so at the frame after the first one is drawn).
// Needs an X display.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/common/BenchGame.h"
#include "bench/common/PairedRuns.h"

extern char** environ;

namespace {

std::string writeGame() {
    return qvbench::writeBenchGame(R"(return function()
    local frames = 0
    GameManager.registerThread(GameManager.newThread(function()
        while true do
            GameManager.wait()
            frames = frames + 1
            if frames == 2 then
                print("first frame")
                io.stdout:flush()
                GameManager.exit()
            end
        end
    end), "AtEachFrame")
end
)",
                                   "config.window_width = 640\n"
                                   "config.window_height = 480\n"
                                   "config.archive_type = 'FileSystemWithXMLFat'\n"
                                   "config.archive_path = 'index.xml'\n"
                                   "config.archive_relative = true\n");
}

// Seconds from spawning the program to its "first frame" line; the program
// is then left to end by itself (not timed). Negative on failure.
double timeToFirstFrame(const std::vector<std::string>& command, const std::string& folder) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    const std::string here = folder.empty() ? "." : folder;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(here.c_str()) != 0)
        return -1;
    const double start = qvbench::PairedRuns::now(qvbench::Clock::Wall);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    const bool back = chdir(cwd) == 0;
    (void)back;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    double seconds = -1;
    std::string seen;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
        seen.append(buffer, size_t(got));
        if (seen.find("first frame") != std::string::npos) {
            seconds = qvbench::PairedRuns::now(qvbench::Clock::Wall) - start;
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "launcher start-up against a bare OGRE program, to the first frame");
    // The launcher opens a sound device and the bare program none: unless
    // told otherwise, OpenAL's null output stands in for a sound card (the
    // machines that run this often have none, and the launcher refuses to
    // start without one).
    setenv("ALSOFT_DRIVERS", "null", 0);
    const std::string game = writeGame();
    bool failed = false;
    auto side = [&](std::vector<std::string> command, std::string folder) {
        return [&failed, command, folder] {
            const double seconds = timeToFirstFrame(command, folder);
            if (seconds < 0) {
                std::fprintf(stderr, "startup_bench: %s did not draw a frame\n", command[0].c_str());
                failed = true;
                return 1.0;
            }
            return seconds;
        };
    };
    runs.compareTimed("start-up to the first frame", side({QV_LAUNCHER, "qvlauncher.lua"}, game),
                      side({QV_BARE_OGRE}, ""));
    runs.note("each run spawns the program; the launcher runs a one-script game from a plain index");
    std::system(("rm -rf '" + game + "'").c_str());
    return failed ? 1 : runs.finish();
}
