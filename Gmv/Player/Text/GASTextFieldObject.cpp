#include "Gmv/Player/Text/GASTextFieldObject.h"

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
}

GASTextFieldCtorFunction::GASTextFieldCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, TextFieldCtor)
{}

GASFunctionRef GAS_RegisterTextFieldClass(GASGlobalContext* gc)
{
    return gc->RegisterBuiltinClass<GASTextFieldCtorFunction, GASTextFieldProto>(GASBuiltin_TextField);
}
