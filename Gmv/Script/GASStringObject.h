// The String class: the wrapper object of a string (object type 8), which
// answers "length" itself, its prototype with the string methods and the
// constructor with fromCharCode. Positions count characters, not bytes.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GASStringObject : public GASObject
{
public:
    explicit GASStringObject(const GASStringContext* sc);
    explicit GASStringObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_String; }
    const char* GetTextValue(GASEnvironment*) const override { return Value.ToCStr(); }
    bool GetMemberRaw(const GASStringContext* sc, const GASString& name, GASValue* out) override;
    void SetValue(GASEnvironment* env, const GASValue& value) override { Value = value.ToString(env); }
    GASValue GetValue() const override { return GASValue(Value); }
    const GASString& GetString() const { return Value; }

    // Characters [start, start + count) cut to the text; count -1: to the end.
    static GASString ExtractRange(const GASString& s, int start, int count);

private:
    GASString Value;
};

class GASStringProto : public GASPrototype<GASStringObject>
{
public:
    GASStringProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASStringCtorFunction : public GASCFunctionObject
{
public:
    explicit GASStringCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override;
};
