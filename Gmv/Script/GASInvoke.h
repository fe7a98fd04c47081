// Calling ActionScript functions from native code and from the host: by
// value, by name or path, and with a printf-like argument format.
// Arguments are on the environment's stack: argument n at index
// firstArgIndex - n.
#pragma once

#include "Gmv/Script/GASValue.h"

#include <cstdarg>

// Calls a FUNCTION (or FUNCTIONNAME) value; false, with result undefined and
// "Error: Invoked method is not a function" logged, for anything else.
bool GAS_Invoke(const GASValue& function, GASValue* result, GASObjectInterface* thisObject, GASEnvironment* env,
                int nargs, int firstArgIndex, const char* methodName = nullptr);
bool GAS_Invoke(const GASValue& function, GASValue* result, const GASValue& thisValue, GASEnvironment* env,
                int nargs, int firstArgIndex, const char* methodName = nullptr);
inline bool GAS_Invoke0(const GASValue& function, GASValue* result, GASObjectInterface* thisObject,
                        GASEnvironment* env)
{
    return GAS_Invoke(function, result, thisObject, env, 0, 0, nullptr);
}
// Format items: %b %d (int), %f %hf (double), %s (char*), %ls (wchar16*),
// %n (null), %u (undefined); blanks, tabs and commas separate them.
bool GAS_InvokeParsed(const GASValue& function, GASValue* result, GASObjectInterface* thisObject,
                      GASEnvironment* env, const char* format, va_list args, const char* methodName);
bool GAS_InvokeParsedByName(const char* methodName, GASValue* result, GASObjectInterface* defaultThis,
                            GASEnvironment* env, const char* format, ...);
bool GAS_InvokeParsedByNameV(const char* methodName, GASValue* result, GASObjectInterface* defaultThis,
                             GASEnvironment* env, const char* format, va_list args);
bool GAS_InvokeByName(const char* methodName, GASValue* result, GASObjectInterface* defaultThis,
                      GASEnvironment* env, int nargs, int firstArgIndex);
