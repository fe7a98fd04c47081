#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Quivrance/Core/DebuggerTransport.h"

// A debugging host for tests: answers commands from two scripts (those
// polled while the script runs, and those read while it is held) and
// records everything the debugger shows as one line per call.
class RecordingTransport : public ldb::UserCommunicationInterface_impl {
public:
    explicit RecordingTransport(bool* deleted = nullptr) : deleted(deleted) {}
    ~RecordingTransport() override {
        if (deleted) *deleted = true;
    }

    std::deque<std::string> polled;  // handed out while hasCommand is asked
    std::deque<std::string> held;    // handed out by readCommand
    std::vector<std::string> shown;
    std::vector<ldb::CallStack> stacks;
    std::function<void(double)> onMemory;
    std::function<void()> onRead;    // runs before each readCommand answer

    void beginLocals() override { shown.push_back("beginLocals"); }
    void endLocals() override { shown.push_back("endLocals"); }
    void showCallStack(const ldb::CallStack* stack) override {
        stacks.push_back(*stack);
        shown.push_back("stack");
    }
    void showBreakPosition(const char* source, int32_t line) override {
        shown.push_back("break " + std::string(source) + ":" + std::to_string(line));
    }
    void showMemory(double kilobytes) override {
        if (onMemory) onMemory(kilobytes);
        shown.push_back("mem");
    }
    void showMessage(const std::string* text) override { shown.push_back("message " + *text); }
    void showVariable(const std::string* text) override { shown.push_back("variable " + *text); }
    std::string readCommand() override {
        if (onRead) onRead();
        // Polled commands not yet taken come first: the loop may read on
        // after a polled "stop".
        std::deque<std::string>& from = !polled.empty() ? polled : held;
        // An exhausted script lets the game go on rather than hang the test.
        if (from.empty()) return "continue";
        std::string line = from.front();
        from.pop_front();
        return line;
    }
    bool hasCommand() override { return !polled.empty(); }

    // Lines shown whose text starts with prefix.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const std::string& line : shown) {
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        }
        return lines;
    }

private:
    bool* deleted;
};
