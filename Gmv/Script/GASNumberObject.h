// The Number class: the wrapper object of a number (object type 9), its
// prototype (toString with a radix, valueOf) and the constructor with the
// constants MAX_VALUE, MIN_VALUE, NaN, NEGATIVE_INFINITY, POSITIVE_INFINITY.
#pragma once

#include "Gmv/Kernel/GString.h"
#include "Gmv/Script/GASPrototype.h"

class GASNumberObject : public GASObject
{
public:
    explicit GASNumberObject(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASNumberObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_Number; }
    const char* GetTextValue(GASEnvironment* env) const override;
    void SetValue(GASEnvironment* env, const GASValue& value) override { Value = value.ToNumber(env); }
    GASValue GetValue() const override { return GASValue(Value); }

private:
    double Value = 0;
    mutable GString TextValue;
};

class GASNumberProto : public GASPrototype<GASNumberObject>
{
public:
    GASNumberProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASNumberCtorFunction : public GASCFunctionObject
{
public:
    explicit GASNumberCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASNumberObject(env); }
};
