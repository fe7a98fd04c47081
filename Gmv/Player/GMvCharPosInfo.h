// The placement record of place tags and display-list operations: where a
// character goes (depth), which one (id), and the transforms, blend mode,
// morph ratio, clip depth and filters it is placed with. The two has-flags
// tell a move which of the matrix and colour transform it carries.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Loader/GMvCharacterDef.h"
#include "Gmv/Loader/GMvFilters.h"

struct GMvCharPosInfo
{
    GCxform ColorTransform;
    GMatrix2D Matrix;
    int BlendMode = 0;  // 0: not given
    float Ratio = 0;
    int Depth = 0;
    UInt32 CharacterId = GMvCharacterDef::CharId_Invalid;
    UInt16 ClipDepth = 0;
    bool HasMatrix = false;
    bool HasCxform = false;
    GPtr<GMvFilterList> Filters;  // the kept filters of PlaceObject3, or null

    GMvCharPosInfo() {}
    GMvCharPosInfo(UInt32 id, int depth, const GMatrix2D& m = GMatrix2D(), const GCxform& cx = GCxform())
        : ColorTransform(cx), Matrix(m), Depth(depth), CharacterId(id), HasMatrix(true), HasCxform(true)
    {
    }
};
