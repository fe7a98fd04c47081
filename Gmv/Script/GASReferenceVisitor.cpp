#include "Gmv/Script/GASReferenceVisitor.h"

#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASValue.h"

void GASReferenceVisitor::HeldValue(const GASValue& value)
{
    // A FUNCTION value counts its function (whoever's local it sits in); its
    // closure frame is the function's to hold.
    if (GASFunctionObject* f = value.GetFunctionObject())
        Held(f);
    else if (GASObject* o = value.GetObjectRaw(); o && !value.IsBorrowed())
        Held(o);
}

void GASReferenceVisitor::HeldFunction(const GASFunctionRef& function)
{
    if (GASFunctionObject* f = function.GetObjectPtr())
        Held(f);
}
