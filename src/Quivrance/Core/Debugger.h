#pragma once
#include <map>
#include <string>
#include <vector>

#include "Quivrance/Core/DebugCommand.h"
#include "Quivrance/Core/DebuggerTransport.h"
#include "Quivrance/Core/Lua.h"

namespace ldb {

// The source-level debugger of the game's scripts. It runs inside Lua's
// debug hook: it keeps a call stack per Lua thread, polls the transport for
// commands before every traced line, stops at breakpoints and at the end of
// steps, and then holds the script in a command loop (the game clock paused)
// until the user releases it.
class Debugger {
public:
    enum class Mode { Run, StepIn, StepOut, StepOver };

    // Dispatches call, return and line events; others are ignored.
    void onHook(lua_State* L, lua_Debug* ar);
    void onCall(lua_State* L, lua_Debug* ar);
    void onReturn(lua_State* L, lua_Debug* ar);
    void onLine(lua_State* L, lua_Debug* ar);

    Mode getMode() const { return mode; }
    // The thread's call stack, created with the end frame on first use.
    CallStack& callStackOf(lua_State* L);

    // "@" sources (files) have their backslashes made slashes.
    static std::string normalizeSourceName(const std::string& source);
    // Files, and chunk names made only of letters, digits and "_"; not
    // sources beginning with a digit nor chunks named by their code.
    static bool isTraceable(const std::string& source);

private:
    // Where the held script stands.
    struct Position {
        lua_State* L;
        std::string source;  // normalised
        int line;
        CallStack* stack;
    };

    void hold(const Position& position);
    void reportPosition(const Position& position);
    void commandLoop(const Position& position);
    // Acts on one command; true when it releases the script.
    bool execute(const DebugCommand& command, const Position& position);
    bool breakpointStops(const Position& position);
    // Drops the frames recorded at Lua's call slot slot or deeper: their
    // activations have ended. Frames are also left behind by tail calls
    // (whose returns come unnamed) and by errors (which unwind without
    // return events), so popping by name alone would let the stacks grow.
    void dropEndedFrames(lua_State* L, int slot);

    Mode mode = Mode::Run;
    std::map<int, std::map<std::string, bool>> breakpoints;
    std::map<int, std::map<std::string, std::string>> conditions;
    std::map<lua_State*, CallStack> callStacks;
    std::map<lua_State*, std::vector<int>> frameSlots;  // beside each frame; -1 for the end frame
    size_t referenceDepth = 0;
    std::string referenceName;
    int selectedLevel = 0;
};

}  // namespace ldb
