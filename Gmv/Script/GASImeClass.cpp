// System.IME: the host's input-method editor as scripts see it. The static
// methods talk to the IME manager (state 26) when the host installed one
// and answer "UNKNOWN", false or undefined otherwise; the conversion-mode
// constants cannot be enumerated, deleted or overwritten. Instances carry
// methods that do nothing.
#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Player/GMvIMEManager.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Script/GASBuiltinClasses.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASObjectClass.h"
#include "Gmv/Script/GASPrototype.h"

#include <cmath>

namespace {

// The GPtr takes its own reference, then the reference from GetStateAddRef is released. A state of
// another type answers null.
GPtr<GMvIMEManager> Manager(const GASFnCall& fn)
{
    GMvMovieRoot* root = fn.Env ? fn.Env->GetMovieRoot() : nullptr;
    GMvState* s = root ? root->GetStateAddRef(GMvState::State_IMEManager) : nullptr;
    if (!s)
        return nullptr;
    GPtr<GMvIMEManager> out =
        s->GetStateType() == GMvState::State_IMEManager ? GPtr<GMvIMEManager>(static_cast<GMvIMEManager*>(s)) : nullptr;
    s->Release();
    return out;
}

void ImeGetConversionMode(const GASFnCall& fn)
{
    if (!fn.Env)
        return;
    GPtr<GMvIMEManager> ime = Manager(fn);
    // A null mode from the manager also answers "UNKNOWN".
    const char* mode = ime ? ime->GetConversionMode() : nullptr;
    fn.Result->SetString(fn.Env->CreateString(mode ? mode : "UNKNOWN"));
}

void ImeSetConversionMode(const GASFnCall& fn)
{
    if (!fn.Env)
        return;
    GPtr<GMvIMEManager> ime = Manager(fn);
    if (!ime) {
        fn.Result->SetBool(false);
        return;
    }
    // A missing argument is undefined and converts like any other value;
    // rounding is the script's own (Math.round: halves go up), NaN gives 0.
    const double mode = std::floor(fn.ArgOrUndefined(0).ToNumber(fn.Env) + 0.5);
    // For example, 2.5 gives 3 and -2.5 gives -2.
    fn.Result->SetBool(ime->SetConversionMode(GSaturateToInt(mode)));
}

void ImeGetEnabled(const GASFnCall& fn)
{
    if (!fn.Env)
        return;
    // Without a manager the result is left untouched.
    if (GPtr<GMvIMEManager> ime = Manager(fn))
        fn.Result->SetBool(ime->GetEnabled());
}

void ImeSetEnabled(const GASFnCall& fn)
{
    if (!fn.Env)
        return;
    GPtr<GMvIMEManager> ime = Manager(fn);
    // The answer is false both when no manager is installed and when the manager refuses.
    fn.Result->SetBool(ime && ime->SetEnabled(fn.ArgOrUndefined(0).ToBool(fn.Env)));
}

void ImeSetCompositionString(const GASFnCall& fn)
{
    if (!fn.Env)
        return;
    GPtr<GMvIMEManager> ime = Manager(fn);
    fn.Result->SetBool(ime && ime->SetCompositionString(fn.ArgOrUndefined(0).ToString(fn.Env).ToCStr()));
}

void ImeNothing(const GASFnCall&) {}

class GASIme : public GASObject
{
public:
    explicit GASIme(const GASStringContext* sc) : GASObject(sc) {}
    // This constructor links each new instance to the IME prototype registered in the context.
    explicit GASIme(GASEnvironment* env) : GASObject(env->GetSC())
    {
        Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_IME));
    }
};

class GASImeProto : public GASPrototype<GASIme>
{
public:
    GASImeProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
        : GASPrototype<GASIme>(sc, prototype, constructor)
    {
        // Every instance method is ImeNothing, so calls on instances change nothing.
        static const NameFunction methods[] = {
            {"addListener", ImeNothing},   {"doConversion", ImeNothing},     {"getConversionMode", ImeNothing},
            {"getEnabled", ImeNothing},    {"setCompositionString", ImeNothing}, {"setConversionMode", ImeNothing},
            {"setEnabled", ImeNothing},    {"removeListener", ImeNothing},   {nullptr, nullptr}};
        InitFunctionMembers(sc, methods);
    }
};

class GASImeCtorFunction : public GASCFunctionObject
{
public:
    explicit GASImeCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, GAS_ObjectCtor)
    {
        // The same fixed flags apply to the static methods and to the mode constants below.
        const UByte fixed = GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete |
                            GASPropFlags::PropFlag_ReadOnly;
        static const NameFunction statics[] = {{"doConversion", ImeNothing},
                                               {"getConversionMode", ImeGetConversionMode},
                                               {"getEnabled", ImeGetEnabled},
                                               {"setCompositionString", ImeSetCompositionString},
                                               {"setConversionMode", ImeSetConversionMode},
                                               {"setEnabled", ImeSetEnabled},
                                               {nullptr, nullptr}};
        InitFunctionMembers(sc, statics, fixed);
        static const struct { const char* Name; int Value; } modes[] = {
            {"ALPHANUMERIC_FULL", 0}, {"ALPHANUMERIC_HALF", 1}, {"CHINESE", 2}, {"JAPANESE_HIRAGANA", 4},
            {"JAPANESE_KATAKANA_FULL", 8}, {"JAPANESE_KATAKANA_HALF", 0x16}, {"KOREAN", 0x32}, {"UNKNOWN", 0x64}};
        for (const auto& m : modes)
            SetMemberRaw(sc, sc->CreateConstString(m.Name), GASValue(m.Value), fixed);
    }
    // `new System.IME()` builds a GASIme through the environment constructor.
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASIme(env); }
};

}  // namespace

GASFunctionRef GAS_RegisterIMEClass(GASGlobalContext* gc)
{
    GASStringContext sc(gc, 8);
    // The owner is the System package, made if missing, so the constructor becomes System.IME and
    // is not placed on _global.
    return gc->RegisterBuiltinClass<GASImeCtorFunction, GASImeProto>(GASBuiltin_IME, gc->GetPackage(&sc, "System"));
}
