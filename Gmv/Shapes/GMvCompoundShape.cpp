/*
 * Builds a shape as paths over one shared vertex array: each path records its first vertex and its
 * count, and only the path added last can grow. Curves are flattened as they arrive by halving
 * them until the control point lies near enough to the chord, bounded by depth and by the vertex
 * total. The vertices can then be transformed, bounded, snapped together and hit tested with a
 * crossing count over the paths.
 */
#include "Gmv/Shapes/GMvCompoundShape.h"

#include <cmath>

// The squared tolerance starts at (1 × 0.25)², which is what SetCurveTolerance(1) stores; the
// style range starts empty, its minimum above its maximum.
GMvCompoundShape::GMvCompoundShape()
    : ScaleX(1.0f), ScaleY(1.0f), OffsetX(0.0f), OffsetY(0.0f),
      CurveTolerance(1.0f), CurveToleranceSq(0.0625f), pCurrentPath(nullptr),
      MinStyle(2147483647), MaxStyle(-2147483647), NonZeroFill(0)
{
}

void GMvCompoundShape::SetCurveTolerance(float tolerance)
{
    CurveTolerance = tolerance;
    // Flatness is judged against a quarter of the tolerance: tolerance 2 stores 0.5² = 0.25.
    float quarter = tolerance * 0.25f;
    CurveToleranceSq = quarter * quarter;
}

void GMvCompoundShape::Clear()
{
    Vertices.Clear();
    Paths.Clear();
    pCurrentPath = nullptr;
    ScaleX = ScaleY = 1.0f;
    OffsetX = OffsetY = 0.0f;
    MinStyle = 2147483647;
    MaxStyle = -2147483647;
}

void GMvCompoundShape::WidenStyleRange(SInt32 fill)
{
    if (fill < 0)
        return;
    if (fill < MinStyle)
        MinStyle = fill;
    if (fill > MaxStyle)
        MaxStyle = fill;
}

void GMvCompoundShape::AddPath(SInt32 leftFill, SInt32 rightFill, SInt32 lineStyle)
{
    // The path starts empty at the end of the vertex array; if it cannot be stored, pCurrentPath
    // becomes null and vertices are dropped until the next path.
    GMvCompoundPath path = {this, 0, static_cast<UInt32>(Vertices.GetSize()), leftFill, rightFill, lineStyle};
    if (!Paths.PushBack(path)) {
        pCurrentPath = nullptr;
        return;
    }
    pCurrentPath = &Paths.Back();
    WidenStyleRange(leftFill);
    WidenStyleRange(rightFill);
}

GMvCompoundPath* GMvCompoundShape::BeginPath(SInt32 leftFill, SInt32 rightFill, SInt32 lineStyle, float x, float y)
{
    AddPath(leftFill, rightFill, lineStyle);
    AppendVertex(x, y);
    return pCurrentPath;
}

void GMvCompoundShape::AppendVertex(float x, float y)
{
    // Vertices only ever go to the current path, which is the last one.
    if (!pCurrentPath)
        return;
    GMvCompoundVertex v = {x, y};
    // The count grows only on a successful push, so FirstVertex plus VertexCount stays within the
    // array.
    if (Vertices.PushBack(v))
        ++pCurrentPath->VertexCount;
}

void GMvCompoundShape::LineTo(float x, float y)
{
    AppendVertex(x, y);
}

void GMvCompoundShape::CurveTo(float cx, float cy, float ax, float ay)
{
    if (!pCurrentPath || pCurrentPath->VertexCount == 0) {
        AppendVertex(ax, ay);
        return;
    }
    const GMvCompoundVertex p1 = Vertices.Back();
    // c is twice the area of the triangle formed by start, control and anchor; below 0.0001 the
    // points are nearly collinear and one segment is enough.
    float c = (ax - cx) * (cy - p1.y) - (cx - p1.x) * (ay - cy);
    bool finite = std::isfinite(p1.x) && std::isfinite(p1.y) && std::isfinite(cx) && std::isfinite(cy) &&
                  std::isfinite(ax) && std::isfinite(ay) && std::isfinite(c);
    if (!finite || std::fabs(c) < 0.0001f || Vertices.GetSize() >= MaxCurveVertices) {
        AppendVertex(ax, ay);
        return;
    }
    SubdivideCurve(p1.x, p1.y, cx, cy, ax, ay, 0);
}

void GMvCompoundShape::SubdivideCurve(float x1, float y1, float x2, float y2, float x3, float y3, int depth)
{
    for (;;) {
        // d is the control point's distance from the chord times the chord length, so the test
        // asks whether that distance is at most a quarter of the tolerance; e.g. with tolerance 1,
        // chord (10, 0) and the control 0.2 off it: d = 2, and 4 ≤ 0.0625 × 100 = 6.25, so the
        // curve is flat.
        float d = std::fabs((x2 - x3) * (y3 - y1) - (y2 - y3) * (x3 - x1));
        float chordX = x3 - x1, chordY = y3 - y1;
        bool flat = d <= 0.0001f || d * d <= CurveToleranceSq * (chordX * chordX + chordY * chordY);
        // A non-finite measure never gets flat: the depth limit ends it.
        if (flat || depth >= MaxCurveDepth) {
            AppendVertex(x3, y3);
            return;
        }
        // Split at t = 0.5: the first half recurses and the loop carries on with the second half,
        // so each level costs one call.
        float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
        float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
        float xm = (x12 + x23) * 0.5f, ym = (y12 + y23) * 0.5f;
        ++depth;
        SubdivideCurve(x1, y1, x12, y12, xm, ym, depth);
        x1 = xm;
        y1 = ym;
        x2 = x23;
        y2 = y23;
    }
}

void GMvCompoundShape::ClosePath()
{
    if (!pCurrentPath || pCurrentPath->VertexCount <= 1)
        return;
    GMvCompoundVertex first = Vertices[pCurrentPath->FirstVertex];
    AppendVertex(first.x, first.y);
}

void GMvCompoundShape::ScaleAndTranslate(float sx, float sy, float dx, float dy)
{
    for (UPInt i = 0, n = Vertices.GetSize(); i < n; ++i) {
        GMvCompoundVertex& v = Vertices[i];
        v.x = v.x * sx + dx;
        v.y = v.y * sy + dy;
    }
}

void GMvCompoundShape::GetBounds(float* minX, float* minY, float* maxX, float* maxY) const
{
    UPInt n = Vertices.GetSize();
    if (n == 0) {
        *minX = *minY = 1.0f;
        *maxX = *maxY = 0.0f;
        return;
    }
    float x1 = Vertices[0].x, y1 = Vertices[0].y, x2 = x1, y2 = y1;
    for (UPInt i = 1; i < n; ++i) {
        const GMvCompoundVertex& v = Vertices[i];
        if (v.x < x1) x1 = v.x;
        if (v.y < y1) y1 = v.y;
        if (v.x > x2) x2 = v.x;
        if (v.y > y2) y2 = v.y;
    }
    *minX = x1;
    *minY = y1;
    *maxX = x2;
    *maxY = y2;
}

void GMvCompoundShape::ExpandPathBounds(const GMvCompoundPath& path, float* minX, float* minY, float* maxX,
                                        float* maxY) const
{
    for (UInt32 i = 0; i < path.VertexCount; ++i) {
        const GMvCompoundVertex& v = Vertices[path.FirstVertex + i];
        if (v.x < *minX) *minX = v.x;
        if (v.y < *minY) *minY = v.y;
        if (v.x > *maxX) *maxX = v.x;
        if (v.y > *maxY) *maxY = v.y;
    }
}

void GMvCompoundShape::CollapseShortEdges(float tolerance)
{
    // Snapped vertices are moved, not removed, leaving zero-length segments; e.g. tolerance 1
    // turns (0,0), (0.3,0.4), (5,0) into (0,0), (0,0), (5,0).
    for (UPInt p = 0, np = Paths.GetSize(); p < np; ++p) {
        const GMvCompoundPath& path = Paths[p];
        UInt32 n = path.VertexCount;
        if (n <= 2)
            continue;
        UInt32 first = path.FirstVertex;
        GMvCompoundVertex ref = Vertices[first];
        for (UInt32 i = 1; i + 1 < n; ++i) {
            GMvCompoundVertex& v = Vertices[first + i];
            if (std::fabs(v.x - ref.x) + std::fabs(v.y - ref.y) < tolerance)
                v = ref;
            else
                ref = v;
        }
        // Then the vertex before the last snaps onto the last, so the end stays put.
        GMvCompoundVertex& beforeLast = Vertices[first + n - 2];
        const GMvCompoundVertex& last = Vertices[first + n - 1];
        if (std::fabs(beforeLast.x - last.x) + std::fabs(beforeLast.y - last.y) < tolerance)
            beforeLast = last;
    }
}

bool GMvCompoundShape::HitTest(float x, float y, bool nonZero) const
{
    // 64 bits: a hostile shape may pile up more windings than 32 bits hold.
    SInt64 acc = 0;
    for (UPInt p = 0, np = Paths.GetSize(); p < np; ++p) {
        const GMvCompoundPath& path = Paths[p];
        if (path.LeftFill == path.RightFill || path.VertexCount < 2)
            continue;
        for (UInt32 i = 1; i < path.VertexCount; ++i) {
            const GMvCompoundVertex& a = Vertices[path.FirstVertex + i - 1];
            const GMvCompoundVertex& b = Vertices[path.FirstVertex + i];
            if (a.y == b.y)
                continue;
            int dir = b.y > a.y ? 1 : -1;
            const GMvCompoundVertex& lo = dir > 0 ? a : b;
            const GMvCompoundVertex& hi = dir > 0 ? b : a;
            // Half-open in y: an edge's upper end is excluded, so a vertex joining two edges that
            // run the same way is counted once.
            if (!(lo.y <= y && y < hi.y))
                continue;
            // side > 0 means the point lies on the +x side of the edge, so the ray towards -x
            // crosses it.
            float side = (x - hi.x) * (hi.y - lo.y) - (hi.x - lo.x) * (y - hi.y);
            if (!(side > 0))
                continue;
            // Non-zero weighs each crossing by style index plus one, signed by edge direction;
            // e.g. an edge towards +y with left fill 0 and right fill -1 adds 1. Even-odd flips
            // the parity once per filled side, so fills on both sides cancel.
            if (nonZero) {
                if (path.LeftFill >= 0)
                    acc += dir * (SInt64(path.LeftFill) + 1);
                if (path.RightFill >= 0)
                    acc -= dir * (SInt64(path.RightFill) + 1);
            } else {
                if (path.LeftFill >= 0)
                    acc ^= 1;
                if (path.RightFill >= 0)
                    acc ^= 1;
            }
        }
    }
    return acc != 0;
}
