// GMvLog: the movie player's message output (state type 4), and
// GMvLogBase<T>, the formatting helpers of every class that writes messages.
//
// Message codes: high four bits the channel (1 general, 2 script, 3 parse,
// 4 action), low four bits the kind (0 error, 1 warning, 2 message).
// The default log writes each message to the error stream; hosts install
// their own log on the loader.
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GStd.h"
#include <cstdarg>

class GMvLogConstants
{
public:
    enum LogMessageType
    {
        Log_Channel_General = 0x10,
        Log_Channel_Script = 0x20,
        Log_Channel_Parse = 0x30,
        Log_Channel_Action = 0x40,
        Log_Channel_Mask = 0xF0,

        Log_MessageType_Error = 0,
        Log_MessageType_Warning = 1,
        Log_MessageType_Message = 2,

        Log_Error = 0x10,
        Log_Warning = 0x11,
        Log_Message = 0x12,
        Log_ScriptError = 0x20,
        Log_ScriptWarning = 0x21,
        Log_ScriptMessage = 0x22,
        Log_Parse = 0x30,
        Log_ParseShape = 0x31,
        Log_ParseMorphShape = 0x32,
        Log_ParseAction = 0x33,
        Log_Action = 0x40
    };
};

class GMvLog;

// T provides GetLog() (the log to write to, or null) and, for LogParse,
// IsVerboseParse().
template <class T>
class GMvLogBase
{
public:
    virtual ~GMvLogBase() {}
    // Whether script warnings (0x21) are written; true unless overridden.
    virtual bool WantsScriptWarnings() const { return true; }

    void LogError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogScriptWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void LogParse(const char* format, ...) const __attribute__((format(printf, 2, 3)));

private:
    void Write(unsigned code, const char* format, va_list args) const;
};

class GMvLog : public GMvState, public GMvLogBase<GMvLog>, public GMvLogConstants
{
public:
    enum { MessageBufferSize = 2048 };

    GMvLog() : GMvState(State_Log) {}
    ~GMvLog() override {}

    // Formats into 2048 bytes (longer texts are cut) and writes the text to
    // the error stream. The code is not used by the default.
    virtual void LogMessageVarg(unsigned messageType, const char* format, va_list args);

    using GMvLogBase<GMvLog>::LogMessage;
    void LogMessage(unsigned messageType, const char* format, ...) __attribute__((format(printf, 3, 4)));

    GMvLog* GetLog() const { return const_cast<GMvLog*>(this); }
    bool IsVerboseParse() const { return true; }
};

template <class T>
void GMvLogBase<T>::Write(unsigned code, const char* format, va_list args) const
{
    GMvLog* log = static_cast<const T*>(this)->GetLog();
    if (log)
        log->LogMessageVarg(code, format, args);
}

#define GMV_LOGBASE_HELPER(name, code, condition)                      \
    template <class T>                                                 \
    void GMvLogBase<T>::name(const char* format, ...) const            \
    {                                                                  \
        if (!(condition))                                              \
            return;                                                    \
        va_list args;                                                  \
        va_start(args, format);                                        \
        Write(code, format, args);                                     \
        va_end(args);                                                  \
    }
GMV_LOGBASE_HELPER(LogError, GMvLogConstants::Log_Error, true)
GMV_LOGBASE_HELPER(LogWarning, GMvLogConstants::Log_Warning, true)
GMV_LOGBASE_HELPER(LogMessage, GMvLogConstants::Log_Message, true)
GMV_LOGBASE_HELPER(LogScriptWarning, GMvLogConstants::Log_ScriptWarning, WantsScriptWarnings())
GMV_LOGBASE_HELPER(LogParse, GMvLogConstants::Log_Parse, static_cast<const T*>(this)->IsVerboseParse())
#undef GMV_LOGBASE_HELPER
