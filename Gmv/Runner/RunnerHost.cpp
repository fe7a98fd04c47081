/*
 * Turns a movie's calls to its host into log lines. Each callback builds one line naming the call,
 * with its arguments described by GMv_DescribeHostValue, and WriteHostCall hands that line to the
 * movie's cached log under a "gmvrun: " prefix.
 */
#include "Gmv/Runner/RunnerHost.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Player/GMvMovieRoot.h"

#include <cstdio>
#include <vector>

namespace {

// A null text is written as "". For example, the input a"b followed by a newline gives "a\"b\x0A".
// Bytes of 0x80 and above pass through unchanged, so UTF-8 text keeps its characters.
std::string QuotedText(const char* text)
{
    std::string quoted = "\"";
    for (const char* c = text ? text : ""; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += *c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            quoted += escape;
        } else {
            quoted += *c;
        }
    }
    return quoted + "\"";
}

void WriteHostCall(GMvMovieRoot* movie, const std::string& line)
{
    // When there is no movie or it has no cached log, the line is dropped without a word.
    if (GMvLog* log = movie ? movie->GetCachedLog() : nullptr)
        log->LogMessage("gmvrun: %s\n", line.c_str());
}

}  // namespace

std::string GMv_DescribeHostValue(const GMvValue& value)
{
    // Only the low four bits of Type choose the case. Numbers use %.15g, so 12.5 prints as 12.5
    // and 1e20 prints as 1e+20.
    switch (value.Type & 0x0F) {
    case GMvValue::VT_Null:
        return "null";
    case GMvValue::VT_Boolean:
        return value.BValue ? "true" : "false";
    case GMvValue::VT_Number: {
        char number[32];
        std::snprintf(number, sizeof number, "%.15g", value.NValue);
        return number;
    }
    case GMvValue::VT_String:
        return QuotedText(value.pString);
    case GMvValue::VT_StringW: {
        if (!value.pStringW)
            return QuotedText("");
        // The buffer holds the encoded UTF-8 plus one byte for the terminator.
        std::vector<char> utf8(size_t(GUTF8Util::GetEncodeStringSize(value.pStringW)) + 1);
        GUTF8Util::EncodeString(utf8.data(), value.pStringW);
        return QuotedText(utf8.data());
    }
    default:
        return "undefined";
    }
}

void GMvRunnerExternalInterface::Callback(GMvMovieRoot* movie, const char* methodName, const GMvValue* args,
                                          unsigned argCount)
{
    // Produces lines such as: ExternalInterface.call "save"(1, "a").
    std::string line = "ExternalInterface.call " + QuotedText(methodName) + "(";
    for (unsigned i = 0; i < argCount; ++i)
        line += (i ? ", " : "") + GMv_DescribeHostValue(args[i]);
    WriteHostCall(movie, line + ")");
}

void GMvRunnerFSCommandHandler::Callback(GMvMovieRoot* movie, const char* command, const char* args)
{
    WriteHostCall(movie, "fscommand " + QuotedText(command) + " " + QuotedText(args));
}
