#include "Gmv/Script/GASFunctionObject.h"

#include "Gmv/Script/GASSuperObject.h"

GASEnvironment* GASFunctionObject::GetEnvironment(const GASFnCall& call, GPtr<GMvASCharacter>*)
{
    return call.Env;
}

GASCFunctionObject::GASCFunctionObject(const GASStringContext* sc, GASCFunctionPtr function) : pFunction(function)
{
    Set__proto__(sc, nullptr);
}

bool GASCFunctionObject::IsEqual(const GASFunctionObject* other) const
{
    return other && other->IsCFunction() && static_cast<const GASCFunctionObject*>(other)->pFunction == pFunction;
}

void GASCFunctionObject::Invoke(const GASFnCall& call, GASLocalFrame*, const char*)
{
    if (!pFunction)
        return;
    if (call.ThisPtr && call.ThisPtr->IsSuper())
    {
        // A native method reached through super works on the real this.
        GASSuperObject* super = static_cast<GASSuperObject*>(call.ThisPtr);
        GPtr<GASSuperObject> hold(super);
        GASFnCall real(call);
        real.ThisPtr = super->GetRealThis();
        pFunction(real);
        super->ResetAltProto();
        return;
    }
    pFunction(call);
}
