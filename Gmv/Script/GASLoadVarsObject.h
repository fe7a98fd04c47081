// LoadVars (object type 27): a bag of URL-encoded variables. "load" asks
// the movie root's load queue for a variables file and answers whether the
// queue took it (false when it is full: no load, and no claim of one that
// could mislead a script waiting for "onLoad"); the text arrives
// through "onData", whose default handler parses it into members and
// broadcasts "onLoad". Every member a script or a load writes stays
// enumerable and writable, so that "toString" encodes it back.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GASLoadVarsObject : public GASObject
{
public:
    explicit GASLoadVarsObject(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASLoadVarsObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_LoadVars; }
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;

    // Negative until a load delivered data.
    double BytesLoaded = -1;
    double BytesTotal = -1;
};

class GASLoadVarsProto : public GASPrototype<GASLoadVarsObject>
{
public:
    GASLoadVarsProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);

    // Broadcasts "onData" with the (already unescaped) text.
    static void NotifyOnData(GASObject* loadVars, GASEnvironment* env, const GASString& text);
    // Sets the name=value pairs of the text (separated by "&", no
    // unescaping here) as members of the object; false for empty text.
    static bool LoadVariables(GASEnvironment* env, GASObjectInterface* object, const GString& text);
    // The object's enumerable members as name=value pairs joined by "&".
    static GString Encode(GASEnvironment* env, GASObjectInterface* object);
};

class GASLoadVarsCtorFunction : public GASCFunctionObject
{
public:
    explicit GASLoadVarsCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASLoadVarsObject(env); }
};

