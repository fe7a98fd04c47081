#pragma once
// Reads what strace wrote of a traced run's opens: strace given -y (each
// descriptor written with the path it leads to) and -ff -o (a file for each
// process and thread, so that no call is cut across lines by another's).
#include <filesystem>
#include <string>
#include <vector>

namespace launchertrace {

struct TracedOpen {
    std::string line;      // as strace wrote it
    std::string resolved;  // where the descriptor the call gave leads, the program for an exec; empty when it failed
    bool pathOnly = false;  // an O_PATH open, which reads nothing
};

// The calls that opened (or executed) something, of every trace file in
// `folder`: open, openat, openat2, creat, open_by_handle_at, execve and
// execveat.
std::vector<TracedOpen> readTracedOpens(const std::filesystem::path& folder);

// Parses one line; false when it is no open of those calls.
bool parseTracedOpen(const std::string& line, TracedOpen& open);

}  // namespace launchertrace
