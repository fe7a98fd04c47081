/*
 * Runs the debugger inside Lua's hook. onHook sends call, return and line events to onCall,
 * onReturn and onLine. Call and return events keep, for each Lua thread, a call stack and a
 * parallel list of Lua call slots; trimming by slot removes frames that tail calls or errors left
 * behind. Each traced line first drains pending commands and then, depending on the mode, may hold
 * the script. To hold, reportPosition shows the position and records the depth and function that
 * later steps compare against, and commandLoop runs commands until one releases the script.
 */
#include "Quivrance/Core/Debugger.h"

#include <cctype>

#include "Quivrance/Core/DebuggerInspector.h"
#include "Quivrance/Core/DebuggerState.h"

namespace ldb {

namespace {

// With no held transport the message is dropped.
void showMessage(const std::string& text) {
    if (UserCommunicationInterface_impl* transport = heldTransport()) transport->showMessage(&text);
}

}  // namespace

std::string Debugger::normalizeSourceName(const std::string& source) {
    std::string name = source;
    // Only file sources are rewritten, so "@scripts\a.lua" becomes "@scripts/a.lua" and matches a
    // breakpoint typed with slashes.
    if (!name.empty() && name[0] == '@') {
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
    }
    return name;
}

bool Debugger::isTraceable(const std::string& source) {
    if (source.empty()) return true;
    if (std::isdigit(static_cast<unsigned char>(source[0]))) return false;
    if (source[0] == '@') return true;
    for (char c : source) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

CallStack& Debugger::callStackOf(lua_State* L) {
    CallStack& stack = callStacks[L];
    // A new thread starts with the end frame at slot -1, and dropEndedFrames keeps the stack above
    // size 1, so stack.back() always has a frame.
    if (stack.empty()) {
        stack.push_back(callStackEndFrame());
        frameSlots[L].assign(1, -1);
    }
    return stack;
}

void Debugger::dropEndedFrames(lua_State* L, int slot) {
    CallStack& stack = callStackOf(L);
    std::vector<int>& slots = frameSlots[L];
    // Example: slots {-1, 2, 4} and a call arriving at slot 2 pop the frames at 4 and 2, leaving
    // only the end frame.
    while (stack.size() > 1 && slots.back() >= slot) {
        stack.pop_back();
        slots.pop_back();
    }
}

void Debugger::onHook(lua_State* L, lua_Debug* ar) {
    switch (ar->event) {
    case LUA_HOOKCALL: onCall(L, ar); break;
    case LUA_HOOKRET: onReturn(L, ar); break;
    case LUA_HOOKLINE: onLine(L, ar); break;
    default: break;  // tail returns and counts
    }
}

void Debugger::onCall(lua_State* L, lua_Debug* ar) {
    lua_getinfo(L, "nSl", ar);
    dropEndedFrames(L, ar->i_ci);
    // Slots are pushed only together with frames, so unnamed calls leave both lists the same
    // length.
    if (!ar->name) return;
    callStackOf(L).push_back({ar->name, normalizeSourceName(ar->source), ar->currentline});
    frameSlots[L].push_back(ar->i_ci);
}

void Debugger::onReturn(lua_State* L, lua_Debug* ar) {
    // The returning function's frame, if it has one, is the last at its slot;
    // unnamed calls have none, so they leave the stack alone.
    dropEndedFrames(L, ar->i_ci);
}

void Debugger::onLine(lua_State* L, lua_Debug* ar) {
    lua_getinfo(L, "nSl", ar);
    CallStack& stack = callStackOf(L);
    if (!isTraceable(ar->source)) return;
    // The command polling below uses this position; in Run mode commandLoop returns after each
    // command, so queries don't hold the script, while "stop" switches to StepIn and keeps it
    // reading.
    Position position{L, normalizeSourceName(ar->source), ar->currentline, &stack};

    while (heldTransport() && heldTransport()->hasCommand()) commandLoop(position);

    // Only the function's own frame is refreshed: one entered before debugging
    // started has none, and the frame below (or the end frame) stays as it is.
    if (ar->name && frameSlots[L].back() == ar->i_ci) stack.back() = {ar->name, ar->source, ar->currentline};

    switch (mode) {
    case Mode::StepIn:
        hold(position);
        break;
    case Mode::StepOut:
        // Example: held at depth 3 in f, "out" holds at the first line at depth 2, or at depth 3
        // once a function other than f is on top.
        if (stack.size() < referenceDepth ||
            (stack.size() == referenceDepth && stack.back().functionName != referenceName))
            hold(position);
        break;
    case Mode::StepOver:
        if (stack.size() > referenceDepth) break;
        pauseGameTimer(true);
        hold(position);
        break;
    case Mode::Run:
        // The mode becomes StepIn before the loop, because in Run mode commandLoop would return
        // after the first command that doesn't release the script.
        if (breakpointStops(position)) {
            pauseGameTimer(true);
            reportPosition(position);
            mode = Mode::StepIn;
            commandLoop(position);
        }
        break;
    }
}

bool Debugger::breakpointStops(const Position& position) {
    auto line = breakpoints.find(position.line);
    if (line == breakpoints.end()) return false;
    auto file = line->second.find(position.source);
    // A removed breakpoint keeps its entry marked false, so the flag is checked and not just
    // presence.
    if (file == line->second.end() || !file->second) return false;
    // operator[] adds an empty entry for an unseen pair, and an empty condition stops
    // unconditionally.
    std::string condition = conditions[position.line][position.source];
    if (condition.empty()) return true;
    // A load or run error in the condition shows a message and counts as no stop.
    return DebuggerInspector(position.L, heldTransport()).evaluateCondition(condition);
}

void Debugger::hold(const Position& position) {
    reportPosition(position);
    commandLoop(position);
}

void Debugger::reportPosition(const Position& position) {
    if (UserCommunicationInterface_impl* transport = heldTransport())
        transport->showBreakPosition(position.source.c_str(), position.line);
    // StepOut and StepOver compare later lines against these two values.
    referenceDepth = position.stack->size();
    referenceName = position.stack->back().functionName;
}

void Debugger::commandLoop(const Position& position) {
    // Without a transport no command can come (reading would give the empty
    // line for ever), so the script is never held.
    while (UserCommunicationInterface_impl* transport = heldTransport()) {
        // The loop condition re-reads the transport, so the loop ends if debugging is stopped from
        // inside a transport call.
        if (execute(parseDebugCommand(transport->readCommand()), position)) return;
        if (mode == Mode::Run) return;
    }
}

bool Debugger::execute(const DebugCommand& command, const Position& position) {
    lua_State* L = position.L;
    UserCommunicationInterface_impl* transport = heldTransport();
    switch (command.code) {
    case DebugCommandStop:
        // Returning false keeps commandLoop reading, so the script is now held.
        pauseGameTimer(true);
        reportPosition(position);
        mode = Mode::StepIn;
        return false;
    case DebugCommandIn:
        selectedLevel = 0;
        mode = Mode::StepIn;
        return true;
    case DebugCommandOut:
        selectedLevel = 0;
        mode = Mode::StepOut;
        return true;
    case DebugCommandOver:
        pauseGameTimer(false);
        selectedLevel = 0;
        mode = Mode::StepOver;
        return true;
    case DebugCommandContinue:
        pauseGameTimer(false);
        selectedLevel = 0;
        mode = Mode::Run;
        return true;
    case DebugCommandStack: {
        // The transport gets a copy, so nothing it does reaches the recorded stack.
        CallStack copy = *position.stack;
        if (transport) transport->showCallStack(&copy);
        return false;
    }
    case DebugCommandStackLevel:
        // A word that isn't a number leaves -1, a level at which lua_getstack finds nothing.
        selectedLevel = command.number;
        return false;
    case DebugCommandMem:
        // LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes; 100 and 512 show
        // 100.5.
        if (transport) transport->showMemory(lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
        return false;
    case DebugCommandSetBP:
        breakpoints[command.number][command.text] = true;
        return false;
    case DebugCommandSetBPCondition: {
        auto line = breakpoints.find(command.number);
        // count() is checked first, so the operator[] that follows adds no entry.
        bool set = line != breakpoints.end() && line->second.count(command.text) && line->second[command.text];
        if (set)
            conditions[command.number][command.text] = command.condition;
        else
            showMessage("no breakpoint set");
        return false;
    }
    case DebugCommandRemoveBP:
        // The entries stay, marked false and with an empty condition, so setting the breakpoint
        // again makes it unconditional.
        breakpoints[command.number][command.text] = false;
        conditions[command.number][command.text].clear();
        return false;
    case DebugCommandPrint:
        DebuggerInspector(L, transport).printVariable(command.path, selectedLevel);
        return false;
    case DebugCommandPrintLocal:
        DebuggerInspector(L, transport).printLocals(selectedLevel);
        return false;
    case DebugCommandExec:
        DebuggerInspector(L, transport).execute(command.text);
        return false;
    case DebugCommandUnknown:
    default:
        showMessage("unknown command");
        return false;
    }
}

}  // namespace ldb
