/*
 * Strokes each polyline of a line style into an indexed triangle list. GenerateStroke clears the
 * output and gathers polylines, and StrokePolyline sets the per-polyline widths and picks the ring
 * path or the open path; both walk the vertices and emit cross-sections. Section turns a
 * cross-section's four points into vertex indices, reusing an earlier section's indices where a
 * side is shared, and Advance joins the new section to Last with up to six triangles. Each join is
 * computed one vertex ahead by ComputeJoin, so EmitJoin can see whether the next join is flagged.
 * Caps hang off Last and restore it afterwards.
 */
#include "Gmv/Shapes/GMvStrokerAA.h"

#include "Gmv/Shapes/GMvStroker.h"

#include <cmath>
#include <initializer_list>

namespace {

const float Pi = 3.14159265f;

struct V2
{
    float x, y;
};

inline V2 Add(V2 a, V2 b) { return V2{a.x + b.x, a.y + b.y}; }
inline V2 Sub(V2 a, V2 b) { return V2{a.x - b.x, a.y - b.y}; }
inline V2 Scale(V2 a, float k) { return V2{a.x * k, a.y * k}; }
inline float Cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
inline float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(V2 a) { return std::hypot(a.x, a.y); }

// Whether segments a-b and c-d cross (parallel ones within eps never do).
bool SegmentsCross(V2 a, V2 b, V2 c, V2 d, float eps)
{
    V2 r = Sub(b, a), s = Sub(d, c);
    float denom = Cross(r, s);
    // Written as a negation so that a NaN denominator also counts as parallel and gives no
    // crossing.
    if (!(std::fabs(denom) >= eps))
        return false;
    V2 ac = Sub(c, a);
    float t = Cross(ac, s) / denom, u = Cross(ac, r) / denom;
    // t and u are positions along a-b and c-d; when both lie within 0..1, ends included, the
    // crossing is on both segments.
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

}  // namespace

// Returns the new vertex's position in Vertices, so the first vertex after a clear gets index 0.
SInt32 GMvStrokerAA::AddVertex(float x, float y, SInt32 tag)
{
    Vertex v = {x, y, tag};
    Vertices.PushBack(v);
    return static_cast<SInt32>(Vertices.GetSize()) - 1;
}

void GMvStrokerAA::AddTriangle(SInt32 i0, SInt32 i1, SInt32 i2)
{
    // Indices below 0 are a ring's placeholders, replaced when it closes.
    if (i0 == i1 || i1 == i2 || i0 == i2)
        return;
    // A triangle with a repeated index is dropped; this happens when Section gives a missing
    // fringe its core's index, or when one merged centre vertex serves both sides.
    Triangle t = {i0, i1, i2};
    Triangles.PushBack(t);
}

void GMvStrokerAA::GenerateStroke(const GMvCompoundShape& source, SInt32 lineStyle)
{
    // Both arrays are emptied, so only the latest call's stroke remains readable.
    Vertices.Clear();
    Triangles.Clear();
    // The callback runs once per gathered polyline and appends that polyline's triangles to the
    // shared arrays.
    Polyline.Gather(source, lineStyle, [this]() {
        Polyline.Close(false);
        StrokePolyline();
    });
}

void GMvStrokerAA::ComputeWidths()
{
    // Negative solid widths clamp to zero, while the fringes are added unclamped. Example:
    // LeftWidth 2 and LeftFringe 0.5 give TotalL 2.5 and FractionL 0.8.
    SolidL = std::fmax(LeftWidth, 0.0f);
    SolidR = std::fmax(RightWidth, 0.0f);
    TotalL = SolidL + LeftFringe;
    TotalR = SolidR + RightFringe;
    SolidMid = (SolidL + SolidR) * 0.5f;
    TotalMid = (TotalL + TotalR) * 0.5f;
    // A side with no total width counts as all solid, so its core points fall on its total point.
    FractionL = TotalL != 0 ? SolidL / TotalL : 1.0f;
    FractionR = TotalR != 0 ? SolidR / TotalR : 1.0f;
    FringeL = LeftFringe > 0;
    FringeR = RightFringe > 0;
    HasSolid = SolidL > 0 || SolidR > 0;
    // With no solid width and equal tags, both sides share one centre vertex; Split keeps separate
    // left and right cores.
    Split = HasSolid || LeftTag != RightTag;
    RightWider = TotalL < TotalR;
    float wide = std::fmax(TotalL, TotalR);
    // Example: TotalL 1 and TotalR 3 give RightWider true and Ratio 1/3; equal or zero widths give
    // a Ratio of 1.
    Ratio = wide > 0 ? std::fmin(TotalL, TotalR) / wide : 1.0f;
}

void GMvStrokerAA::StrokePolyline()
{
    UPInt n = Polyline.GetCount();
    // A single point has no direction and draws nothing.
    if (n < 2)
        return;
    // One non-finite coordinate drops the whole polyline, since every offset built from it would
    // be non-finite too.
    for (UPInt i = 0; i < n; ++i)
        if (!std::isfinite(Polyline[i].x) || !std::isfinite(Polyline[i].y))
            return;
    ComputeWidths();
    // Placeholders for the section a ring closes onto; an open polyline's first Section reuses
    // nothing, so it ignores them.
    Last = Indices{-4, -3, -2, -1};
    // A closed polyline of only two points is stroked as an open one, with caps.
    if (Polyline.IsClosed() && n > 2)
        StrokeRing(n);
    else
        StrokeOpen(n);
}

// ---- cross-sections

GMvStrokerAA::Points GMvStrokerAA::Straight(const Vec& p, const Vec& u) const
{
    // u is the left normal, so the left points lie along u and the right ones along -u. Example: p
    // (0,0), u (0,1), SolidL 1 and TotalL 1.5 give left core (0,1) and left total (0,1.5).
    return Points{{p.x + u.x * SolidL, p.y + u.y * SolidL}, {p.x + u.x * TotalL, p.y + u.y * TotalL},
                  {p.x - u.x * SolidR, p.y - u.y * SolidR}, {p.x - u.x * TotalR, p.y - u.y * TotalR}};
}

GMvStrokerAA::Indices GMvStrokerAA::Section(const Points& s, int reuse, const Indices& from, bool allFringe)
{
    // Cap fringe sections tag every vertex -1, so the whole extension is transparent.
    SInt32 tagL = allFringe ? -1 : LeftTag, tagR = allFringe ? -1 : RightTag;
    Indices now;
    // A reused side copies both of its indices from `from`, so the two sections share those
    // vertices and no seam opens between them.
    if (reuse & ReuseLeft) {
        now.leftCore = from.leftCore;
        now.leftFringe = from.leftFringe;
    } else if (!Split && (reuse & ReuseRight)) {
        // One centre vertex serves both sides.
        now.leftCore = from.leftCore;
        now.leftFringe = FringeL ? AddVertex(s.leftTotal.x, s.leftTotal.y, -1) : now.leftCore;
    } else {
        now.leftCore = AddVertex(s.leftCore.x, s.leftCore.y, tagL);
        now.leftFringe = FringeL ? AddVertex(s.leftTotal.x, s.leftTotal.y, -1) : now.leftCore;
    }
    if (reuse & ReuseRight) {
        now.rightCore = from.rightCore;
        now.rightFringe = from.rightFringe;
    } else {
        // Without Split, the right core is the left core vertex, which is the single centre
        // vertex.
        now.rightCore = Split ? AddVertex(s.rightCore.x, s.rightCore.y, tagR) : now.leftCore;
        // A side with no fringe uses its core index as its fringe index.
        now.rightFringe = FringeR ? AddVertex(s.rightTotal.x, s.rightTotal.y, -1) : now.rightCore;
    }
    return now;
}

void GMvStrokerAA::Connect(const Indices& from, const Indices& to)
{
    // Each band is a quad of two triangles: the core spans the left and right cores, and each
    // fringe spans its core and fringe vertices, so one pair of sections gives at most six
    // triangles.
    if (HasSolid) {
        AddTriangle(from.leftCore, from.rightCore, to.rightCore);
        AddTriangle(from.leftCore, to.rightCore, to.leftCore);
    }
    if (FringeL) {
        AddTriangle(from.leftFringe, from.leftCore, to.leftCore);
        AddTriangle(from.leftFringe, to.leftCore, to.leftFringe);
    }
    if (FringeR) {
        AddTriangle(from.rightCore, from.rightFringe, to.rightFringe);
        AddTriangle(from.rightCore, to.rightFringe, to.rightCore);
    }
}

void GMvStrokerAA::Advance(const Indices& now)
{
    // Last must follow every added section so that the next Connect starts from it.
    Connect(Last, now);
    Last = now;
}

// ---- joins

GMvStrokerAA::Join GMvStrokerAA::ComputeJoin(const Vec& p0, const Vec& p1, const Vec& p2,
                                             const Points& previous) const
{
    Join j;
    j.p1 = p1;
    V2 a = {p0.x, p0.y}, b = {p1.x, p1.y}, c = {p2.x, p2.y};
    V2 s1 = Sub(b, a), s2 = Sub(c, b);
    float len1 = Length(s1), len2 = Length(s2);
    // The left normal is (-dy, dx). A zero-length segment gets a zero normal and a zero direction,
    // so its offsets collapse onto P1.
    V2 u1 = len1 > 0 ? V2{-s1.y / len1, s1.x / len1} : V2{0, 0};
    V2 u2 = len2 > 0 ? V2{-s2.y / len2, s2.x / len2} : V2{0, 0};
    j.d1 = Vec{len1 > 0 ? s1.x / len1 : 0, len1 > 0 ? s1.y / len1 : 0};
    j.d2 = Vec{len2 > 0 ? s2.x / len2 : 0, len2 > 0 ? s2.y / len2 : 0};
    j.u1 = Vec{u1.x, u1.y};
    j.u2 = Vec{u2.x, u2.y};
    j.before = Straight(p1, Vec{u1.x, u1.y});
    j.after = Straight(p1, Vec{u2.x, u2.y});
    // The tolerance for the parallel and crossing tests scales with the segment lengths: 1% of
    // their sum.
    const float eps = 0.01f * (len1 + len2);

    // The total miter point of the wider side: where its offset lines meet.
    V2 o1 = RightWider ? Scale(u1, -TotalR) : Scale(u1, TotalL);
    V2 o2 = RightWider ? Scale(u2, -TotalR) : Scale(u2, TotalL);
    float linesCross = Cross(s1, s2);
    bool parallel = !(std::fabs(linesCross) >= eps);
    V2 wide;
    if (parallel) {
        // Parallel offset lines do not meet, so the point is taken as the average of the four
        // offset segment ends.
        wide = Scale(Add(Add(Add(a, o1), Add(b, o1)), Add(Add(b, o2), Add(c, o2))), 0.25f);
    } else {
        V2 start = Add(a, o1);
        // Intersects the line a+o1 + t·s1 with the line through b+o2 along s2: t is the cross of
        // the offset gap with s2, divided by the cross of s1 and s2.
        float t = Cross(Sub(Add(b, o2), start), s2) / linesCross;
        wide = Add(start, Scale(s1, t));
    }
    // Mirrors the wide point through P1 and scales it to the narrower width. Example: wide at
    // P1+(0,3) with Ratio 1/3 puts narrow at P1-(0,1).
    V2 narrow = Sub(b, Scale(Sub(wide, b), Ratio));
    float wideDist = Length(Sub(wide, b));
    V2 left = RightWider ? narrow : wide, right = RightWider ? wide : narrow;
    j.leftDist = RightWider ? wideDist * Ratio : wideDist;
    j.rightDist = RightWider ? wideDist : wideDist * Ratio;

    // This equals minus the cross of s1 and s2. Example: (0,0), (1,0), (1,-1) gives 1, so the left
    // side is the outer side.
    float turn = (b.y - a.y) * (c.x - b.x) - (c.y - b.y) * (b.x - a.x);
    j.leftOuter = turn > 0;
    j.flagged = false;
    if (parallel) {
        // P0 and P2 on the same side of the perpendicular through the
        // offset point: the path turns back, and the outer side's point
        // lies far ahead of it.
        V2 q = Add(b, o1);
        if (Dot(Sub(a, q), s1) * Dot(Sub(c, q), s1) > 0) {
            // Example: P0 (0,0), P1 (1,0), P2 (0,0) give far (1025,0). The outer side is then
            // mitred only if the limit reaches that far.
            V2 far = Add(b, Scale(Sub(b, Scale(Add(a, c), 0.5f)), 1024.0f));
            if (turn > 0) {
                left = far;
                j.leftDist = Length(Sub(far, b));
                right = V2{j.before.rightTotal.x, j.before.rightTotal.y};
                // The inner side keeps the segment's own total point, and its distance is recorded
                // as exactly the limit.
                j.rightDist = TotalR * MiterLimit;
            } else {
                right = far;
                j.rightDist = Length(Sub(far, b));
                left = V2{j.before.leftTotal.x, j.before.leftTotal.y};
                j.leftDist = TotalL * MiterLimit;
            }
            j.flagged = true;
        }
    }
    j.miter.leftTotal = Vec{left.x, left.y};
    j.miter.rightTotal = Vec{right.x, right.y};
    // Each core point lies on the line from P1 to its side's total point, at that side's solid
    // fraction.
    j.miter.leftCore = Vec{b.x + (left.x - b.x) * FractionL, b.y + (left.y - b.y) * FractionL};
    j.miter.rightCore = Vec{b.x + (right.x - b.x) * FractionR, b.y + (right.y - b.y) * FractionR};
    // Cross-sections that cross their predecessor's overlap on the inner side.
    if (SegmentsCross(V2{previous.leftTotal.x, previous.leftTotal.y}, V2{previous.rightTotal.x, previous.rightTotal.y},
                      left, right, eps))
        j.flagged = true;
    return j;
}

void GMvStrokerAA::EmitJoin(const Join& j, const Join& next)
{
    const bool lo = j.leftOuter;
    // The inner side: one shared miter point, or each segment's own point.
    const bool innerMiter = !j.flagged && !next.flagged;
    // innerOf and outerOf each copy only one side's two points, so first and second are assembled
    // one side at a time.
    auto innerOf = [&](const Points& p, Points* out) {
        if (lo) {
            out->rightCore = p.rightCore;
            out->rightTotal = p.rightTotal;
        } else {
            out->leftCore = p.leftCore;
            out->leftTotal = p.leftTotal;
        }
    };
    auto outerOf = [&](const Points& p, Points* out) {
        if (lo) {
            out->leftCore = p.leftCore;
            out->leftTotal = p.leftTotal;
        } else {
            out->rightCore = p.rightCore;
            out->rightTotal = p.rightTotal;
        }
    };
    Points first, second;
    innerOf(innerMiter ? j.miter : j.before, &first);
    innerOf(innerMiter ? j.miter : j.after, &second);
    // When the inner miter is shared, the second section reuses the first section's inner
    // vertices; outerReuse lets a mitred outer side share one vertex between two sections.
    const int outerReuse = lo ? ReuseLeft : ReuseRight, innerReuse = innerMiter ? (lo ? ReuseRight : ReuseLeft) : 0;

    const float total = lo ? TotalL : TotalR;
    const float dist = lo ? j.leftDist : j.rightDist;
    const float limit = total * MiterLimit;
    // How far the outer side's bevel lies from P1.
    const float bevel = total * Length(V2{j.u1.x + j.u2.x, j.u1.y + j.u2.y}) * 0.5f;
    // The bevel counts as visible when the outer arc bulges past the chord by more than a
    // sixteenth of the tolerance. Example: total 1 at a right angle gives 0.29, against 1/16.
    const bool visible = Tolerance / 16 < total - bevel;

    const bool miterJoin = LineJoin >= GMvStroker::Join_Miter && LineJoin <= GMvStroker::Join_MiterRound;
    enum { Miter, Cut, Bevel, Round } kind;
    // Codes 0 to 2 miter within the limit. Beyond it, Miter cuts, MiterRound and Round round, and
    // MiterRevert and Bevel bevel.
    if (miterJoin && dist <= limit)
        kind = Miter;
    else if (LineJoin == GMvStroker::Join_Miter)
        kind = Cut;
    else if (LineJoin == GMvStroker::Join_MiterRound || LineJoin == GMvStroker::Join_Round)
        kind = Round;
    else
        kind = Bevel;
    if ((kind == Cut || kind == Bevel) && !visible)
        kind = Miter;  // a bevel too shallow to see: the sides meet at the miter point

    // With a shared inner miter one section suffices; otherwise the outer miter vertex is emitted
    // once and reused by the second section.
    if (kind == Miter) {
        outerOf(j.miter, &first);
        Advance(Section(first, 0, Last));
        if (!innerMiter) {
            outerOf(j.miter, &second);
            Advance(Section(second, outerReuse, Last));
        }
        return;
    }
    if (kind == Cut) {
        // Both outer points move towards the miter point up to the limit.
        const Points& m = j.miter;
        V2 x = lo ? V2{m.leftTotal.x, m.leftTotal.y} : V2{m.rightTotal.x, m.rightTotal.y};
        // t is the share of the way from the bevel chord to the miter point at which the limit is
        // reached. Example: total 1, limit 4, bevel 0.707 and dist 10 give t ≈ 0.354.
        float t = (limit - bevel) / (dist - bevel);
        auto cut = [&](const Points& side, Points* out) {
            V2 o = lo ? V2{side.leftTotal.x, side.leftTotal.y} : V2{side.rightTotal.x, side.rightTotal.y};
            V2 p = Add(o, Scale(Sub(x, o), t));
            float k = lo ? FractionL : FractionR;
            // The core point lies on the line from P1 to the cut point, at the side's solid
            // fraction.
            Vec core = {j.p1.x + (p.x - j.p1.x) * k, j.p1.y + (p.y - j.p1.y) * k};
            if (lo) {
                out->leftTotal = Vec{p.x, p.y};
                out->leftCore = core;
            } else {
                out->rightTotal = Vec{p.x, p.y};
                out->rightCore = core;
            }
        };
        cut(j.before, &first);
        cut(j.after, &second);
    } else {
        outerOf(j.before, &first);
        outerOf(j.after, &second);
    }
    Advance(Section(first, 0, Last));
    // These are the first section's indices; the second section takes its inner side from them
    // when the inner miter is shared.
    const Indices afterFirst = Last;
    // An invisible round join adds no fan, so the second section connects straight to the first.
    if (kind == Round && visible)
        EmitRound(j, first, second);
    Indices now = Section(second, innerReuse, afterFirst);
    Advance(now);
}

void GMvStrokerAA::EmitRound(const Join& j, const Points& first, const Points& second)
{
    // Fan cross-sections round P1 through the outer side; the inner side
    // keeps the vertices of the first cross-section.
    const bool lo = j.leftOuter;
    const float solid = lo ? SolidL : SolidR, total = lo ? TotalL : TotalR;
    const Vec& from = lo ? first.leftTotal : first.rightTotal;
    const Vec& to = lo ? second.leftTotal : second.rightTotal;
    // These are the angles of the outer total points around P1.
    float a1 = std::atan2(from.y - j.p1.y, from.x - j.p1.x), a2 = std::atan2(to.y - j.p1.y, to.x - j.p1.x);
    // The sweep is normalised to (-π, π], which is the shorter way round.
    float sweep = a2 - a1;
    while (sweep > Pi)
        sweep -= 2 * Pi;
    while (sweep <= -Pi)
        sweep += 2 * Pi;
    // Through the outer side: the way the path would have gone on.
    V2 outward = {j.d1.x - j.d2.x, j.d1.y - j.d2.y};
    float mid = a1 + sweep * 0.5f;
    // If the shorter way's midpoint points against d1 - d2, back across the inner side, the sweep
    // turns the other way round instead.
    if (std::cos(mid) * outward.x + std::sin(mid) * outward.y < 0)
        sweep += sweep > 0 ? -2 * Pi : 2 * Pi;
    // Example: ArcSteps returning 3 gives steps 4, which places fan sections at a quarter, a half
    // and three quarters of the sweep; the ends are the first and second sections.
    int steps = GMvStroker::ArcSteps(total, Tolerance, std::fabs(sweep)) + 1;
    const Indices inner = Last;
    for (int i = 1; i < steps; ++i) {
        float a = a1 + sweep * float(i) / float(steps);
        float ux = std::cos(a), uy = std::sin(a);
        Points fan = second;
        Vec core = {j.p1.x + ux * solid, j.p1.y + uy * solid}, rim = {j.p1.x + ux * total, j.p1.y + uy * total};
        if (lo) {
            fan.leftCore = core;
            fan.leftTotal = rim;
        } else {
            fan.rightCore = core;
            fan.rightTotal = rim;
        }
        // Every fan section reuses the first section's inner indices, so the inner side stays a
        // single vertex pair.
        Advance(Section(fan, lo ? ReuseRight : ReuseLeft, inner));
    }
}

// ---- caps

void GMvStrokerAA::EmitCap(const Vec& end, const Vec& outward, const Vec& n, SInt32 cap)
{
    // A negative code means no cap.
    if (cap < 0)
        return;
    // The cap hangs off this section, and Last is restored afterwards so that the stroke body
    // connects to the end section rather than to the cap.
    const Indices section = Last;
    if (cap != GMvStroker::Cap_Round) {
        // Butt and square caps add only a fringe strip, because the square extension is already in
        // the moved end point; without fringes there is nothing to add.
        if (!FringeL && !FringeR)
            return;
        // The end cross-section again, moved out by the mean fringe width,
        // all fringe.
        float f = (LeftFringe + RightFringe) * 0.5f;
        Vec beyond = {end.x + outward.x * f, end.y + outward.y * f};
        // Every vertex of the outer section is tagged -1, so the quads fade from the end section
        // to transparent.
        Connect(section, Section(Straight(beyond, n), 0, section, true));
        Last = section;
        return;
    }
    // Half a turn round the middle of the end cross-section, from its left
    // side through the outward direction to its right side.
    Vec c = {end.x + n.x * (SolidL - SolidR) * 0.5f, end.y + n.y * (SolidL - SolidR) * 0.5f};
    int steps = GMvStroker::ArcSteps(TotalMid, Tolerance, Pi) + 1;
    bool fringe = FringeL || FringeR;
    SInt32 core = section.leftCore, rim = section.leftFringe;
    // The last step reuses the section's right vertices, so the fan closes on the end section
    // without a new vertex.
    for (int k = 1; k <= steps; ++k) {
        SInt32 newCore, newRim;
        if (k == steps) {
            newCore = section.rightCore;
            newRim = section.rightFringe;
        } else {
            float a = Pi * float(k) / float(steps);
            // u turns from n at angle 0, through outward at π/2, to -n at π.
            Vec u = {n.x * std::cos(a) + outward.x * std::sin(a), n.y * std::cos(a) + outward.y * std::sin(a)};
            // Without Split, the core stays the centre vertex and the core triangle collapses,
            // which leaves only the fringe fan.
            newCore = Split ? AddVertex(c.x + u.x * SolidMid, c.y + u.y * SolidMid, LeftTag) : section.leftCore;
            newRim = fringe ? AddVertex(c.x + u.x * TotalMid, c.y + u.y * TotalMid, -1) : newCore;
        }
        // The core fans out from the section's left core, and the fringe band lies between the
        // previous and the new core and rim.
        AddTriangle(section.leftCore, core, newCore);
        if (fringe) {
            AddTriangle(rim, core, newCore);
            AddTriangle(rim, newCore, newRim);
        }
        core = newCore;
        rim = newRim;
    }
    Last = section;
}

// ---- polylines

void GMvStrokerAA::StrokeOpen(UPInt n)
{
    Vec first = At(0), last = At(n - 1);
    auto direction = [](const Vec& from, const Vec& to) {
        float len = std::hypot(to.x - from.x, to.y - from.y);
        // A zero-length end segment falls back to the direction (1,0).
        return len > 0 ? Vec{(to.x - from.x) / len, (to.y - from.y) / len} : Vec{1, 0};
    };
    Vec d0 = direction(first, At(1)), dl = direction(At(n - 2), last);
    // Square caps reach half the width beyond the end points.
    float h = (LeftWidth + RightWidth) * 0.5f;
    if (StartCap == GMvStroker::Cap_Square)
        first = Vec{first.x - d0.x * h, first.y - d0.y * h};
    if (EndCap == GMvStroker::Cap_Square)
        last = Vec{last.x + dl.x * h, last.y + dl.y * h};
    // point returns the moved end points in place of the first and last vertices.
    auto point = [&](UPInt i) { return i == 0 ? first : i == n - 1 ? last : At(i); };

    Vec u0 = {-d0.y, d0.x}, ul = {-dl.y, dl.x};
    Points start = Straight(first, u0);
    // The first section starts the strip without Advance, because nothing precedes it.
    Last = Section(start, 0, Last);
    EmitCap(first, Vec{-d0.x, -d0.y}, u0, StartCap);
    if (n > 2) {
        // Each join is emitted once the next one is known.
        Join j = ComputeJoin(first, point(1), point(2), start);
        for (UPInt v = 2; v < n; ++v) {
            // Beyond the last vertex, a point mirrored through it continues the last segment
            // straight, so the final join's flags can be checked against a following join.
            // Example: At(n-2) (0,0) and last (1,0) give (2,0).
            Vec after = v + 1 < n ? point(v + 1) : Vec{2 * last.x - At(n - 2).x, 2 * last.y - At(n - 2).y};
            Join next = ComputeJoin(point(v - 1), point(v), after, j.miter);
            EmitJoin(j, next);
            j = next;
        }
    }
    // The end section is built straight across the last segment.
    Advance(Section(Straight(last, ul), 0, Last));
    EmitCap(last, dl, ul, EndCap);
}

void GMvStrokerAA::StrokeRing(UPInt n)
{
    // Marks where this ring's triangles start, so the placeholder patch touches none of an earlier
    // polyline's triangles.
    const UPInt firstTriangle = Triangles.GetSize();
    // Only this join's miter is used, as the predecessor in the crossing test for the join at
    // At(0); the zero normal collapses its own predecessor section onto At(n-1).
    Join previous = ComputeJoin(At(n - 2), At(n - 1), At(0), Straight(At(n - 1), Vec{0, 0}));
    Join j = ComputeJoin(At(n - 1), At(0), At(1), previous.miter);
    // Joins are emitted at At(0) through At(n-1); the last iteration recomputes the join at At(0)
    // only to serve as next.
    for (UPInt i = 1; i <= n; ++i) {
        Join next = ComputeJoin(At(i - 1), At(i % n), At((i + 1) % n), j.miter);
        EmitJoin(j, next);
        j = next;
    }
    // The first join was connected to placeholders for the cross-section
    // the ring returns from: now known.
    const SInt32 last[4] = {Last.leftCore, Last.rightCore, Last.leftFringe, Last.rightFringe};
    // The first Connect made at most six triangles, and only those hold placeholders; -4 to -1 map
    // onto Last's fields in the same order as Indices.
    for (UPInt t = firstTriangle; t < Triangles.GetSize() && t < firstTriangle + 6; ++t) {
        Triangle& tri = Triangles[t];
        for (SInt32* index : {&tri.i0, &tri.i1, &tri.i2})
            if (*index < 0 && *index >= -4)
                *index = last[*index + 4];
    }
}
