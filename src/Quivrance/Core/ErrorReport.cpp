#include "Quivrance/Core/ErrorReport.h"

#include <iostream>
#include <mutex>

#include "Platform/Report/RepeatedLines.h"

namespace qv::core {

namespace {

struct WrittenLines {
    std::mutex lock;
    // Written once each; a line cut to a bounded length, the table bounded
    // in lines and in bytes.
    platform::RepeatedLines filter{1};
};

WrittenLines& writtenLines() {
    static WrittenLines lines;
    return lines;
}

}  // namespace

void reportOnce(const std::string& text) {
    WrittenLines& lines = writtenLines();
    std::string line = text;
    std::lock_guard<std::mutex> guard(lines.lock);
    const platform::RepeatedLines::Decision decision = lines.filter.filter(line);
    switch (decision.outcome) {
    case platform::RepeatedLines::Outcome::Write:
        std::cerr << line << std::endl;
        break;
    case platform::RepeatedLines::Outcome::WriteCount:
        // How often a line came is written now and then, so that a failure
        // at every frame is still seen to go on.
        std::cerr << line << " (reported " << decision.count << " times)" << std::endl;
        break;
    case platform::RepeatedLines::Outcome::WriteUnwritten:
        std::cerr << "Further error lines are not written: " << decision.count << " so far (more than "
                  << platform::RepeatedLines::kRememberedLines << " distinct lines, or "
                  << platform::RepeatedLines::kRememberedBytes << " bytes of them)" << std::endl;
        break;
    case platform::RepeatedLines::Outcome::Nothing:
        break;
    }
}

void forgetReportedLines() {
    WrittenLines& lines = writtenLines();
    std::lock_guard<std::mutex> guard(lines.lock);
    lines.filter.clear();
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
    const std::string message = errorValueText(L, -1);
    lua_pop(L, 1);
    reportScriptError(where, message);
}

std::string errorValueText(lua_State* L, int index) {
    if (!lua_isstring(L, index)) return std::string("(an error value of type ") + luaL_typename(L, index) + ")";
    // Read from a copy: a number is not turned into a string in place.
    lua_pushvalue(L, index);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string message;
    message.reserve(length);
    // A NUL would end the text of the exception that carries the message:
    // written as report lines write it.
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '\0') message += "\\x00";
        else message += text[i];
    }
    lua_pop(L, 1);
    return message;
}

std::string errorValueText(lua_State* L, int index, const std::string& what) {
    const std::string text = errorValueText(L, index);
    if (!lua_isstring(L, index)) return "error in " + what + ": " + text;
    return text.empty() ? "error in " + what : text;
}

std::string oneReportLine(std::string text) {
    platform::RepeatedLines::escapeControls(text);
    platform::RepeatedLines::cut(text);
    return text;
}

}  // namespace qv::core
