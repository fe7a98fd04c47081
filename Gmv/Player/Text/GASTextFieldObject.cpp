#include "Gmv/Player/Text/GASTextFieldObject.h"

#include "Gmv/Player/Text/GASStyleSheetObject.h"
#include "Gmv/Player/Text/GASTextFieldMethods.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"

namespace {
void TextFieldCtor(const GASFnCall& fn) { fn.Result->SetUndefined(); }
}  // namespace

GASTextFieldObject::GASTextFieldObject(const GASStringContext* sc, GMvEditTextCharacter* field)
    : GASObject(sc, sc->pContext->GetPrototype(GASBuiltin_TextField)), Field(field)
{
}

GASTextFieldObject::GASTextFieldObject(GASEnvironment* env) : GASObject(env->GetSC())
{
    Set__proto__(env->GetSC(), env->GetPrototype(GASBuiltin_TextField));
}

GMvASCharacter* GASTextFieldObject::GetASCharacter()
{
    GPtr<GMvEditTextCharacter> field = Field.GetPtr();
    return field.Detach();
}

GASTextFieldProto::GASTextFieldProto(const GASStringContext* sc, GASObject* prototype,
                                     const GASFunctionRef& constructor)
    : GASPrototype<GASTextFieldObject>(sc, prototype, constructor)
{
    GASAsBroadcaster::InitializeMethods(sc, this);
    GAS_InstallTextFieldMethods(this, sc);
}

GASTextFieldCtorFunction::GASTextFieldCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, TextFieldCtor)
{}

GASFunctionRef GAS_RegisterTextFieldClass(GASGlobalContext* gc)
{
    GASFunctionRef ctor = gc->RegisterBuiltinClass<GASTextFieldCtorFunction, GASTextFieldProto>(GASBuiltin_TextField);
    gc->AddBuiltinClassRegistration(ctor.GetObjectPtr(), GASBuiltin_StyleSheet, GAS_RegisterStyleSheetClass);
    return ctor;
}
