/*
 * Turns strace's per-process trace files into the opens they record: readTracedOpens feeds every
 * line of each file in the folder to parseTracedOpen, which keeps the lines of opening or
 * executing calls that got a result. Where the open led comes from the "<...>" that strace's -y
 * writes after the descriptor, or from the quoted program for an exec.
 */
#include "launcher_trace/TraceLog.h"

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace launchertrace {

bool parseTracedOpen(const std::string& line, TracedOpen& open) {
    static const std::set<std::string> opening = {"open",   "openat", "openat2",          "creat",
                                                  "execve", "execveat", "open_by_handle_at"};
    static const std::set<std::string> executing = {"execve", "execveat"};
    const std::size_t parenthesis = line.find('(');
    if (parenthesis == std::string::npos || !opening.count(line.substr(0, parenthesis))) return false;
    const std::string call = line.substr(0, parenthesis);
    // The last ") = " is taken, so a quoted path holding that text does not end the call early.
    const std::size_t equals = line.rfind(") = ");
    if (equals == std::string::npos) return false;  // cut short by the process's end
    // O_PATH counts only before the result, not inside the resolved path.
    open = TracedOpen{line, "", line.find("O_PATH", parenthesis) < equals};
    const std::string result = line.substr(equals + 4);
    if (result.empty() || result[0] == '-' || result[0] == '?') return true;  // it failed
    if (executing.count(call)) {
        const std::size_t quote = line.find('"', parenthesis);
        const std::size_t end = quote == std::string::npos ? quote : line.find('"', quote + 1);
        if (end != std::string::npos) open.resolved = line.substr(quote + 1, end - quote - 1);
        return true;
    }
    // "= 14</o/zips/z1.zip>" gives "/o/zips/z1.zip".
    const std::size_t from = result.find('<'), to = result.rfind('>');
    if (from == std::string::npos || to == std::string::npos || to < from) return true;
    open.resolved = result.substr(from + 1, to - from - 1);
    // "/g/.alt-texts_UK.lua (deleted)" gives "/g/.alt-texts_UK.lua".
    const std::string deleted = " (deleted)";
    if (open.resolved.size() > deleted.size() &&
        open.resolved.compare(open.resolved.size() - deleted.size(), deleted.size(), deleted) == 0)
        open.resolved.erase(open.resolved.size() - deleted.size());
    return true;
}

std::vector<TracedOpen> readTracedOpens(const fs::path& folder) {
    std::vector<TracedOpen> opens;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        // Reused across lines: each accepted line assigns it whole first.
        TracedOpen open;
        for (std::string line; std::getline(in, line);)
            if (parseTracedOpen(line, open)) opens.push_back(open);
    }
    return opens;
}

}  // namespace launchertrace
