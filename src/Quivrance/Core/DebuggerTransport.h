#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the script debugger shows to its user and reads from them. The host
// that drives the debugger derives from UserCommunicationInterface_impl and
// answers these calls; the debugger owns the object once it is handed over.
namespace ldb {

struct CallFrame {
    std::string functionName;
    std::string sourceName;
    int32_t line = -1;
};

// Oldest frame first; the first element is always the end frame.
using CallStack = std::vector<CallFrame>;

// The frame every call stack starts with.
CallFrame callStackEndFrame();

class UserCommunicationInterface_impl {
public:
    UserCommunicationInterface_impl() = default;
    UserCommunicationInterface_impl(const UserCommunicationInterface_impl&) = default;
    // Copies nothing: the interface has no state of its own.
    UserCommunicationInterface_impl& operator=(const UserCommunicationInterface_impl&) { return *this; }
    virtual ~UserCommunicationInterface_impl() = default;

    // Around the variables listed by "printLocal".
    virtual void beginLocals() = 0;
    virtual void endLocals() = 0;
    // Answer to "stack".
    virtual void showCallStack(const CallStack* stack) = 0;
    // Each time the script is held.
    virtual void showBreakPosition(const char* sourceName, int32_t line) = 0;
    // Answer to "mem": Lua memory in use, in kilobytes.
    virtual void showMemory(double kilobytes) = 0;
    // Errors and notices.
    virtual void showMessage(const std::string* text) = 0;
    // One described variable.
    virtual void showVariable(const std::string* text) = 0;
    // Blocks until the user has given the next command line.
    virtual std::string readCommand() = 0;
    // Polled before every traced line while the script runs; must not block.
    virtual bool hasCommand() = 0;
};

}  // namespace ldb
