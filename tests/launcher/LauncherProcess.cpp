/*
 * Runs a program as a child process under a CPU limit and an optional address-space limit, with
 * its standard output going straight to a capture file in cwd. Its error stream goes through a
 * pipe that a thread copies into both that file and a second, errors-only file. The parent polls
 * for the child's end, killing it at a wall-clock deadline or once the watch is satisfied. It then
 * reads both files back without their "[SOCKET ERROR] " lines.
 */
#include "LauncherProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace launchertest {

// A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutEditorPortLines(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        // Each line keeps its newline, and a final line without one is kept too; a line shorter
        // than 15 bytes never matches. For example, "a\n[SOCKET ERROR] x\nb" becomes "a\nb".
        if (text.compare(start, 15, "[SOCKET ERROR] ") != 0) kept.append(text, start, end - start);
        start = end;
    }
    return kept;
}

Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                   int limitSeconds, const Watch& watch, const ChildSettings& settings) {
    const fs::path capture = cwd / "launcher-output.txt";
    const fs::path errorCapture = cwd / "launcher-errors.txt";
    // Everything goes to one file, and the error stream through a tee of its
    // own into a second, so that interleaving and the error stream alone can
    // both be checked.
    int errorPipe[2];
    // On failure the caller gets a default Outcome: exitCode -1 and stillRunning false.
    if (pipe(errorPipe) != 0) return {};
    // Made before the fork: the child of a process with threads may only
    // make async-signal-safe calls.
    std::vector<std::string> environment(settings.environment);
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(&variable[0]);
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // O_TRUNC clears the previous run's capture, and O_APPEND keeps the child's writes and the
        // tee's from overwriting each other.
        const int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        // 126 marks a failed setup and 127 a failed execve; the caller sees either as the exit
        // code.
        if (fd < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        // Past the soft limit the child gets SIGXCPU, and five CPU seconds later the hard limit
        // sends SIGKILL.
        const rlimit cpu{rlim_t(limitSeconds), rlim_t(limitSeconds) + 5};
        if (setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(126);
        const rlimit space{rlim_t(settings.addressSpace), rlim_t(settings.addressSpace)};
        if (settings.addressSpace && setrlimit(RLIMIT_AS, &space) != 0) _exit(126);
        close(errorPipe[0]);
        dup2(fd, 1);
        dup2(errorPipe[1], 2);
        close(errorPipe[1]);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(errorPipe[1]);
    // The error stream is copied into both files as it arrives.
    std::thread tee([&] {
        const int all = open(capture.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int alone = open(errorCapture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[4096];
        ssize_t n;
        while ((n = read(errorPipe[0], buffer, sizeof buffer)) > 0) {
            if (write(all, buffer, size_t(n)) < 0 || write(alone, buffer, size_t(n)) < 0) break;
        }
        close(all);
        close(alone);
        close(errorPipe[0]);
    });
    Outcome outcome;
    int status = 0;
    // For example, a limit of 30 gives 300 seconds by the clock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10 * limitSeconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline || (watch && watch(readFile(capture)))) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            outcome.stillRunning = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    tee.join();
    // Both the CPU limit's signals and the kill above count as still running.
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) outcome.stillRunning = true;
    // Any other signal leaves exitCode at -1.
    if (!outcome.stillRunning) outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.output = withoutEditorPortLines(readFile(capture));
    outcome.errors = withoutEditorPortLines(readFile(errorCapture));
    return outcome;
}

}  // namespace launchertest
