/*
 * Builds the TextField class. The script object backs a text field through a weak reference and
 * can carry its own composition styles. The prototype gets the broadcaster methods and then the
 * TextField.prototype methods. The constructor yields a TextFieldObject without a field, and
 * registration also ties the StyleSheet class to the constructor.
 */
#include "Gmv/Player/Text/GASTextFieldObject.h"

#include "Gmv/Player/Text/GASStyleSheetObject.h"
#include "Gmv/Player/Text/GASTextFieldMethods.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Script/GASAsBroadcaster.h"
#include "Gmv/Script/GASEnvironment.h"
#include "Gmv/Script/GASGlobalContext.h"

namespace {
// Answers undefined; the object for new TextField() comes from CreateNewObject instead, and it has
// no field.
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

const GMvTextCompositionStyles* GASTextFieldObject::FindIMECompositionStyles(GASObject* o)
{
    // The walk stops at the first object of another type, so styles beyond an ordinary object in
    // the chain are not found.
    for (int depth = 0; o && depth < 64; ++depth) {
        if (o->GetObjectType() != ObjectType_TextFieldObject)
            break;
        if (const GMvTextCompositionStyles* styles = static_cast<GASTextFieldObject*>(o)->GetIMECompositionStyles())
            return styles;
        o = o->Get__proto__();
    }
    return nullptr;
}

GASTextFieldProto::GASTextFieldProto(const GASStringContext* sc, GASObject* prototype,
                                     const GASFunctionRef& constructor)
    : GASPrototype<GASTextFieldObject>(sc, prototype, constructor)
{
    // The broadcaster methods go on the prototype before the text field methods.
    GASAsBroadcaster::InitializeMethods(sc, this);
    GAS_InstallTextFieldMethods(this, sc);
}

GASTextFieldCtorFunction::GASTextFieldCtorFunction(const GASStringContext* sc) : GASCFunctionObject(sc, TextFieldCtor)
{}

GASFunctionRef GAS_RegisterTextFieldClass(GASGlobalContext* gc)
{
    GASFunctionRef ctor = gc->RegisterBuiltinClass<GASTextFieldCtorFunction, GASTextFieldProto>(GASBuiltin_TextField);
    // StyleSheet is registered under the TextField constructor, to be set up by
    // GAS_RegisterStyleSheetClass.
    gc->AddBuiltinClassRegistration(ctor.GetObjectPtr(), GASBuiltin_StyleSheet, GAS_RegisterStyleSheetClass);
    return ctor;
}
