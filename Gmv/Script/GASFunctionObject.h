// Base of every callable object (object type 23). Native and script
// functions derive from it and implement Invoke.
#pragma once

#include "Gmv/Script/GASObject.h"

class GASFunctionObject : public GASObject
{
public:
    explicit GASFunctionObject(const GASStringContext* sc) : GASObject(sc) {}
    ObjectType GetObjectType() const override { return ObjectType_Function; }
    GASFunctionRef ToFunction() override { return GASFunctionRef(this); }
    virtual void Invoke(const GASFnCall& call, const char* methodName) = 0;
};
