// GMvCompoundShape: the flat, editable form of a shape. Paths of straight
// segments (curves are flattened as they are added), each with a fill style
// on either side and a line style, 0-based with -1 for none. The tessellator,
// the strokers, the scale-9 grid and hit tests read it; the font cache uses it
// for glyph outlines.
//
// Vertices and paths live in paged arrays, so growth never moves a stored
// element and Clear keeps every page for reuse.
//
// Hostile input: a curve is subdivided at most MaxCurveDepth times, a curve
// with a coordinate that is not finite is taken as a straight segment, and
// once the shape holds MaxCurveVertices vertices further curves add only their
// anchors, so no path can make the flattening loop or exhaust memory.
#pragma once

#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Kernel/GTypes.h"

class GMvCompoundShape;

struct GMvCompoundVertex
{
    float x, y;
};

struct GMvCompoundPath
{
    GMvCompoundShape* Shape;  // whose Vertices hold this path's vertices
    UInt32 VertexCount;
    UInt32 FirstVertex;
    SInt32 LeftFill;   // fill on the +x side of an edge running towards +y; -1 none
    SInt32 RightFill;  // fill on the other side; -1 none
    SInt32 LineStyle;  // -1 none
};

class GMvCompoundShape
{
public:
    enum
    {
        MaxCurveDepth = 12,
        MaxCurveVertices = 1 << 20,
    };

    typedef GPodBVector<GMvCompoundVertex, 8, 256> VertexArray;
    typedef GPodBVector<GMvCompoundPath, 6, 64> PathArray;

    GMvCompoundShape();

    void SetCurveTolerance(float tolerance);
    float GetCurveTolerance() const { return CurveTolerance; }
    float GetCurveToleranceSq() const { return CurveToleranceSq; }

    // Empties the shape; pages, NonZeroFill and the curve tolerance stay.
    void Clear();

    void AddPath(SInt32 leftFill, SInt32 rightFill, SInt32 lineStyle);
    GMvCompoundPath* BeginPath(SInt32 leftFill, SInt32 rightFill, SInt32 lineStyle, float x, float y);
    void LineTo(float x, float y);
    // Flattens the quadratic curve from the last vertex through (cx, cy) to (ax, ay).
    void CurveTo(float cx, float cy, float ax, float ay);
    // Repeats the current path's first vertex when the path has more than one.
    void ClosePath();

    void ScaleAndTranslate(float sx, float sy, float dx, float dy);
    // Bounds of every vertex; (1, 1, 0, 0) when there is none.
    void GetBounds(float* minX, float* minY, float* maxX, float* maxY) const;
    void ExpandPathBounds(const GMvCompoundPath& path, float* minX, float* minY, float* maxX, float* maxY) const;
    // Snaps vertices that lie within tolerance (Manhattan) of the previous
    // kept one onto it; first and last vertices never move.
    void CollapseShortEdges(float tolerance);
    // Crossing count of the ray towards -x; non-zero or even-odd rule.
    bool HitTest(float x, float y, bool nonZero) const;

    UPInt GetVertexCount() const { return Vertices.GetSize(); }
    const GMvCompoundVertex& GetVertex(UPInt i) const { return Vertices[i]; }
    GMvCompoundVertex& GetVertex(UPInt i) { return Vertices[i]; }
    UPInt GetPathCount() const { return Paths.GetSize(); }
    const GMvCompoundPath& GetPath(UPInt i) const { return Paths[i]; }
    GMvCompoundPath& GetPath(UPInt i) { return Paths[i]; }
    const GMvCompoundVertex& GetPathVertex(const GMvCompoundPath& p, UPInt i) const { return Vertices[p.FirstVertex + i]; }

    SInt32 GetMinStyle() const { return MinStyle; }
    SInt32 GetMaxStyle() const { return MaxStyle; }
    bool IsNonZeroFill() const { return NonZeroFill != 0; }
    void SetNonZeroFill(bool nonZero) { NonZeroFill = nonZero ? 1 : 0; }

    float ScaleX, ScaleY;
    float OffsetX, OffsetY;

private:
    void AppendVertex(float x, float y);
    void SubdivideCurve(float x1, float y1, float x2, float y2, float x3, float y3, int depth);
    void WidenStyleRange(SInt32 fill);

    float CurveTolerance;
    float CurveToleranceSq;
    VertexArray Vertices;
    PathArray Paths;
    GMvCompoundPath* pCurrentPath;
    SInt32 MinStyle;
    SInt32 MaxStyle;
    UByte NonZeroFill;
};
