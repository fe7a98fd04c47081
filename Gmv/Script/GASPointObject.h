// flash.geom.Point (object type 16): x and y are ordinary members; other
// built-ins make points and read coordinates through these helpers.
#pragma once

#include "Gmv/Script/GASPrototype.h"

class GASPointObject : public GASObject
{
public:
    explicit GASPointObject(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASPointObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_Point; }
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;

    // A new point (x = y = 0); null without a Point class.
    static GPtr<GASPointObject> Create(GASEnvironment* env);
    void SetCoordinates(GASEnvironment* env, double x, double y);
    void SetCoordinates(GASEnvironment* env, const GASValue& x, const GASValue& y);
    // The "x" and "y" of any object (prototypes included, no getters), as numbers.
    static void GetCoordinates(GASEnvironment* env, GASObjectInterface* obj, double* x, double* y);
    static void GetRawCoordinates(GASEnvironment* env, GASObjectInterface* obj, GASValue* x, GASValue* y);
};
