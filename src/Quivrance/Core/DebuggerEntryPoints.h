#pragma once
#include <string>

#include "Quivrance/Core/DebuggerTransport.h"
#include "Quivrance/Core/Lua.h"

// The functions a debugging host outside the engine calls, with the main Lua
// state, to debug or profile the game's scripts. Nothing in the engine calls
// them; the executable exports them. All run on the thread that runs the
// state. Debugging and profiling exclude each other; starting either while
// one is active is ignored.
namespace ldb {

// The debugger takes ownership of transport (null makes it inert: it never
// holds the script). Ignored, transport not taken, while anything is active.
void startDebugging(lua_State* L, UserCommunicationInterface_impl* transport);
// Removes the hook and deletes the debugger and its transport.
void stopDebugging(lua_State* L);
void startProfiling(lua_State* L);
// Ends profiling; when graph is not null it receives the call graph as dot text.
void stopProfiling(lua_State* L, std::string* graph);
bool isDebugging(lua_State* L);
bool isProfiling(lua_State* L);

// How the debugger pauses and resumes the game clock while it holds the
// script. The launcher installs the game timer's; none by default.
using TimerPauseFunction = void (*)(bool paused);
void setTimerPauseFunction(TimerPauseFunction function);

}  // namespace ldb
