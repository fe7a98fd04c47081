#include "Quivrance/Core/ErrorReport.h"

#include <iostream>
#include <mutex>
#include <set>

namespace qv::core {

namespace {

// Past this many distinct lines a broken game has made its point; the rest
// are still written, only no longer remembered.
constexpr std::size_t kRememberedLines = 1000;

}  // namespace

void reportOnce(const std::string& line) {
    static std::mutex lock;
    static std::set<std::string> written;
    std::lock_guard<std::mutex> guard(lock);
    if (written.count(line)) return;
    if (written.size() < kRememberedLines) written.insert(line);
    std::cerr << line << std::endl;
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
