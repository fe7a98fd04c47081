// The log of one running action buffer: where its script errors and action
// trace go, and whether errors carry the buffer's file name (" : file").
// Formats are fixed texts; file names and script strings only ever reach a
// message as arguments.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GString.h"

class GMvASCharacter;
class GMvMovieRoot;

class GMvActionLogger : public GMvLogBase<GMvActionLogger>, public GMvLogConstants
{
public:
    GMvActionLogger() = default;
    // Flags from the target's movie root; fileName is the buffer's source.
    GMvActionLogger(GMvASCharacter* target, const char* fileName);

    // Made for this clip and file name (compared by address: a nested run
    // of the same buffer logs through its caller's logger).
    bool Serves(const GMvASCharacter* target, const char* fileName) const
    {
        return target == pTarget && fileName == pGivenFileName;
    }
    bool ServesTarget(const GMvASCharacter* target) const { return target == pTarget; }

    GMvLog* GetLog() const { return pLog; }
    bool IsVerboseParse() const { return false; }
    bool IsVerboseAction() const { return VerboseAction; }
    bool WantsScriptErrors() const { return LogScriptErrors; }
    bool WantsScriptWarnings() const override { return LogScriptErrors; }

    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void VLogScriptError(const char* format, va_list args) const;
    void LogAction(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void VLogAction(const char* format, va_list args) const;

private:
    // The file name to append to errors, or null for none.
    const char* FileNameSuffix() const;

    const GMvASCharacter* pTarget = nullptr;  // compared only, never followed
    const char* pGivenFileName = nullptr;
    GMvLog* pLog = nullptr;  // the movie root keeps it alive
    GMvMovieRoot* pRoot = nullptr;
    const char* pFileName = "";  // the action buffer outlives its loggers
    bool VerboseAction = false;
    bool LogScriptErrors = false;
};
