// A script function: a body in an action buffer, defined by DefineFunction
// (kind 1), DefineFunction2 (kind 2, with registers and preload flags) or a
// clip-event record (kind 3). It runs in the environment of the character
// it was defined in for as long as that character lives, and in the
// caller's environment afterwards.
#pragma once

#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASActionBuffer.h"
#include "Gmv/Script/GASFunctionDefinition.h"
#include "Gmv/Script/GASFunctionObject.h"

#include <memory>

class GMvCharacterHandle;

class GASAsFunctionObject final : public GASFunctionObject
{
public:
    enum Flags2
    {
        Flag_PreloadThis = 0x0001,
        Flag_SuppressThis = 0x0002,
        Flag_PreloadArguments = 0x0004,
        Flag_SuppressArguments = 0x0008,
        Flag_PreloadSuper = 0x0010,
        Flag_SuppressSuper = 0x0020,
        Flag_PreloadRoot = 0x0040,
        Flag_PreloadParent = 0x0080,
        Flag_PreloadGlobal = 0x0100
    };

    // Script functions are made only with new, and in great numbers (a
    // closure per turn of a loop): their blocks are not claimed (GRefCount.h),
    // and a dropped one's block is kept for the next (GSpareBlocks.h). Null,
    // without a constructor run, when the allocator refuses.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p);

    // A function of a DefineFunction or DefineFunction2 record (a definition
    // of the buffer's table), defined in the closure frame (null: none). It
    // has its __proto__ (the Function prototype) now and its "prototype"
    // object (an object of the Object prototype whose constructor is the
    // function) when its members are first used: most functions a script
    // makes, closures above all, are only ever called.
    GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer, GASFunctionDefinition* definition,
                        const GASWithStack* withStack, GASLocalFrame* closure);
    // A function of a clip-event record or another plain range of code
    // (without prototypes).
    GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer, int startPc, int length,
                        const GASWithStack* withStack, GASEnvironment::ExecuteType kind);
    ~GASAsFunctionObject() override;

    GASEnvironment* GetEnvironment(const GASFnCall& call, GPtr<GMvASCharacter>* heldCharacter) override;
    void Invoke(const GASFnCall& call, GASLocalFrame* localFrame, const char* methodName) override;
    // The call of a function that IsLeanScriptCall() (callers test it): no
    // this-object, no call record; its nargs arguments are read in place
    // from the caller's stack, the first at index firstArg. The caller
    // keeps the function and its closure frame alive until the call holds
    // them (on the call stack, before the body runs), so that it may pass a
    // function borrowed from a variable the body then overwrites.
    void InvokeLean(GASEnvironment* callerEnv, GASValue* result, int nargs, int firstArg, GASLocalFrame* closure);
    bool IsAsFunction() const override { return true; }
    GASObject* CreateNewObject(GASEnvironment* env) override;
    int GetArgCount() const override { return int(pDefinition->Params.size()); }

    GASEnvironment::ExecuteType GetKind() const { return pDefinition->Kind; }
    void ClearReferences() override;

protected:
    void MakeDeferredMembers() override;

private:
    // Prototypes: the Function prototype now, the deferred members later.
    GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer, GASFunctionDefinition* definition,
                        const GASWithStack* withStack, GASLocalFrame* closure, bool prototypes);
    void SetTarget(GASEnvironment* env);
    // GetEnvironment without a call record.
    GASEnvironment* TargetEnvironment(GASEnvironment* callerEnv, GPtr<GMvASCharacter>* heldCharacter);
    // DefineFunction2: the arguments into their registers or locals, then
    // what the flags ask to preload or define (this, arguments, super, ...).
    void BindFunction2Params(GASEnvironment* callerEnv, int nargs, int firstArg, GASEnvironment* env);
    // InvokeLean on the environment found for the call.
    void RunLean(GASEnvironment* callerEnv, GASEnvironment* env, GASValue* result, int nargs, int firstArg,
                 GASLocalFrame* closure);
    void InvokeFunction2(const GASFnCall& call, GASEnvironment* env, GASLocalFrame* closureFrame,
                         const char* methodName);
    void PrepareFunction2(const GASFnCall& call, GASEnvironment* env, GASObjectInterface* origThis,
                          GASObjectInterface* thisObj, const char* methodName);

    GASStringContext DeferredContext;
    GMvCharacterHandle* TargetHandle = nullptr;  // counted
    GPtr<GASActionBuffer> pActionBuffer;
    // Never null: a definition of pActionBuffer's table (which the buffer
    // keeps as long as it lives), or OwnDefinition.
    GASFunctionDefinition* pDefinition;
    GPtr<GASFunctionDefinition> OwnDefinition;  // a plain range's own
    // The with scopes the function was defined in; null for none (nearly
    // every function: nothing to copy, hold or free).
    std::unique_ptr<const GASWithStack> WithStack;

public:
    // ---- a lean call run inside the caller's decoded loop (GASActionExecutor::EnterDecodedCall) ----
    // The definition when InvokeLean from a run of `buffer` on callerEnv
    // would run the body on callerEnv, in that buffer, with no with block
    // open; else null.
    const GASFunctionDefinition* DecodedCallDefinition(const GASActionBuffer* buffer,
                                                       const GASEnvironment* callerEnv) const
    {
        if (pActionBuffer != buffer || (WithStack && !WithStack->empty()) ||
            (TargetHandle && !callerEnv->BelongsTo(TargetHandle->GetCharacter())))
            return nullptr;
        return pDefinition;
    }
};
