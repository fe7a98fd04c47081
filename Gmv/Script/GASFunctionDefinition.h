// What one DefineFunction or DefineFunction2 record says: the name, where the body
// lies, the parameters (named locals or registers), the register count and
// the preload and suppress flags. A record is decoded once per action buffer
// view; every function object it makes (a closure per turn of a loop) shares
// the decoded definition instead of copying names and parameters.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASString.h"

#include <utility>
#include <vector>

class GASDecodedBody;

class GASFunctionDefinition : public GRefCountBase<GASFunctionDefinition>
{
public:
    struct Param
    {
        int Register;  // 0: passed as a named local
        GASString Name;
    };

    GASFunctionDefinition(const GASString& name, int startPc, int length, GASEnvironment::ExecuteType kind,
                          UInt16 flags, UByte registerCount, std::vector<Param>&& params)
        : Name(name), StartPc(startPc), Length(length), Kind(kind), Flags(flags), RegisterCount(registerCount),
          Params(std::move(params)),
          LeanCall(kind == GASEnvironment::Exec_Function2 && (flags & 0x01FF) == SuppressAllFlags) {}

    const GASString Name;  // empty: the function is pushed, not stored in the target
    const int StartPc;
    const int Length;
    const GASEnvironment::ExecuteType Kind;
    const UInt16 Flags;  // DefineFunction2 only
    const UByte RegisterCount;
    const std::vector<Param> Params;
    // A DefineFunction2 function that suppresses this, arguments and super
    // and preloads nothing: its call needs no this-object, no frame of its
    // own until the body asks for one, and nothing done after its body.
    const bool LeanCall;
    // The body decoded for a run of it in the view this definition belongs
    // to, once a call from a decoded body found it there (see
    // GASActionExecutor::EnterDecodedCall); the view keeps it.
    mutable const GASDecodedBody* DecodedBody = nullptr;

private:
    enum { SuppressAllFlags = 0x0002 | 0x0008 | 0x0020 };
};

// The definitions decoded from one action buffer view, by the offset of the
// body they define (records appear in offset order, so lookups of a buffer
// defining many functions stay logarithmic and insertions append).
class GASFunctionDefinitionTable
{
public:
    GASFunctionDefinition* Find(int startPc) const;
    void Add(GASFunctionDefinition* definition);

private:
    std::vector<GPtr<GASFunctionDefinition>> Definitions;  // by StartPc
    // The last one found: a loop that makes a closure per turn asks for the
    // same definition each time.
    mutable GASFunctionDefinition* pLastFound = nullptr;
};
