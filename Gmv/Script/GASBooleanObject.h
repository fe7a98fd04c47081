// The Boolean class: the wrapper object of a boolean (object type 10), its
// prototype (toString, valueOf) and the constructor.
#pragma once

#include "Gmv/Script/GASPrototype.h"

// Wraps one bool. SetValue stores any value through ToBool, and GetValue and GetTextValue report
// it, so the wrapper only ever holds true or false.
class GASBooleanObject : public GASObject
{
public:
    explicit GASBooleanObject(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASBooleanObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_Boolean; }
    const char* GetTextValue(GASEnvironment*) const override { return Value ? "true" : "false"; }
    void SetValue(GASEnvironment* env, const GASValue& value) override { Value = value.ToBool(env); }
    GASValue GetValue() const override { return GASValue(Value); }

private:
    // False until SetValue stores a value.
    bool Value = false;
};

class GASBooleanProto : public GASPrototype<GASBooleanObject>
{
public:
    GASBooleanProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASBooleanCtorFunction : public GASCFunctionObject
{
public:
    explicit GASBooleanCtorFunction(const GASStringContext* sc);
    // `new Boolean` makes this object, which BooleanCtor then fills from its argument.
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASBooleanObject(env); }
};
