/*
 * Turns polylines into closed outline paths of a stroke. GenerateStroke gathers every polyline of
 * one line style, StrokePath takes a single path, and both go to StrokePolyline. StrokePolyline
 * sets pTarget and Tolerance before any cap, join, miter or arc code runs, then passes every
 * outline point to Emit. Offsets use AbsWidth, while Width's sign chooses the side of a one-sided
 * ring.
 */
#include "Gmv/Shapes/GMvStroker.h"

#include <cmath>

namespace {

const float Pi = 3.14159265f;

// Intersection of the lines (a, b) and (c, d); false when nearly parallel.
bool Intersect(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, float eps, float* x,
               float* y)
{
    float d1x = bx - ax, d1y = by - ay, d2x = dx - cx, d2y = dy - cy;
    float cross = d1x * d2y - d1y * d2x;
    if (!(std::fabs(cross) >= eps))
        return false;
    float t = ((cx - ax) * d2y - (cy - ay) * d2x) / cross;
    *x = ax + d1x * t;
    *y = ay + d1y * t;
    return true;
}

}  // namespace

// Each step spans the angle whose chord stays within a quarter of the tolerance of the arc. For
// example, radius 10 with tolerance 1 gives a step of about 0.443, so a half turn takes 7 points.
// A negative or NaN ratio yields 0, and the result is capped at MaxArcPoints.
int GMvStroker::ArcSteps(float radius, float tolerance, float angle)
{
    float step = 2.0f * std::acos(radius / (radius + tolerance * 0.25f));
    double k = double(angle) / double(step);
    if (!(k >= 0))
        return 0;
    return k > MaxArcPoints ? int(MaxArcPoints) : int(k);
}

void GMvStroker::GenerateStroke(const GMvCompoundShape& source, SInt32 lineStyle, GMvCompoundShape* target,
                                bool twoSided)
{
    Polyline.Gather(source, lineStyle, [&]() {
        // One-sided strokes are always made into rings. Two-sided ones stay open unless they
        // already return to their start.
        Polyline.Close(!twoSided);
        StrokePolyline(target, twoSided);
    });
}

void GMvStroker::StrokePath(const GMvCompoundShape& source, const GMvCompoundPath& path, GMvCompoundShape* target,
                            bool twoSided)
{
    Polyline.Reset();
    for (UInt32 i = 0; i < path.VertexCount; ++i) {
        const GMvCompoundVertex& v = source.GetPathVertex(path, i);
        Polyline.AddPoint(v.x, v.y);
    }
    Polyline.Close(!twoSided);
    StrokePolyline(target, twoSided);
}

// Closed polylines get one ring per side, each with a join at every point; the reverse ring runs
// the points backwards. Open ones get one path: start cap, forward joins, end cap, then joins back
// along the other side. For two points the back loop does not run.
void GMvStroker::StrokePolyline(GMvCompoundShape* target, bool twoSided)
{
    UPInt n = Polyline.GetCount();
    if (n < 2)
        return;
    pTarget = target;
    Tolerance = target->GetCurveTolerance();
    if (Polyline.IsClosed()) {
        if (twoSided || Width > 0) {
            target->AddPath(0, -1, -1);
            for (UPInt i = 0; i < n; ++i) {
                UPInt prev = (i + n - 1) % n, next = (i + 1) % n;
                CalcJoin(At(prev), At(i), At(next), Polyline[prev].dist, Polyline[i].dist);
            }
            target->ClosePath();
        }
        if (twoSided || Width < 0) {
            target->AddPath(0, -1, -1);
            for (UPInt k = n; k-- > 0;) {
                UPInt prev = (k + 1) % n, next = (k + n - 1) % n;
                CalcJoin(At(prev), At(k), At(next), Polyline[k].dist, Polyline[next].dist);
            }
            target->ClosePath();
        }
        return;
    }
    target->AddPath(0, -1, -1);
    CalcCap(At(0), At(1), Polyline[0].dist, StartCap);
    for (UPInt i = 1; i + 1 < n; ++i)
        CalcJoin(At(i - 1), At(i), At(i + 1), Polyline[i - 1].dist, Polyline[i].dist);
    CalcCap(At(n - 1), At(n - 2), Polyline[n - 2].dist, EndCap);
    for (UPInt i = n - 2; i >= 1; --i)
        CalcJoin(At(i + 1), At(i), At(i - 1), Polyline[i].dist, Polyline[i - 1].dist);
    target->ClosePath();
}

void GMvStroker::CalcCap(const Vec& p0, const Vec& p1, float len, SInt32 cap)
{
    float w = AbsWidth;
    // e is perpendicular to p0→p1 with length w. For example, p0(0,0), p1(10,0) and w 2 give e =
    // (0,-2), and a square cap adds (-2,2) and (-2,-2).
    Vec e = {w * (p1.y - p0.y) / len, w * (p0.x - p1.x) / len};
    if (cap == Cap_Square) {
        float mx = w * (p0.x - p1.x) / len, my = w * (p0.y - p1.y) / len;
        Emit(p0.x - e.x + mx, p0.y - e.y + my);
        Emit(p0.x + e.x + mx, p0.y + e.y + my);
    } else if (cap == Cap_Round) {
        Emit(p0.x - e.x, p0.y - e.y);
        // The round cap emits k points between -e and +e, evenly spread over a half turn.
        int k = ArcSteps(w, Tolerance, Pi);
        float a = std::atan2(-e.y, -e.x);
        for (int i = 1; i <= k; ++i) {
            float angle = a + float(i) * Pi / float(k + 1);
            Emit(p0.x + w * std::cos(angle), p0.y + w * std::sin(angle));
        }
        Emit(p0.x + e.x, p0.y + e.y);
    } else {
        Emit(p0.x - e.x, p0.y - e.y);
        Emit(p0.x + e.x, p0.y + e.y);
    }
}

void GMvStroker::CalcJoin(const Vec& p0, const Vec& p1, const Vec& p2, float len1, float len2)
{
    float w = AbsWidth;
    // e1 and e2 offset the incoming and outgoing segments; eps is 1% of their summed lengths.
    Vec e1 = {w * (p1.y - p0.y) / len1, w * (p0.x - p1.x) / len1};
    Vec e2 = {w * (p2.y - p1.y) / len2, w * (p1.x - p2.x) / len2};
    float eps = 0.01f * (len1 + len2);
    float cross = (p1.y - p0.y) * (p2.x - p1.x) - (p2.y - p1.y) * (p1.x - p0.x);
    // On the inner side, the corner is the two offset lines' intersection if it lies within the
    // shorter segment length of p1. Otherwise the two offset points are used, and dbevel 0 is
    // passed.
    if (cross > 0) {
        // Inner side of the turn.
        CalcMiter(p0, p1, p2, e1, e2, Join_MiterRevert, std::fmin(len1, len2) / w, eps, 0);
        return;
    }
    // dbevel is the distance from p1 to the middle of the bevel. If w minus that is under an
    // eighth of the tolerance, a bevel or arc would add nothing visible.
    float dbevel = std::sqrt((e1.x + e2.x) * (e1.x + e2.x) + (e1.y + e2.y) * (e1.y + e2.y)) * 0.5f;
    if ((LineJoin == Join_Round || LineJoin == Join_Bevel) && Tolerance * 0.125f > w - dbevel) {
        // The bevel would not show: one point does.
        float x, y;
        if (!Intersect(p0.x + e1.x, p0.y + e1.y, p1.x + e1.x, p1.y + e1.y, p1.x + e2.x, p1.y + e2.y, p2.x + e2.x,
                       p2.y + e2.y, eps, &x, &y)) {
            x = p1.x + e1.x;
            y = p1.y + e1.y;
        }
        Emit(x, y);
        return;
    }
    switch (LineJoin) {
    case Join_Miter:
    case Join_MiterRevert:
    case Join_MiterRound:
        CalcMiter(p0, p1, p2, e1, e2, LineJoin, MiterLimit, eps, dbevel);
        break;
    case Join_Round:
        CalcArc(p1, e1, e2);
        break;
    default:
        Emit(p1.x + e1.x, p1.y + e1.y);
        Emit(p1.x + e2.x, p1.y + e2.y);
        break;
    }
}

void GMvStroker::CalcMiter(const Vec& p0, const Vec& p1, const Vec& p2, const Vec& e1, const Vec& e2, SInt32 kind,
                           float limit, float eps, float dbevel)
{
    // lim is the farthest the miter tip may lie from p1.
    float lim = AbsWidth * limit;
    Vec a = {p1.x + e1.x, p1.y + e1.y}, b = {p1.x + e2.x, p1.y + e2.y};
    float x, y, d;
    bool failed = false;
    if (!Intersect(p0.x + e1.x, p0.y + e1.y, a.x, a.y, b.x, b.y, p2.x + e2.x, p2.y + e2.y, eps, &x, &y)) {
        // Parallel: straight on, or turning back on itself.
        // Sides of the line through a along e1, across the path.
        float s0 = (p0.x - a.x) * e1.y - (p0.y - a.y) * e1.x;
        float s2 = (p2.x - a.x) * e1.y - (p2.y - a.y) * e1.x;
        // Parallel offset lines with p0 and p2 on opposite sides mean the path runs straight on,
        // so the single point a serves as the join.
        if ((s0 < 0) != (s2 < 0)) {
            Emit(a.x, a.y);
            return;
        }
        x = (p0.x + e1.x + a.x + b.x + p2.x + e2.x) * 0.25f;
        y = (p0.y + e1.y + a.y + b.y + p2.y + e2.y) * 0.25f;
        d = 1;
        failed = true;
    } else {
        d = std::sqrt((x - p1.x) * (x - p1.x) + (y - p1.y) * (y - p1.y));
        if (d <= lim) {
            Emit(x, y);
            return;
        }
    }
    // In the clipping branch, t runs from the bevel toward the tip. For example, dbevel 1.4, tip
    // distance 5 and lim 4 give t = 2.6 / 3.6 ≈ 0.72.
    if (kind == Join_MiterRevert) {
        Emit(a.x, a.y);
        Emit(b.x, b.y);
    } else if (kind == Join_MiterRound) {
        CalcArc(p1, e1, e2);
    } else if (failed) {
        // With no intersection, a and b are each pushed limit offset-lengths along their own
        // segments.
        Emit(a.x - limit * e1.y, a.y + limit * e1.x);
        Emit(b.x + limit * e2.y, b.y - limit * e2.x);
    } else {
        float t = (lim - dbevel) / (d - dbevel);
        Emit(a.x + (x - a.x) * t, a.y + (y - a.y) * t);
        Emit(b.x + (x - b.x) * t, b.y + (y - b.y) * t);
    }
}

void GMvStroker::CalcArc(const Vec& center, const Vec& d1, const Vec& d2)
{
    // a2 is lifted above a1 so the arc turns with increasing angle from d1 to d2. Its k inner
    // points are evenly spaced between the exact end offsets.
    float a1 = std::atan2(d1.y, d1.x), a2 = std::atan2(d2.y, d2.x);
    if (a2 < a1)
        a2 += 2 * Pi;
    Emit(center.x + d1.x, center.y + d1.y);
    int k = ArcSteps(AbsWidth, Tolerance, a2 - a1);
    for (int i = 1; i <= k; ++i) {
        float a = a1 + float(i) * (a2 - a1) / float(k + 1);
        Emit(center.x + AbsWidth * std::cos(a), center.y + AbsWidth * std::sin(a));
    }
    Emit(center.x + d2.x, center.y + d2.y);
}
