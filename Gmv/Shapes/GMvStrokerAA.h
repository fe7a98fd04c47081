// GMvStrokerAA: turns the polylines of one line style straight into
// triangles: a solid core on each side of the centre line and a transparent
// fringe beyond each side, so a thin line fades out over the fringe without
// edge anti-aliasing of its own. Polylines are gathered and cleaned as the
// plain stroker does (GMvStrokePolyline) and arcs use its step rule.
//
// The stroke is a sequence of cross-sections (left fringe, left core, right
// core, right fringe) joined by quads. At a join the inner side meets at its
// miter point while that point stays within both segments; the outer side is
// mitred within the limit, else cut at the limit, bevelled or rounded as the
// join asks. A path that turns straight back on itself ends the strip there
// and starts a new one. A ring is closed by joining its last cross-section to
// the first one of its first join.
//
// Vertex tags: -1 marks a fringe vertex (drawn fully transparent); any other
// tag a core vertex (drawn in the stroke colour).
#pragma once

#include "Gmv/Shapes/GMvStrokePolyline.h"

class GMvStrokerAA
{
public:
    struct Vertex { float x, y; SInt32 tag; };
    struct Triangle { SInt32 i0, i1, i2; };

    SInt32 LineJoin = 3;  // the plain stroker's join codes
    SInt32 StartCap = 2;  // 0 butt, 1 square, 2 round; negative: no cap
    SInt32 EndCap = 2;
    float MiterLimit = 4.0f;  // in multiples of a side's total width
    SInt32 LeftTag = 0;
    SInt32 RightTag = 0;
    float LeftWidth = 0;    // solid width left of the centre line
    float RightWidth = 0;
    float LeftFringe = 0.5f;
    float RightFringe = 0.5f;
    float Tolerance = 1.0f;

    void GenerateStroke(const GMvCompoundShape& source, SInt32 lineStyle);

    UPInt GetVertexCount() const { return Vertices.GetSize(); }
    const Vertex& GetVertex(UPInt i) const { return Vertices[i]; }
    UPInt GetTriangleCount() const { return Triangles.GetSize(); }
    const Triangle& GetTriangle(UPInt i) const { return Triangles[i]; }

    SInt32 AddVertex(float x, float y, SInt32 tag);
    void AddTriangle(SInt32 i0, SInt32 i1, SInt32 i2);

private:
    struct Vec { float x, y; };
    // Offsets of one cross-section from its centre, per side: core and total.
    struct Section { Vec leftCore, leftTotal, rightCore, rightTotal; };
    struct Indices { SInt32 leftCore, leftFringe, rightCore, rightFringe; };

    void ComputeWidths();
    void StrokePolyline();
    void StrokeOpen(UPInt n);
    void StrokeRing(UPInt n);
    void Join(const Vec& p0, const Vec& p1, const Vec& p2, bool connect);
    void Connect(const Indices& from, const Indices& to);
    void EmitSection(const Vec& center, const Section& s, bool connect, bool allFringe = false);
    void EmitFan(const Vec& center, const Vec& from, const Vec& to, bool leftOuter);
    void EmitCap(const Vec& end, const Vec& dir, const Vec& normal, SInt32 cap);
    static Section Straight(const Vec& n, float sl, float tl, float sr, float tr);
    Vec At(UPInt i) const { return Vec{Polyline[i].x, Polyline[i].y}; }

    GMvStrokePolyline Polyline;
    GPodBVector<Vertex, 6, 64> Vertices;
    GPodBVector<Triangle, 6, 64> Triangles;
    Indices Last = {-1, -1, -1, -1};
    Indices FirstSection = {-1, -1, -1, -1};
    bool CaptureFirst = false;

    // Per polyline.
    float SolidL = 0, SolidR = 0, TotalL = 0, TotalR = 0;
    float SolidMid = 0, TotalMid = 0;
    bool Split = false, HasSolid = false, FringeL = false, FringeR = false;
};
