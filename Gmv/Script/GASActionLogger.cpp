/*
 * Routes one action buffer's script errors and verbose action trace to its movie root's log, using
 * flags copied from the root when the logger is built. With no target or no root, pLog stays null
 * and every log call does nothing. Script errors can be followed by " : " and the buffer's file
 * name, depending on the root's filename settings. Each va_list is consumed exactly once along
 * whichever path is taken.
 */
#include "Gmv/Script/GASActionLogger.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvMovieRoot.h"

#include <cstdio>
#include <cstring>

GMvActionLogger::GMvActionLogger(GMvASCharacter* target, const char* fileName)
    : pTarget(target), pGivenFileName(fileName)
{
    pRoot = target ? target->GetMovieRoot() : nullptr;
    if (!pRoot)
        return;
    pLog = pRoot->GetCachedLog();
    VerboseAction = pRoot->IsVerboseAction();
    LogScriptErrors = !pRoot->IsSuppressActionErrors();
    pFileName = fileName ? fileName : "";
}

// Decided on the first error only: most runs never log one.
const char* GMvActionLogger::FileNameSuffix() const
{
    if (!pRoot)
        return nullptr;
    // Compares text, not addresses. A buffer whose name equals the movie URL is governed by the
    // root-filename flag, and any other buffer by the child-filename flag.
    bool rootFile = std::strcmp(pFileName, pRoot->GetMovieURL()) == 0;
    if (!(rootFile ? pRoot->IsLogRootFilenames() : pRoot->IsLogChildFilenames()))
        return nullptr;
    // For short names, the part after the last slash or backslash is kept, so "dir/sub\a.swf"
    // becomes "a.swf".
    const char* cut = pFileName;
    if (!pRoot->IsLogLongFilenames())
        for (const char* p = pFileName; *p; ++p)
            if (*p == '/' || *p == '\\')
                cut = p + 1;
    return cut;
}

void GMvActionLogger::VLogScriptError(const char* format, va_list args) const
{
    if (!pLog || !LogScriptErrors)
        return;
    const char* fileName = FileNameSuffix();
    if (!fileName)
    {
        // With no suffix, the format and arguments pass straight to the log untouched.
        pLog->LogMessageVarg(Log_ScriptError, format, args);
        return;
    }
    // The message is formatted first; the file name only ever is an argument.
    char message[1024];
    // Messages are cut at 1023 characters.
    std::vsnprintf(message, sizeof(message), format, args);
    UPInt n = std::strlen(message);
    // The trailing newline is dropped so the suffix stays on the same line. For example, "Error:
    // x\n" from "a.swf" becomes "Error: x : a.swf\n".
    if (n && message[n - 1] == '\n')
        message[n - 1] = 0;
    pLog->LogMessage(Log_ScriptError, "%s : %s\n", message, fileName);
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
    // Action trace is written only when the root asked for verbose action when this logger was
    // built.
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
