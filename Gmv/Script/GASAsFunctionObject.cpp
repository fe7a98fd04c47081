#include "Gmv/Script/GASAsFunctionObject.h"

#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASFunctionClass.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASSuperObject.h"
#include "Gmv/Script/GASValueStack.h"

GASAsFunctionObject::GASAsFunctionObject(GASEnvironment* env, GASActionBuffer* buffer, int startPc, int length,
                                         const GASWithStack* withStack, GASEnvironment::ExecuteType kind)
    : GASFunctionObject(env->GetSC()), pActionBuffer(buffer), StartPc(startPc), Length(length), Kind(kind)
{
    if (withStack)
        WithStack = *withStack;
    if (kind != GASEnvironment::Exec_Event)
    {
        if (GMvASCharacter* target = env->GetTarget())
        {
            TargetHandle = target->GetCharacterHandle();
            if (TargetHandle)
                TargetHandle->AddRef();
            TargetRootWeak = target->GetMovieRoot();
        }
    }
}

GASAsFunctionObject::~GASAsFunctionObject()
{
    if (TargetHandle)
        TargetHandle->Release();
}

void GASAsFunctionObject::ClearReferences()
{
    GASFunctionObject::ClearReferences();
    WithStack.clear();
    DeferredObjectProto = nullptr;
}

void GASAsFunctionObject::SetPrototypes(const GASStringContext* sc, GASObject* objectProto, GASObject* functionProto)
{
    // A new object: no chain can lead back to it, and the "__proto__" member
    // is added with the deferred ones, in the order an eager set-up gives.
    if (functionProto)
        functionProto->AddRef();
    if (Proto)
        Proto->Release();
    Proto = functionProto;
    DeferredContext = *sc;
    DeferredObjectProto = objectProto;
    DeferMembers();
}

void GASAsFunctionObject::MakeDeferredMembers()
{
    const GASStringContext* sc = &DeferredContext;
    GPtr<GASObject> objectProto = DeferredObjectProto;
    DeferredObjectProto = nullptr;
    // The prototype sets itself as this function's "prototype" member.
    GPtr<GASObject> proto =
        GPtr<GASObject>::Adopt(new GASFunctionProto(sc, objectProto.GetPtr(), GASFunctionRef(this), false));
    SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin___proto__), GASValue::Unset(),
                 GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete);
}

GASObject* GASAsFunctionObject::CreateNewObject(GASEnvironment* env) { return new GASObject(env); }

GASEnvironment* GASAsFunctionObject::GetEnvironment(const GASFnCall& call, GPtr<GMvASCharacter>* heldCharacter)
{
    if (!TargetHandle)
        return call.Env;
    // A live target needs no root; a removed one is looked up by its path.
    GPtr<GMvMovieRoot> root;
    if (!TargetHandle->GetCharacter())
        root = TargetRootWeak.GetPtr();
    if (TargetHandle->GetCharacter() || root)
    {
        if (GMvASCharacter* ch = TargetHandle->ResolveCharacter(root))
        {
            if (GASEnvironment* env = ch->GetASEnvironment())
            {
                *heldCharacter = ch;
                return env;
            }
        }
    }
    return call.Env;
}

namespace {

// Keeps the count of nested script calls of a movie.
class CallDepthScope
{
public:
    explicit CallDepthScope(GASGlobalContext* gc) : pGC(gc)
    {
        if (pGC)
            ++pGC->CallDepth;
    }
    ~CallDepthScope()
    {
        if (pGC)
            --pGC->CallDepth;
    }
    bool Exceeded() const { return pGC && pGC->CallDepth > GASGlobalContext::MaxCallDepth; }

private:
    GASGlobalContext* pGC;
};

}  // namespace

void GASAsFunctionObject::Invoke(const GASFnCall& call, GASLocalFrame* closureFrame, const char* methodName)
{
    GPtr<GMvASCharacter> heldCharacter;
    GASEnvironment* env = GetEnvironment(call, &heldCharacter);
    if (!env || !pActionBuffer)
        return;
    CallDepthScope depth(env->GetGC());
    if (depth.Exceeded())
    {
        env->LogScriptError("Error: %d levels of recursion is reached\n", int(GASGlobalContext::MaxCallDepth));
        return;
    }
    if (env->GetGC() && env->GetGC()->AbortingScripts)
        return;

    // The call stack's reference keeps this function alive while it runs.
    AddRef();
    env->GetCallStack().push_back(this);
    size_t frameCount = env->GetLocalFrames().size();
    int stackHeight = env->GetTopIndex();

    GPtr<GASLocalFrame> frame;
    if (Kind == GASEnvironment::Exec_Function2 && !closureFrame)
        env->PushDeferredLocalFrame();
    else if (Kind == GASEnvironment::Exec_Function || Kind == GASEnvironment::Exec_Function2)
    {
        frame = env->CreateNewLocalFrame();
        frame->PrevFrame = closureFrame;
    }
    else
        env->GetLocalFrames().push_back(GPtr<GASLocalFrame>());

    GASObjectInterface* origThis = call.ThisPtr;
    GASObjectHold holdThis(origThis);
    GASObjectInterface* thisObj = origThis;
    if (origThis && origThis->IsSuper())
        thisObj = static_cast<GASSuperObject*>(origThis)->GetRealThis();

    unsigned savedRegisterBase = 0;
    GPtr<GMvASCharacter> callerTarget;
    if (Kind == GASEnvironment::Exec_Function2)
    {
        savedRegisterBase = env->PushLocalRegisters(RegisterCount);
        InvokeFunction2(call, env, origThis, thisObj, methodName);
    }
    else
    {
        unsigned version = env->GetVersion();
        if (thisObj)
        {
            GASValue thisValue;
            thisValue.SetObjectInterface(thisObj);
            env->AddLocal(env->GetBuiltin(GASBuiltin_this), thisValue);
        }
        if (frame && version >= 6)
            frame->SuperThis = origThis;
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
        int n = call.NArgs < int(Params.size()) ? call.NArgs : int(Params.size());
        for (int i = 0; i < n; ++i)
            env->AddLocal(Params[size_t(i)].Name, call.Arg(i));
        for (size_t i = size_t(n); i < Params.size(); ++i)
            env->AddLocal(Params[i].Name, GASValue());
    }

    pActionBuffer->Execute(env, StartPc, Length, call.Result, &WithStack, Kind);

    if (origThis && origThis->IsSuper())
        static_cast<GASSuperObject*>(origThis)->ResetAltProto();
    if (!(Kind == GASEnvironment::Exec_Function2 && (Flags & Flag_SuppressThis)))
        env->SetLocal(env->GetBuiltin(GASBuiltin_this), GASValue());
    if (!(Kind == GASEnvironment::Exec_Function2 && (Flags & Flag_SuppressSuper)))
        env->SetLocal(env->GetBuiltin(GASBuiltin_super), GASValue());
    if (GASLocalFrame* made = env->GetMadeLocalFrame(frameCount))
        made->ReleaseFramePointers();
    frame = nullptr;
    env->PopLocalFrames(frameCount);
    if (Kind == GASEnvironment::Exec_Function2)
        env->PopLocalRegisters(savedRegisterBase);
    // A body leaves nothing of its own on the stack.
    env->GetStack().DropTo(stackHeight);
    std::vector<GASFunctionObject*>& callStack = env->GetCallStack();
    if (!callStack.empty())
    {
        GASFunctionObject* top = callStack.back();
        callStack.pop_back();
        top->Release();
    }
}

void GASAsFunctionObject::InvokeFunction2(const GASFnCall& call, GASEnvironment* env, GASObjectInterface* origThis,
                                          GASObjectInterface* thisObj, const char* methodName)
{
    // Local register n; none beyond the call's count.
    auto reg = [&](unsigned n) -> GASValue* {
        return n < unsigned(RegisterCount) ? env->LocalRegisterPtr(n) : nullptr;
    };

    int n = call.NArgs < int(Params.size()) ? call.NArgs : int(Params.size());
    for (int i = 0; i < n; ++i)
    {
        const Param& p = Params[size_t(i)];
        if (p.Register)
        {
            if (GASValue* r = reg(unsigned(p.Register)))
                *r = call.Arg(i);
        }
        else
            env->AddLocal(p.Name, call.Arg(i));
    }
    for (size_t i = size_t(n); i < Params.size(); ++i)
        if (!Params[i].Register)
            env->AddLocal(Params[i].Name, GASValue());

    const GASStringContext* sc = env->GetSC();
    GPtr<GASSuperObject> super;
    if ((Flags & Flag_PreloadSuper) || !(Flags & Flag_SuppressSuper))
    {
        GPtr<GASObject> proto = origThis ? origThis->Get__proto__() : nullptr;
        if (proto && methodName)
        {
            GASString name = env->CreateString(methodName);
            if (GASObject* owner = proto->FindOwner(sc, name))
                proto = owner;
        }
        if (proto)
            super = GPtr<GASSuperObject>::Adopt(
                new GASSuperObject(sc, proto->Get__proto__(), thisObj, proto->GetConstructor(sc)));
    }

    GPtr<GASArrayObject> arguments;
    if ((Flags & Flag_PreloadArguments) || !(Flags & Flag_SuppressArguments))
    {
        arguments = GPtr<GASArrayObject>::Adopt(new GASArrayObject(env));
        for (int i = 0; i < call.NArgs; ++i)
            arguments->PushBack(call.Arg(i));
    }

    unsigned next = 1;
    auto preload = [&](const GASValue& v) {
        if (GASValue* r = reg(next))
            *r = v;
        ++next;
    };
    if (Flags & Flag_PreloadThis)
    {
        GASValue v;
        if (thisObj)
            v.SetObjectInterface(thisObj);
        preload(v);
    }
    if (Flags & Flag_PreloadArguments)
        preload(GASValue(static_cast<GASObject*>(arguments.GetPtr())));
    if (Flags & Flag_PreloadSuper)
        preload(GASValue(static_cast<GASObject*>(super.GetPtr())));
    if (Flags & Flag_PreloadRoot)
    {
        GMvASCharacter* target = env->GetTarget();
        preload(GASValue(target ? static_cast<GMvASCharacter*>(target->GetASRootMovie()) : nullptr));
    }
    if (Flags & Flag_PreloadParent)
    {
        GASValue parent;
        env->GetVariable(env->GetBuiltin(GASBuiltin__parent), &parent);
        preload(parent);
    }
    if (Flags & Flag_PreloadGlobal)
        preload(GASValue(env->GetGlobal()));

    if (!(Flags & Flag_SuppressThis))
    {
        GASValue v;
        if (thisObj)
            v.SetObjectInterface(thisObj);
        env->AddLocal(env->GetBuiltin(GASBuiltin_this), v);
    }
    if (!(Flags & Flag_SuppressArguments))
    {
        env->AddLocal(env->GetBuiltin(GASBuiltin_arguments), GASValue(static_cast<GASObject*>(arguments.GetPtr())));
        UByte hidden =
            GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete | GASPropFlags::PropFlag_ReadOnly;
        arguments->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_callee), env->GetCallStackFunction(0), hidden);
        arguments->SetMemberRaw(sc, env->GetBuiltin(GASBuiltin_caller), env->GetCallStackFunction(1), hidden);
    }
    if (!(Flags & Flag_SuppressSuper))
        env->AddLocal(env->GetBuiltin(GASBuiltin_super), GASValue(static_cast<GASObject*>(super.GetPtr())));
}
