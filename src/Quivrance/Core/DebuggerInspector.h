#pragma once
#include <string>
#include <vector>

#include "Quivrance/Core/DebuggerTransport.h"
#include "Quivrance/Core/Lua.h"

// The debugger's look into a held script: describing variables, listing
// locals, running the user's code and breakpoint conditions. Stack level 0
// is the function whose line is being traced. Every Lua call that could
// raise is protected, so nothing here throws into the script. transport may
// be null (then nothing is shown).
namespace ldb {

class DebuggerInspector {
public:
    DebuggerInspector(lua_State* L, UserCommunicationInterface_impl* transport) : L(L), transport(transport) {}

    // The value on top of the stack (left there), as one showVariable text:
    // "name (KIND, type, value)". Names beginning with "(" show nothing.
    void describeVariable(const std::string& displayName, const std::string& kind);
    // "print": path is the whole word, the name, then the keys.
    void printVariable(const std::vector<std::string>& path, int level);
    // "printLocal": every local of level, last first, each name once.
    void printLocals(int level);
    // "exec": runs code with the locals in place of the globals.
    void execute(const std::string& code);
    // A breakpoint condition: true only when it yields the boolean true.
    bool evaluateCondition(const std::string& condition);
    // Exchanges every visible local (and level 0's upvalues) with the global
    // of the same name; a second call restores them, keeping what code
    // changed through the globals.
    void swapLocalsWithGlobals();

    // "LOCAL 2"
    static std::string localKind(int level);

private:
    void showMessage(const std::string& text);
    std::string valuePart(int index);
    // Pushes the variable name as seen from level; its kind, or "" (nothing pushed).
    std::string pushNamedVariable(const std::string& name, int level);
    // Replaces the value on top by value[key] for each key; false (value
    // popped) when that failed.
    bool applyKeys(const std::vector<std::string>& path);

    lua_State* L;
    UserCommunicationInterface_impl* transport;
};

}  // namespace ldb
