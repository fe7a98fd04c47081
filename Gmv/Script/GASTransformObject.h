// flash.geom.Transform (object type 20): the geometry and colour of one
// character as Matrix, ColorTransform and Rectangle objects. It holds the
// character weakly (the movie root through a weak pointer, the character
// through its handle), so it follows a clip replaced at the same path and
// answers undefined once the clip or the movie is gone. The matrix's
// translation is shown to scripts in pixels.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GMvCharacterHandle;
class GMvMovieRoot;

class GASTransformObject : public GASObject
{
public:
    explicit GASTransformObject(const GASStringContext* sc) : GASObject(sc) {}
    GASTransformObject(GASEnvironment* env, GMvASCharacter* target);
    ~GASTransformObject() override;

    int GetObjectType() const override { return ObjectType_Transform; }
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;
    void ClearReferences() override;

    void SetTarget(GMvASCharacter* target);
    // The character the Transform stands for now, or null.
    GMvASCharacter* ResolveTarget();

private:
    GWeakPtr<GMvMovieRoot> MovieRoot;
    GMvCharacterHandle* pTargetHandle = nullptr;  // counted
    GPtr<GASObject> MatrixObject, ColorTransformObject, PixelBoundsObject;
};

class GASTransformProto : public GASPrototype<GASTransformObject>
{
public:
    GASTransformProto(const GASStringContext* sc, GASObject* prototype, const GASFunctionRef& constructor);
};

class GASTransformCtorFunction : public GASCFunctionObject
{
public:
    explicit GASTransformCtorFunction(const GASStringContext* sc);
    GASObject* CreateNewObject(GASEnvironment* env) override { return new GASTransformObject(env, nullptr); }
};
