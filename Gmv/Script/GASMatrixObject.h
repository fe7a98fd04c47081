// flash.geom.Matrix (object type 15): the coefficients a, b, c, d, tx, ty
// are ordinary members; every method works on the player's float matrix
// and writes the result back.
#pragma once

#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Script/GASPrototype.h"

class GASMatrixObject : public GASObject
{
public:
    explicit GASMatrixObject(const GASStringContext* sc) : GASObject(sc) {}
    explicit GASMatrixObject(GASEnvironment* env);

    int GetObjectType() const override { return ObjectType_Matrix; }

    // The members of any object as a matrix; missing members keep the identity.
    static GMatrix2D GetMatrix(GASEnvironment* env, GASObjectInterface* obj);
    void SetMatrix(GASEnvironment* env, const GMatrix2D& m);
    // The same with the translation given in twips (written in pixels).
    void SetMatrixTwips(GASEnvironment* env, const GMatrix2D& m);
    // The members as a character's matrix, the translation in twips: pixels
    // times 20 as floats, held to the twips an int holds (as _x and _y hold
    // a position) when the number is finite and lies beyond them. An
    // infinite or NaN one stays as it converts.
    static GMatrix2D GetMatrixTwips(GASEnvironment* env, GASObjectInterface* obj);
};
