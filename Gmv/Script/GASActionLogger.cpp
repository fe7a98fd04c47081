#include "Gmv/Script/GASActionLogger.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"

#include <cstdio>
#include <cstring>

GMvActionLogger::GMvActionLogger(GMvASCharacter* target, const char* fileName)
{
    GMvMovieRoot* root = target ? target->GetMovieRoot() : nullptr;
    if (!root)
        return;
    pLog = root->GetCachedLog();
    VerboseAction = root->IsVerboseAction();
    LogScriptErrors = !root->IsSuppressActionErrors();
    const char* name = fileName ? fileName : "";
    bool rootFile = std::strcmp(name, root->GetMovieURL()) == 0;
    UseFileName = rootFile ? root->IsLogRootFilenames() : root->IsLogChildFilenames();
    if (UseFileName)
    {
        const char* cut = name;
        if (!root->IsLogLongFilenames())
            for (const char* p = name; *p; ++p)
                if (*p == '/' || *p == '\\')
                    cut = p + 1;
        FileName = cut;
    }
}

void GMvActionLogger::VLogScriptError(const char* format, va_list args) const
{
    if (!pLog || !LogScriptErrors)
        return;
    if (!UseFileName)
    {
        pLog->LogMessageVarg(Log_ScriptError, format, args);
        return;
    }
    // The message is formatted first; the file name only ever is an argument.
    char message[1024];
    std::vsnprintf(message, sizeof(message), format, args);
    UPInt n = std::strlen(message);
    if (n && message[n - 1] == '\n')
        message[n - 1] = 0;
    pLog->LogMessage(Log_ScriptError, "%s : %s\n", message, FileName.ToCStr());
}

void GMvActionLogger::LogScriptError(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    VLogScriptError(format, args);
    va_end(args);
}

void GMvActionLogger::VLogAction(const char* format, va_list args) const
{
    if (pLog && VerboseAction)
        pLog->LogMessageVarg(Log_Action, format, args);
}

void GMvActionLogger::LogAction(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    VLogAction(format, args);
    va_end(args);
}
