// The ExternalInterface class of flash.external: "available", "call" to
// the host's handler, and "addCallback" to register functions the host
// invokes by name.
#include "Gmv/Player/GMvASCharacter.h"
#include "Gmv/Player/GMvExternalInterface.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASPrototype.h"

#include <vector>

namespace {

// The constructor taking env sets __proto__ to the registered ExternalInterface prototype; the one
// taking only a string context leaves __proto__ unset.
class GASExternalInterface : public GASObject
{
public:
    explicit GASExternalInterface(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASExternalInterface(GASEnvironment* env) : GASObject(env->GetSC())
    {
        Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_ExternalInterface));
    }
    // Shares the Stage's type number.
    int GetObjectType() const override { return ObjectType_Stage; }
};

class GASExternalInterfaceProto : public GASPrototype<GASExternalInterface>
{
public:
    GASExternalInterfaceProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASExternalInterface>(sc, prototype, constructor)
    {}
};

// call(name, ...): argument 0 is the host function's name and the rest are converted to host
// values. The return slot is reset before the callback, so the result is only what this call's
// handler stored, or an empty value. Without a handler a warning is logged when wanted and the
// result is left as it was.
void ExternalCall(const GASFnCall& fn)
{
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    GPtr<GMvExternalInterface> handler = root ? root->GetExternalInterface() : nullptr;
    if (!handler)
    {
        if (GMvLog* log = fn.Env->GetLog())
            if (fn.Env->WantsScriptErrors())
                log->LogMessage(GMvLog::Log_ScriptWarning, "Warning: ExternalInterface.call - handler is not installed.\n");
        return;
    }
    GASString name = fn.NArgs > 0 ? fn.Arg(0).ToString(fn.Env) : fn.Env->GetBuiltin(GASBuiltin_empty_);
    int count = fn.NArgs > 1 ? fn.NArgs - 1 : 0;
    root->ClearHostStringBuffer();
    std::vector<GMvValue> args;
    args.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        root->ASValueToGMvValue(fn.Env, fn.Arg(i + 1), &args[size_t(i)]);
    root->SetExternalInterfaceRetVal(GMvValue());
    // An empty name reaches the handler as null, and zero arguments as a null array with count 0.
    handler->Callback(root, name.IsEmpty() ? nullptr : name.ToCStr(), args.empty() ? nullptr : args.data(),
                      unsigned(count));
    *fn.Result = root->GetExternalInterfaceRetVal();
}

// addCallback(name, thisObject, function): with fewer than three arguments nothing happens and the
// result is left untouched. A character this is kept by its handle, anything else as an object;
// the result is true whether or not argument 2 is a function.
void ExternalAddCallback(const GASFnCall& fn)
{
    if (fn.NArgs < 3)
        return;
    GMvMovieRoot* root = fn.Env->GetMovieRoot();
    if (!root)
        return;
    GASString name = fn.Arg(0).ToString(fn.Env);
    GASFunctionRef function = fn.Arg(2).ToFunction(fn.Env);
    const GASValue& thisArg = fn.Arg(1);
    GMvCharacterHandle* handle = nullptr;
    GASObject* object = nullptr;
    if (thisArg.IsCharacter())
    {
        if (GMvASCharacter* ch = thisArg.ToASCharacter(fn.Env))
            handle = ch->GetCharacterHandle();
    }
    else
        object = thisArg.ToObject(fn.Env);
    root->AddInvokeAlias(name, handle, object, function);
    fn.Result->SetBool(true);
}

// The constructor does nothing; the instance comes from CreateNewObject.
void ExternalCtor(const GASFnCall&) {}

class GASExternalInterfaceCtorFunction : public GASCFunctionObject
{
public:
    explicit GASExternalInterfaceCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, ExternalCtor)
    {
        // The stored "available" member holds only an unset value; each read of it is answered by
        // GetMember below.
        SetMemberRaw(sc, sc->CreateConstString("available"), GASValue::Unset(), 0);
        static const NameFunction statics[] = {
            {"addCallback", ExternalAddCallback}, {"call", ExternalCall}, {nullptr, nullptr}};
        InitFunctionMembers(sc, statics, GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                                             GASPropFlags::PropFlag_ReadOnly);
    }

    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASExternalInterface(env); }

    // "available" is worked out on each read: true only while the movie root exists and has an
    // external interface handler.
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override
    {
        GASString available = env->CreateConstString("available");
        if (env->GetSC()->CompareNames(available, name))
        {
            GMvMovieRoot* root = env->GetMovieRoot();
            out->SetBool(root && root->GetExternalInterface());
            return true;
        }
        return GASCFunctionObject::GetMember(env, name, out);
    }
};

}  // namespace

GASFunctionRef GAS_RegisterExternalInterfaceClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    // The class is registered in the flash.external package rather than directly in _global.
    return gc->RegisterBuiltinClass<GASExternalInterfaceCtorFunction, GASExternalInterfaceProto>(
        GASBuiltin_ExternalInterface, gc->GetPackage(&sc, "flash.external"));
}
