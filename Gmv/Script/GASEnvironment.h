// The execution context values convert in. For now it carries only what
// conversions read: the string context {global strings, SWF version}. The
// variable scopes, stack and target character join it with the interpreter.
#pragma once

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Script/GASStringBuiltinManager.h"

#include <vector>

struct GASStringContext
{
    GASStringBuiltinManager* pContext;
    unsigned SWFVersion;

    GASStringContext(GASStringBuiltinManager* context = nullptr, unsigned version = 0)
        : pContext(context), SWFVersion(version) {}

    bool IsCaseSensitive() const { return SWFVersion >= 7; }
    GASString CreateString(const char* text) const { return pContext->CreateString(text); }
    const GASString& GetBuiltin(GASBuiltinType index) const { return pContext->GetBuiltin(index); }
};

class GASEnvironment
{
public:
    GASEnvironment(GASStringBuiltinManager* strings, unsigned swfVersion) : StringContext(strings, swfVersion) {}

    const GASStringContext* GetSC() const { return &StringContext; }
    unsigned GetVersion() const { return StringContext.SWFVersion; }
    void SetVersion(unsigned version) { StringContext.SWFVersion = version; }
    bool IsCaseSensitive() const { return StringContext.IsCaseSensitive(); }

    GASStringBuiltinManager* GetStrings() const { return StringContext.pContext; }
    GASString CreateString(const char* text) const { return StringContext.pContext->CreateString(text); }
    GASString CreateString(const GString& text) const { return StringContext.pContext->CreateString(text); }
    GASString CreateConstString(const char* text) const;
    const GASString& GetBuiltin(GASBuiltinType index) const { return StringContext.pContext->GetBuiltin(index); }

    // Script errors go to this log (none: not written).
    void SetLog(GMvLog* log) { pLog = log; }
    bool IsVerboseActionErrors() const { return pLog != nullptr; }
    void LogScriptError(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // Conversions that run valueOf/toString guard against an object that
    // converts itself: a (kind, object) pair may be active `limit` times.
    bool RecursionGuardStart(int kind, const void* object, int limit) const;
    void RecursionGuardEnd(int kind, const void* object) const;

private:
    struct GuardEntry
    {
        int Kind;
        const void* Object;
    };
    GASStringContext StringContext;
    GPtr<GMvLog> pLog;
    mutable std::vector<GuardEntry> Guards;
};
