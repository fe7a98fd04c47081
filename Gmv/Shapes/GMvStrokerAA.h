// GMvStrokerAA: turns the polylines of one line style straight into
// triangles: a solid core on each side of the centre line and a transparent
// fringe beyond each side, so a thin line fades out over the fringe without
// edge anti-aliasing of its own. Polylines are gathered and cleaned as the
// plain stroker does (GMvStrokePolyline) and arcs use its step rule.
//
// The stroke is a sequence of cross-sections (left core, left fringe, right
// core, right fringe) joined by quads. Each join's geometry is worked out
// one vertex ahead of its emission: the miter point of the wider side (the
// intersection of its offset lines) mirrored through the vertex and scaled
// for the narrower side, the core points between them and the vertex. A
// join is flagged when the path turns back on itself (the outer side's
// point then lies far ahead, so the join is cut, bevelled or rounded) or
// when its cross-section crosses the previous one; the inner side takes its
// miter point only while neither the join nor the one after it is flagged,
// else it keeps each segment's own offset point. The outer side is mitred
// within the limit, else cut at the limit, bevelled or rounded as the join
// asks; arcs and bevel or cut triangles are only added where the bevel is
// visible (deeper than a sixteenth of the tolerance), and an invisible bevel
// or cut takes the miter point instead, so the stroke never opens.
//
// A ring starts with placeholder indices (-4..-1) for the cross-section it
// returns from; they are replaced in its first six triangles once its last
// cross-section is known.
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
    // The four points of a cross-section.
    struct Points { Vec leftCore, leftTotal, rightCore, rightTotal; };
    struct Indices { SInt32 leftCore, rightCore, leftFringe, rightFringe; };
    // What is worked out at one vertex P1 from P0, P1, P2.
    struct Join
    {
        Vec p1;
        Points before, after;  // P1 offset by the segment before and after it
        Points miter;          // the miter points of both sides
        float leftDist, rightDist;  // total miter distances
        Vec d1, d2;                 // the segments' unit directions
        Vec u1, u2;                 // and their left normals
        bool leftOuter;
        bool flagged;
    };
    enum Reuse { ReuseNone = 0, ReuseLeft = 1, ReuseRight = 2 };

    void ComputeWidths();
    void StrokePolyline();
    void StrokeOpen(UPInt n);
    void StrokeRing(UPInt n);
    Join ComputeJoin(const Vec& p0, const Vec& p1, const Vec& p2, const Points& previous) const;
    void EmitJoin(const Join& j, const Join& next);
    void EmitRound(const Join& j, const Points& first, const Points& second);
    Points Straight(const Vec& p, const Vec& u) const;
    Indices Section(const Points& s, int reuse, const Indices& from, bool allFringe = false);
    void Connect(const Indices& from, const Indices& to);
    void Advance(const Indices& now);
    void EmitCap(const Vec& end, const Vec& outward, const Vec& normal, SInt32 cap);
    Vec At(UPInt i) const { return Vec{Polyline[i].x, Polyline[i].y}; }

    GMvStrokePolyline Polyline;
    GPodBVector<Vertex, 6, 64> Vertices;
    GPodBVector<Triangle, 6, 64> Triangles;
    Indices Last = {-4, -3, -2, -1};

    // Per polyline.
    float SolidL = 0, SolidR = 0, TotalL = 0, TotalR = 0;
    float SolidMid = 0, TotalMid = 0;
    float FractionL = 1, FractionR = 1;  // solid share of each side's total width
    float Ratio = 1;                     // narrower total width over the wider one
    bool RightWider = false;
    bool Split = false, HasSolid = false, FringeL = false, FringeR = false;
};
