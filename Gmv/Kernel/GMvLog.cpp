/*
 * Default log output: each message is formatted into a stack buffer and written to the error
 * stream, whatever its code.
 */
#include "Gmv/Kernel/GMvLog.h"

#include <cstdio>

void GMvLog::LogMessageVarg(unsigned, const char* format, va_list args)
{
    char buffer[MessageBufferSize];
    G_vsprintf(buffer, sizeof(buffer), format, args);
    std::fputs(buffer, stderr);
}

void GMvLog::LogMessage(unsigned messageType, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogMessageVarg(messageType, format, args);
    va_end(args);
}
