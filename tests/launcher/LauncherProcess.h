#pragma once
// Runs the built launcher (or any program) as a separate process and
// captures what it writes.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace launchertest {

struct Outcome {
    int exitCode = -1;
    bool stillRunning = false;  // killed for running too long: the run loop never ended
    std::string output;         // standard output and error, interleaved
    std::string errors;         // the error stream alone
};

std::string readFile(const std::filesystem::path& path);

// The text without the editor link's "[SOCKET ERROR] " lines. Test programs
// run side by side, and a launcher started beside another finds the editor
// link's port taken: those lines say so, and are no business of the test.
// (The link's own tests check the lines.)
std::string withoutEditorPortLines(const std::string& text);

// Looks at what a running program has written so far (its output and
// errors, interleaved); answers true once it has seen enough.
using Watch = std::function<bool(const std::string& outputSoFar)>;

// Runs program with args (argv[0] is `program` as given) in directory cwd.
// A process that has used limitSeconds of CPU time, or is still running after
// ten times as long by the clock (one that waits without working), is killed
// and reported as still running: a loaded machine stretches the clock, not
// the work a run does. So is one whose watch, asked as it runs, has seen
// enough. Output and errors come without the editor link's port lines
// (withoutEditorPortLines).
// What the child starts with besides: variables added to its environment
// ("NAME=value") and a limit of its address space in bytes (0: none).
struct ChildSettings {
    std::vector<std::string> environment;
    unsigned long long addressSpace = 0;
};

Outcome runProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& cwd, int limitSeconds = 30, const Watch& watch = {},
                   const ChildSettings& settings = {});

// Output reaches the capture file at once, so that a launcher stopped in its
// run loop has written everything.
constexpr const char* unbuffered = "io.stdout:setvbuf('no')";

}  // namespace launchertest
