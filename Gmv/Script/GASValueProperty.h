// The getter/setter pair of a PROPERTY value, shared by copies of the value.
#pragma once

#include "Gmv/Kernel/GRefCount.h"
#include "Gmv/Script/GASFunctionRef.h"

class GASValueProperty : public GRefCountBase<GASValueProperty>
{
public:
    GASValueProperty(const GASFunctionRef& getter, const GASFunctionRef& setter)
        : GetterMethod(getter), SetterMethod(setter) {}

    GASFunctionRef GetterMethod;
    GASFunctionRef SetterMethod;
};
