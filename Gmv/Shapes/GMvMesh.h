// One triangle mesh of a mesh set: up to three fill styles (one for a plain
// mesh, up to three for a Gouraud mesh), the Gouraud fill type, and 16-bit
// indices relative to the first vertex of its batch.
#pragma once

#include "Gmv/Kernel/GArray.h"
#include "Gmv/Kernel/GRenderer.h"

struct GMvMesh
{
    UInt32 StyleCount = 1;
    SInt32 Styles[3] = {-1, -1, -1};  // fill-style indices, -1 none
    UInt32 GouraudType = GRenderer::Gouraud_Color;
    // A plain mesh in a set whose other layers are anti-aliased: drawn with
    // its fill style, its vertices' colours mean nothing.
    bool Flat = false;
    garray<UInt16> Indices;
    GRenderer::CachedData Cache;

    void SetStyle(SInt32 style) { StyleCount = 1; Styles[0] = style; Styles[1] = Styles[2] = -1; }
    UPInt GetTriangleCount() const { return Indices.GetSize() / 3; }
};
