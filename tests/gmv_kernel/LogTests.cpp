/*
 * Checks the logging helpers. A GMvLog subclass records each formatted message with its code. A
 * Writer built on GMvLogBase sends error, warning, message, script-warning and parse output to
 * that log. A plain GMvLog is expected to print to stderr and cut long text.
 */
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GPtr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class CaptureLog : public GMvLog
{
public:
    // Formats into a stack buffer of MessageBufferSize and stores the code with the text, so the
    // test compares exact output instead of reading stderr.
    void LogMessageVarg(unsigned code, const char* format, va_list args) override
    {
        char buffer[MessageBufferSize];
        G_vsprintf(buffer, sizeof(buffer), format, args);
        Messages.push_back({code, buffer});
    }
    std::vector<std::pair<unsigned, std::string>> Messages;
};

// A class writing through GMvLogBase, as loaders and characters do.
class Writer : public GMvLogBase<Writer>
{
public:
    explicit Writer(GMvLog* log) : pLog(log) {}
    GMvLog* GetLog() const { return pLog; }
    bool IsVerboseParse() const { return VerboseParse; }
    bool WantsScriptWarnings() const override { return ScriptWarnings; }
    GMvLog* pLog;
    bool VerboseParse = false;
    bool ScriptWarnings = true;
};

TEST(GMvLog, HelpersWriteTheirCodes)
{
    GPtr<CaptureLog> log = GPtr<CaptureLog>::Adopt(new CaptureLog);
    EXPECT_EQ(GMvState::State_Log, log->GetStateType());
    EXPECT_TRUE(log->IsThreadSafe());
    Writer w(log);
    w.LogError("Error: %s\n", "bad");
    w.LogWarning("warn %d", 1);
    w.LogMessage("note");
    w.LogScriptWarning("script %d", 2);
    w.LogParse("parse trace"); // parse logging off: dropped
    w.VerboseParse = true;
    w.LogParse("Tag type = %d", 9);
    w.ScriptWarnings = false;
    w.LogScriptWarning("dropped");
    log->LogMessage(0x22, "trace %s", "out");
    // The expected list lacks the first LogParse and the last LogScriptWarning, so each helper
    // checks its writer's flag at call time. The direct LogMessage keeps whatever code it is
    // given, here 0x22.
    std::vector<std::pair<unsigned, std::string>> expected = {
        {0x10, "Error: bad\n"}, {0x11, "warn 1"}, {0x12, "note"}, {0x21, "script 2"}, {0x30, "Tag type = 9"}, {0x22, "trace out"}};
    EXPECT_EQ(expected, log->Messages);

    Writer silent(nullptr);
    // A writer whose GetLog returns null must not crash when a helper is called.
    silent.LogError("nobody listens"); // no log: nothing happens
}

TEST(GMvLog, DefaultLogCutsLongMessagesAndWritesToStderr)
{
    GPtr<GMvLog> log = GPtr<GMvLog>::Adopt(new GMvLog);
    std::string longText(3000, 'x');
    testing::internal::CaptureStderr();
    log->LogMessage(0x10, "%s", longText.c_str());
    std::string out = testing::internal::GetCapturedStderr();
    // 3000 characters go in and 2047 come out, with no newline added.
    EXPECT_EQ(std::string(2047, 'x'), out);
}

} // namespace
