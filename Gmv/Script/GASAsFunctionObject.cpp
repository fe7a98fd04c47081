/*
 * Creates and runs script functions. Their memory blocks come from a per-thread pool of spare
 * blocks. At creation, a function records a counted handle to the character it was defined in; at
 * call time TargetEnvironment turns that handle into the character's environment, or falls back to
 * the caller's. Invoke runs DefineFunction and event bodies with a new or empty local frame and
 * named parameters, and hands DefineFunction2 bodies to InvokeFunction2. InvokeFunction2 opens a
 * register call, binds the arguments and, unless the definition is lean, builds this, arguments
 * and super through PrepareFunction2. InvokeLean and RunLean read arguments straight from the
 * caller's stack. Every run is counted by CallDepthScope.
 */
#include "Gmv/Script/GASAsFunctionObject.h"

#include "Gmv/Kernel/GSpareBlocks.h"
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASFunction2Call.h"
#include "Gmv/Script/GASFunctionClass.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASSuperObject.h"
#include "Gmv/Script/GASValueStack.h"

namespace {
// The player is linked into executables, never loaded later: the
// initial-exec model reads the thread data without a call.
thread_local GSpareBlocks tSpareFunctionBlocks __attribute__((tls_model("initial-exec")));
}  // namespace

// Take serves the block from the calling thread's spare blocks. Delete gives the block back to the
// pool of the thread that deletes the object.
void* GASAsFunctionObject::operator new(size_t size) noexcept { return tSpareFunctionBlocks.Take(size); }

void GASAsFunctionObject::operator delete(void* p) { tSpareFunctionBlocks.Give(p); }

inline void GASAsFunctionObject::SetTarget(GASEnvironment* env)
{
    // A handle is taken only when the environment has a target. The count added here is dropped in
    // the destructor.
    if (GMvASCharacter* target = env->GetTarget())
    {
        TargetHandle = target->GetCharacterHandle();
        if (TargetHandle)
            TargetHandle->AddRef();
    }
}

// Inline in both constructors: a loop making a closure per turn pays it
// each time.
inline __attribute__((always_inline))
GASAsFunctionObject::GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer,
                                         GASFunctionDefinition* definition, const GASWithStack* withStack,
                                         GASLocalFrame* closure, bool prototypes)
    : GASFunctionObject(env->GetSC()->pContext, GRefCountHeapOnly(), closure), DeferredContext(*env->GetSC()),
      pActionBuffer(buffer), pDefinition(definition)
{
    // The object is tracked only when the string context has a global context.
    if (GASGlobalContext* gc = DeferredContext.pContext)
        gc->TrackObject(this);
    // Only a non-empty with stack is copied, so a null WithStack always means no with scopes.
    if (withStack && !withStack->empty())
        WithStack.reset(new GASWithStack(*withStack));
    // Event functions keep no target, so TargetEnvironment always runs them in the caller's
    // environment.
    if (definition->Kind != GASEnvironment::Exec_Event)
        SetTarget(env);
    LeanScriptCall = definition->LeanCall;
    if (!prototypes)
        return;
    // A new object: no chain can lead back to it, and the "__proto__" member
    // is added with the deferred ones, in the order an eager set-up gives.
    GASGlobalContext* gc = DeferredContext.pContext;
    // Without a Function prototype, Proto stays unset, but the members are still deferred.
    if (GASObject* functionProto = gc ? gc->GetFunctionPrototype() : nullptr)
    {
        functionProto->AddRef();
        Proto = functionProto;
    }
    DeferMembers();
}

// Flattened: the counts it takes (buffer, frame, prototype, target) are
// taken inline.
__attribute__((flatten))
GASAsFunctionObject::GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer,
                                         GASFunctionDefinition* definition, const GASWithStack* withStack,
                                         GASLocalFrame* closure)
    : GASAsFunctionObject(env, buffer, definition, withStack, closure, true)
{
}

// A plain range gets an empty name, no parameters and the given kind. Passing false skips both
// __proto__ and the deferred members.
GASAsFunctionObject::GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer, int startPc, int length,
                                         const GASWithStack* withStack, GASEnvironment::ExecuteType kind)
    : GASAsFunctionObject(env, buffer,
                          new GASFunctionDefinition(env->GetBuiltin(GASBuiltin_empty_), startPc, length, kind, 0, 0,
                                                    std::vector<GASFunctionDefinition::Param>()),
                          withStack, nullptr, false)
{
    // The new definition is adopted so it lives, and is freed, with this function; pDefinition
    // stays the pointer that every other method reads.
    OwnDefinition = GPtr<GASFunctionDefinition>::Adopt(pDefinition);
}

GASAsFunctionObject::~GASAsFunctionObject()
{
    // Drops the count that SetTarget took.
    if (TargetHandle)
        TargetHandle->Release();
}

void GASAsFunctionObject::ClearReferences()
{
    GASFunctionObject::ClearReferences();
    // The with-scope copy is dropped after the base class clears its references.
    WithStack.reset();
}

void GASAsFunctionObject::MakeDeferredMembers()
{
    // The context's Object prototype is the one the function was made with:
    // it is set once with the context and lives as long as it.
    const GASStringContext* sc = &DeferredContext;
    // Null when the string context has no global context.
    GASObject* objectProto = sc->pContext ? sc->pContext->GetObjectPrototype() : nullptr;
    // The prototype sets itself as this function's "prototype" member.
    GPtr<GASObject> proto = GPtr<GASObject>::Adopt(new GASFunctionProto(sc, objectProto, GASFunctionRef(this), false));
    SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin___proto__), GASValue::Unset(),
                 GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

GASObject* GASAsFunctionObject::CreateNewObject(GASEnvironment* env) { return new GASObject(env); }

GASEnvironment* GASAsFunctionObject::GetEnvironment(const GASFnCall& call, GPtr<GMvASCharacter>* heldCharacter)
{
    return TargetEnvironment(call.Env, heldCharacter);
}

inline GASEnvironment* GASAsFunctionObject::TargetEnvironment(GASEnvironment* callerEnv,
                                                              GPtr<GMvASCharacter>* heldCharacter)
{
    // A function with no target, such as an event function, always uses the caller's environment.
    if (!TargetHandle)
        return callerEnv;
    // A live target needs no root; a removed one is looked up by its path.
    GMvASCharacter* ch = TargetHandle->GetCharacter();
    if (!ch)
    {
        GMvMovieRoot* root = GetContextMovieRoot();
        ch = root ? TargetHandle->ResolveCharacter(root) : nullptr;
    }
    // A character that cannot be found, or has no environment, also falls back to the caller's
    // environment.
    GASEnvironment* env = ch ? ch->GetASEnvironment() : nullptr;
    if (!env)
        return callerEnv;
    *heldCharacter = ch;
    return env;
}

namespace {

// Counts a running script call of a movie for the recursion limit. A call
// runs only while Running(): not beyond the limit (said in the log), nor
// while the movie's scripts are being stopped.
class CallDepthScope
{
public:
    explicit CallDepthScope(GASEnvironment* env) : pGC(env->GetGC())
    {
        // Without a global context nothing is counted and Run stays true.
        if (!pGC)
            return;
        // The counter is raised even for a refused call, so the destructor lowers it
        // unconditionally. The first call that makes the depth exceed MaxCallDepth is refused and
        // logged.
        if (++pGC->CallDepth > GASGlobalContext::MaxCallDepth)
        {
            env->LogScriptError("Error: %d levels of recursion is reached\n", int(GASGlobalContext::MaxCallDepth));
            Run = false;
        }
        else
            Run = !pGC->AbortingScripts;
    }
    ~CallDepthScope()
    {
        if (pGC)
            --pGC->CallDepth;
    }
    bool Running() const { return Run; }

private:
    GASGlobalContext* pGC;
    bool Run = true;
};

// A static so the reference CallerArg returns stays valid after the call.
const GASValue UndefinedArg;

// Argument n of a call whose first argument is the caller's stack entry
// firstArg; undefined outside the stack.
inline const GASValue& CallerArg(GASEnvironment* callerEnv, int firstArg, int n)
{
    // Arguments run downward from firstArg. With firstArg 10, argument 0 is entry 10 and argument
    // 2 is entry 8. An index of 0 or below, or above the top, reads undefined, so parameters
    // beyond the passed arguments see undefined.
    const int index = firstArg - n;
    if (!callerEnv || index <= 0)
        return UndefinedArg;
    GASValueStack& stack = callerEnv->GetStack();
    return index <= stack.GetTopIndex() ? stack.At(index) : UndefinedArg;
}

}  // namespace

__attribute__((always_inline)) inline void GASAsFunctionObject::BindFunction2Params(GASEnvironment* callerEnv,
                                                                                    int nargs, int firstArg,
                                                                                    GASEnvironment* env)
{
    // The lambda lets the binder read each argument from the caller's stack on demand, without
    // first copying the arguments into an array.
    BindFunction2Arguments(*pDefinition, env, nargs,
                           [&](int i) -> const GASValue& { return CallerArg(callerEnv, firstArg, i); });
}

__attribute__((always_inline)) inline void GASAsFunctionObject::RunLean(GASEnvironment* callerEnv,
                                                                        GASEnvironment* env, GASValue* result,
                                                                        int nargs, int firstArg,
                                                                        GASLocalFrame* closure)
{
    // With no buffer nothing runs and the result is left untouched.
    if (!pActionBuffer)
        return;
    CallDepthScope depth(env);
    if (!depth.Running())
        return;
    const GASFunctionDefinition& def = *pDefinition;
    GASEnvironment::CallMarks marks;
    // Registers must exist before the parameters are bound into them. The marks let
    // CloseFunction2Call restore the environment afterwards.
    env->OpenFunction2Call(this, closure, def.RegisterCount, &marks);
    BindFunction2Params(callerEnv, nargs, firstArg, env);
    pActionBuffer->ExecuteCall(env, def.StartPc, def.Length, result, WithStack.get(), GASEnvironment::Exec_Function2);
    env->CloseFunction2Call(marks);
}

void GASAsFunctionObject::InvokeLean(GASEnvironment* callerEnv, GASValue* result, int nargs, int firstArg,
                                     GASLocalFrame* closure)
{
    // Most calls go to a function of the clip whose code calls it: the call
    // runs on the caller's environment, and the run that calls holds the clip.
    if (!TargetHandle || callerEnv->BelongsTo(TargetHandle->GetCharacter()))
    {
        // Both environments are the caller's, so no character needs holding.
        RunLean(callerEnv, callerEnv, result, nargs, firstArg, closure);
        return;
    }
    GPtr<GMvASCharacter> heldCharacter;
    GASEnvironment* env = TargetEnvironment(callerEnv, &heldCharacter);
    if (env)
        RunLean(callerEnv, env, result, nargs, firstArg, closure);
}

void GASAsFunctionObject::Invoke(const GASFnCall& call, GASLocalFrame* closureFrame, const char* methodName)
{
    // Declared first so the held character outlives the whole run.
    GPtr<GMvASCharacter> heldCharacter;
    GASEnvironment* env = TargetEnvironment(call.Env, &heldCharacter);
    if (!env || !pActionBuffer)
        return;
    CallDepthScope depth(env);
    if (!depth.Running())
        return;

    const GASFunctionDefinition& def = *pDefinition;
    const GASEnvironment::ExecuteType kind = def.Kind;
    // The depth scope stays open across InvokeFunction2, because it lives until Invoke returns.
    if (kind == GASEnvironment::Exec_Function2)
    {
        InvokeFunction2(call, env, closureFrame, methodName);
        return;
    }

    // The call stack's reference keeps this function alive while it runs.
    AddOutsideRef();
    std::vector<GASFunctionObject*>& callStack = env->GetCallStack();
    callStack.push_back(this);
    const bool deferredTop = env->HideDeferredTop();
    // Both counts are recorded so that every local frame and stack entry the body leaves behind
    // can be removed afterwards.
    size_t frameCount = env->GetLocalFrames().size();
    int stackHeight = env->GetTopIndex();

    GPtr<GASLocalFrame> frame;
    if (kind == GASEnvironment::Exec_Function)
    {
        frame = env->CreateNewLocalFrame();
        // Chaining to the closure frame lets variable lookups continue into the defining scope.
        frame->PrevFrame = closureFrame;
    }
    else
        env->GetLocalFrames().push_back(GPtr<GASLocalFrame>());

    GASObjectInterface* origThis = call.ThisPtr;
    GASObjectHold holdThis(origThis);
    const bool superThis = origThis && origThis->IsSuper();
    // When a super object is passed as this, the "this" local is the real object, and from version
    // 6 the frame keeps the super object itself.
    GASObjectInterface* thisObj = superThis ? static_cast<GASSuperObject*>(origThis)->GetRealThis() : origThis;

    // A frame that reads its arguments from another environment's stack
    // keeps that environment's character alive.
    GPtr<GMvASCharacter> callerTarget;
    unsigned version = env->GetVersion();
    if (thisObj)
    {
        GASValue thisValue;
        thisValue.SetObjectInterface(thisObj);
        env->AddLocal(env->GetBuiltin(GASBuiltin_this), thisValue);
    }
    if (frame && version >= 6)
        frame->SuperThis = origThis;
    // From version 5 on, the frame records the caller's environment and argument positions, plus
    // the callee and caller functions.
    if (frame && call.Env && version >= 5)
    {
        frame->Env = call.Env;
        if (call.Env != env)
            callerTarget = call.Env->GetTarget();
        frame->NArgs = call.NArgs;
        frame->FirstArgBottomIndex = call.FirstArgBottomIndex;
        frame->Callee = env->GetCallStackFunction(0);
        frame->Caller = env->GetCallStackFunction(1);
    }
    const std::vector<GASFunctionDefinition::Param>& params = def.Params;
    // Only as many parameters as arguments take values. With parameters (a, b, c): NArgs 1 binds a
    // and leaves b and c undefined; NArgs 5 binds all three, and the extra two stay reachable only
    // through the frame's record.
    int n = call.NArgs < int(params.size()) ? call.NArgs : int(params.size());
    for (int i = 0; i < n; ++i)
        env->AddLocal(params[size_t(i)].Name, call.Arg(i));
    for (size_t i = size_t(n); i < params.size(); ++i)
        env->AddLocal(params[i].Name, GASValue());

    pActionBuffer->Execute(env, def.StartPc, def.Length, call.Result, WithStack.get(), kind);

    if (superThis)
        static_cast<GASSuperObject*>(origThis)->ResetAltProto();
    env->SetLocal(env->GetBuiltin(GASBuiltin_this), GASValue());
    env->SetLocal(env->GetBuiltin(GASBuiltin_super), GASValue());
    if (GASLocalFrame* made = env->GetMadeLocalFrame(frameCount))
        made->ReleaseFramePointers();
    // Drops the local reference before PopLocalFrames removes the frame.
    frame = nullptr;
    env->PopLocalFrames(frameCount);
    env->ShowDeferredTop(deferredTop);
    // A body leaves nothing of its own on the stack.
    env->GetStack().DropTo(stackHeight);
    if (!callStack.empty())
    {
        GASFunctionObject* top = callStack.back();
        callStack.pop_back();
        // Pops the call-stack entry and releases the reference AddOutsideRef took on entry.
        top->ReleaseOutsideRef();
    }
}

void GASAsFunctionObject::InvokeFunction2(const GASFnCall& call, GASEnvironment* env, GASLocalFrame* closureFrame,
                                          const char* methodName)
{
    const GASFunctionDefinition& def = *pDefinition;
    const UInt16 flags = def.Flags;
    GASEnvironment::CallMarks marks;
    env->OpenFunction2Call(this, closureFrame, def.RegisterCount, &marks);

    GASObjectInterface* origThis = call.ThisPtr;
    GASObjectHold holdThis(origThis);
    const bool superThis = origThis && origThis->IsSuper();
    GASObjectInterface* thisObj = superThis ? static_cast<GASSuperObject*>(origThis)->GetRealThis() : origThis;

    // Arguments are read from the caller's stack through call.Env, not from env, which may belong
    // to the function's own character.
    BindFunction2Params(call.Env, call.NArgs, call.FirstArgBottomIndex, env);
    // Lean definitions skip the setup of this, arguments and super entirely.
    if (!def.LeanCall)
        PrepareFunction2(call, env, origThis, thisObj, methodName);

    pActionBuffer->Execute(env, def.StartPc, def.Length, call.Result, WithStack.get(), GASEnvironment::Exec_Function2);

    if (superThis)
        static_cast<GASSuperObject*>(origThis)->ResetAltProto();
    // These locals are cleared only when PrepareFunction2 added them, that is, when the flags do
    // not suppress them.
    if (!(flags & Flag_SuppressThis))
        env->SetLocal(env->GetBuiltin(GASBuiltin_this), GASValue());
    if (!(flags & Flag_SuppressSuper))
        env->SetLocal(env->GetBuiltin(GASBuiltin_super), GASValue());
    env->CloseFunction2Call(marks);
}

void GASAsFunctionObject::PrepareFunction2(const GASFnCall& call, GASEnvironment* env, GASObjectInterface* origThis,
                                           GASObjectInterface* thisObj, const char* methodName)
{
    const UInt16 flags = pDefinition->Flags;
    const unsigned registerCount = pDefinition->RegisterCount;
    const GASStringContext* sc = env->GetSC();
    GPtr<GASSuperObject> super;
    // A super object is built when it is preloaded or defined as a local.
    if ((flags & Flag_PreloadSuper) || !(flags & Flag_SuppressSuper))
    {
        GPtr<GASObject> proto = origThis ? origThis->Get__proto__() : nullptr;
        if (proto && methodName)
        {
            GASString name = env->CreateString(methodName);
            // The method's owner replaces this's prototype. For example, if this's __proto__ is B,
            // B's is A, and the method is found on A, then super starts at A's __proto__ with A's
            // constructor.
            if (GASObject* owner = proto->FindOwner(sc, name))
                proto = owner;
        }
        if (proto)
            super = GPtr<GASSuperObject>::Adopt(
                new GASSuperObject(sc, proto->Get__proto__(), thisObj, proto->GetConstructor(sc)));
    }

    GPtr<GASArrayObject> arguments;
    // The array is built when it is preloaded or defined as a local, and it holds every passed
    // argument, not just the named ones.
    if ((flags & Flag_PreloadArguments) || !(flags & Flag_SuppressArguments))
    {
        arguments = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
        for (int i = 0; i < call.NArgs; ++i)
            arguments->PushBack(call.Arg(i));
    }

    // Preloads fill registers from 1 upward in a fixed order: this, arguments, super, root,
    // parent, global. next advances even when no register is left. For example, with registerCount
    // 3 and the this, arguments and super flags set, this goes to register 1, arguments to 2, and
    // super is dropped.
    unsigned next = 1;
    auto preload = [&](const GASValue& v) {
        if (next < registerCount)
            *env->LocalRegisterPtr(next) = v;
        ++next;
    };
    if (flags & Flag_PreloadThis)
    {
        GASValue v;
        if (thisObj)
            v.SetObjectInterface(thisObj);
        preload(v);
    }
    if (flags & Flag_PreloadArguments)
        preload(GASValue(static_cast<GASObject*>(arguments.GetPtr())));
    if (flags & Flag_PreloadSuper)
        preload(GASValue(static_cast<GASObject*>(super.GetPtr())));
    if (flags & Flag_PreloadRoot)
    {
        GMvASCharacter* target = env->GetTarget();
        // Null when the environment has no target.
        preload(GASValue(target ? static_cast<GMvASCharacter*>(target->GetASRootMovie()) : nullptr));
    }
    if (flags & Flag_PreloadParent)
    {
        GASValue parent;
        env->GetVariable(env->GetBuiltin(GASBuiltin__parent), &parent);
        preload(parent);
    }
    if (flags & Flag_PreloadGlobal)
        preload(GASValue(env->GetGlobal()));

    if (!(flags & Flag_SuppressThis))
    {
        GASValue v;
        if (thisObj)
            v.SetObjectInterface(thisObj);
        env->AddLocal(env->GetBuiltin(GASBuiltin_this), v);
    }
    if (!(flags & Flag_SuppressArguments))
    {
        env->AddLocal(env->GetBuiltin(GASBuiltin_arguments), GASValue(static_cast<GASObject*>(arguments.GetPtr())));
        UByte hidden =
            GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly;
        arguments->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_callee), env->GetCallStackFunction(0), hidden);
        // callee and caller are the call stack's top two functions, stored as hidden, undeletable,
        // read-only members.
        arguments->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_caller), env->GetCallStackFunction(1), hidden);
    }
    if (!(flags & Flag_SuppressSuper))
        env->AddLocal(env->GetBuiltin(GASBuiltin_super), GASValue(static_cast<GASObject*>(super.GetPtr())));
}
