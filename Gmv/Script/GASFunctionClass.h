// The Function class: the global constructor "Function" and the prototype
// of functions. The prototype of the class carries "call" and "apply";
// the prototypes DefineFunction makes for script functions do not.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GASFunctionProto : public GASPrototype<GASObject>
{
public:
    GASFunctionProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor,
                     bool withMethods);
};

class GASFunctionCtorFunction : public GASCFunctionObject
{
public:
    explicit GASFunctionCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
};
