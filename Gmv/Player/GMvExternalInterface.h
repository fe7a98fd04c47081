// Calls between a movie and its host: the host value (GMvValue), and the
// host's handler of ExternalInterface.call (state type 9).
#pragma once

#include "Gmv/Kernel/GMvState.h"
#include "Gmv/Kernel/GString.h"
#include "Gmv/Kernel/GTypes.h"

class GMvMovieRoot;

struct GMvValue
{
    enum ValueType
    {
        VT_Undefined = 0,
        VT_Null = 1,
        VT_Boolean = 2,
        VT_Number = 3,
        VT_String = 4,
        VT_StringW = 5,
        // Asks a conversion for the type in the low bits.
        VT_ConvertFlag = 0x10
    };

    UInt32 Type = VT_Undefined;
    union
    {
        bool BValue;
        double NValue;
        const char* pString;
        const wchar16* pStringW;
    };

    GMvValue() : NValue(0) {}
    explicit GMvValue(bool b) : Type(VT_Boolean) { BValue = b; }
    explicit GMvValue(double d) : Type(VT_Number) { NValue = d; }
    explicit GMvValue(const char* s) : Type(VT_String) { pString = s; }
    static GMvValue Null()
    {
        GMvValue v;
        v.Type = VT_Null;
        return v;
    }
};

class GMvExternalInterface : public GMvState
{
public:
    GMvExternalInterface() : GMvState(State_ExternalInterface) {}
    // ExternalInterface.call: the method name (null when empty) and the
    // arguments; the host may set the result with
    // GMvMovieRoot::SetExternalInterfaceRetVal during the call.
    virtual void Callback(GMvMovieRoot* movie, const char* methodName, const GMvValue* args, unsigned argCount) = 0;
};

// FSCommand urls of GetURL (state type 8).
class GMvFSCommandHandler : public GMvState
{
public:
    GMvFSCommandHandler() : GMvState(State_FSCommandHandler) {}
    virtual void Callback(GMvMovieRoot* movie, const char* command, const char* args) = 0;
};

// Action tracing and error switches (state type 6): bit 0 verbose action,
// bit 1 suppress action errors, bit 2 file names for actions of the main
// movie's own file, bit 3 for other files, bit 4 full paths.
class GMvActionControl : public GMvState
{
public:
    enum
    {
        Action_Verbose = 0x01,
        Action_ErrorSuppress = 0x02,
        Action_LogRootFilenames = 0x04,
        Action_LogChildFilenames = 0x08,
        Action_LongFilenames = 0x10
    };
    explicit GMvActionControl(unsigned flags = 0) : GMvState(State_ActionControl), Flags(flags) {}
    unsigned Flags;
};

// Recording or playing back the values a movie reads from the world
// ("random", "timer"), so that a run can be repeated (state type 32).
class GMvReplayState : public GMvState
{
public:
    GMvReplayState() : GMvState(State_ReplayState) {}
    virtual bool IsPlayingBack() const = 0;
    virtual void ReadValue(const char* name, GString* out) = 0;
    virtual void RecordValue(const char* name, const char* text) = 0;
};
