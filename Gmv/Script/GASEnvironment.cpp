#include "Gmv/Script/GASEnvironment.h"

#include <cstdarg>
#include <cstring>

GASString GASEnvironment::CreateConstString(const char* text) const
{
    return GASString(StringContext.pContext->CreateConstStringNode(text, text ? std::strlen(text) : 0, 0));
}

void GASEnvironment::LogScriptError(const char* format, ...) const
{
    if (!pLog)
        return;
    va_list args;
    va_start(args, format);
    pLog->LogMessageVarg(GMvLog::Log_ScriptError, format, args);
    va_end(args);
}

bool GASEnvironment::RecursionGuardStart(int kind, const void* object, int limit) const
{
    int active = 0;
    for (const GuardEntry& g : Guards)
        active += g.Kind == kind && g.Object == object;
    if (active >= limit)
        return false;
    Guards.push_back({kind, object});
    return true;
}

void GASEnvironment::RecursionGuardEnd(int kind, const void* object) const
{
    for (size_t i = Guards.size(); i-- > 0;)
    {
        if (Guards[i].Kind == kind && Guards[i].Object == object)
        {
            Guards.erase(Guards.begin() + SPInt(i));
            return;
        }
    }
}
