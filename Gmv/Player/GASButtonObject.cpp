/*
 * Builds the script-side Button class. A button's object gets the Button prototype and keeps only
 * a weak link to its character, while an object made by new Button() has no character. The
 * prototype adds getDepth, which reuses the movie clip's native, and a useHandCursor default of
 * true.
 */
#include "Gmv/Player/GASButtonObject.h"

#include "Gmv/Player/GMvButtonCharacter.h"
#include "Gmv/Player/GMvMovieClipMethods.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"

namespace {
// Calling Button as a plain function yields undefined; objects for new Button() come from
// CreateNewObject instead.
void ButtonCtor(const GASFnCall& fn) { fn.Result->SetUndefined(); }
}  // namespace

GASButtonObject::GASButtonObject(const GASStringContext* sc, GMvButtonCharacter* button)
    : GASObject(sc, sc->pContext->GetPrototype(GASBuiltin_Button)), Button(button)
{
}

GASButtonObject::GASButtonObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_Button));
}

GMvASCharacter* GASButtonObject::GetASCharacter()
{
    // GetPtr yields a strong reference or null; Detach hands that reference to the caller without
    // releasing it.
    GPtr<GMvButtonCharacter> button = Button.GetPtr();
    return button.Detach();
}

GASButtonProto::GASButtonProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor)
    : GASPrototype<GASButtonObject>(sc, prototype, constructor)
{
    // The members are hidden from enumeration and cannot be deleted, but they are not read-only,
    // so a script may overwrite them.
    const UByte flags = GASPropFlags::PropFlag_DontEnum | GASPropFlags::PropFlag_DontDelete;
    SetMemberRaw(sc, sc->CreateConstString("getDepth"), GASValue(GMv_MovieClipGetDepth), flags);
    SetMemberRaw(sc, sc->GetBuiltin(GASBuiltin_useHandCursor), GASValue(true), flags);
}

GASButtonCtorFunction::GASButtonCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, ButtonCtor) {}

GASFunctionRef GAS_RegisterButtonClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASButtonCtorFunction, GASButtonProto>(GASBuiltin_Button);
}
