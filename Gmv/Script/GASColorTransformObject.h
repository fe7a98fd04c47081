// flash.geom.ColorTransform (object type 18): a colour transform held
// natively, with its eight terms and "rgb" as properties.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Script/GASPrototype.h"

class GASColorTransformObject : public GASObject
{
public:
    explicit GASColorTransformObject(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASColorTransformObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_ColorTransform; }
    bool GetMember(GASEnvironment* env, const GASString& name, GASValue* out) override;
    bool SetMember(GASEnvironment* env, const GASString& name, const GASValue& value, UByte flags = 0) override;

    GCxform Cxform;
};
