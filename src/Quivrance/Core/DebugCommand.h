#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One command line of the script debugger, parsed. The words are those the
// user types into the debugging host ("setBP @scripts/a.lua 12").
namespace ldb {

enum DebugCommandCode : int {
    DebugCommandUnknown = 0,
    DebugCommandStop = 1,
    DebugCommandIn = 2,
    DebugCommandOut = 3,
    DebugCommandOver = 4,
    DebugCommandStack = 5,
    DebugCommandStackLevel = 6,
    DebugCommandContinue = 7,
    DebugCommandMem = 8,
    DebugCommandSetBP = 9,
    DebugCommandSetBPCondition = 10,
    DebugCommandRemoveBP = 11,
    DebugCommandPrint = 12,
    DebugCommandPrintLocal = 13,
    DebugCommandExec = 14,
};

struct DebugCommand {
    DebugCommandCode code = DebugCommandUnknown;
    int32_t number = -1;              // line or stack level
    std::string text;                 // file name, or the code of "exec"
    std::string condition;            // "setBPCondition"
    std::vector<std::string> path;    // "print": the whole word, then its keys
};

// Cuts at every single blank, tab, line feed or carriage return; separators
// in a row give empty words, and a trailing separator a final empty word.
std::vector<std::string> splitDebugCommandLine(const std::string& line);

// A malformed or unknown line gives a command with code 0 and every field at
// its initial value.
DebugCommand parseDebugCommand(const std::string& line);

}  // namespace ldb
