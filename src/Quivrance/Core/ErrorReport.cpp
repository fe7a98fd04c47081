#include "Quivrance/Core/ErrorReport.h"

#include <iostream>
#include <mutex>
#include <cstdint>
#include <unordered_map>

namespace qv::core {

namespace {

// Past this many distinct lines a broken game has made its point: new
// lines are counted instead of written.
constexpr std::size_t kRememberedLines = 10000;

// Whether a count is one that is written: 10, 100, 1000...
bool isPowerOfTen(std::uint64_t count) {
    while (count >= 10 && count % 10 == 0) count /= 10;
    return count == 1;
}

struct WrittenLines {
    std::mutex lock;
    std::unordered_map<std::string, std::uint64_t> seen;  // line -> times reported
    std::uint64_t notWritten = 0;                          // new lines past kRememberedLines
};

WrittenLines& writtenLines() {
    static WrittenLines lines;
    return lines;
}

}  // namespace

void reportOnce(const std::string& line) {
    WrittenLines& lines = writtenLines();
    std::lock_guard<std::mutex> guard(lines.lock);
    auto found = lines.seen.find(line);
    if (found != lines.seen.end()) {
        // A line seen again is not written again; how often it came is,
        // now and then, so that a failure at every frame is still seen to go on.
        if (isPowerOfTen(++found->second) && found->second >= 10)
            std::cerr << line << " (reported " << found->second << " times)" << std::endl;
        return;
    }
    if (lines.seen.size() >= kRememberedLines) {
        if (isPowerOfTen(++lines.notWritten))
            std::cerr << "Further error lines are not written: " << lines.notWritten << " so far (more than "
                      << kRememberedLines << " distinct lines)" << std::endl;
        return;
    }
    lines.seen.emplace(line, 1);
    std::cerr << line << std::endl;
}

void forgetReportedLines() {
    WrittenLines& lines = writtenLines();
    std::lock_guard<std::mutex> guard(lines.lock);
    lines.seen.clear();
    lines.notWritten = 0;
}

void reportScriptError(const std::string& where, const std::string& message) {
    reportOnce("Script error in " + where + ": " + message);
}

void reportDataError(const std::string& file, const std::string& message) {
    // Messages of lower layers often begin with the file's name already.
    const std::string prefix = file + ": ";
    reportOnce("Data error in " + prefix + (message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message));
}

void reportScriptErrorOnTop(lua_State* L, const std::string& where) {
    const char* text = lua_tostring(L, -1);
    const std::string message =
        text ? std::string(text) : std::string("(an error value of type ") + luaL_typename(L, -1) + ")";
    lua_pop(L, 1);
    reportScriptError(where, message);
}

}  // namespace qv::core
