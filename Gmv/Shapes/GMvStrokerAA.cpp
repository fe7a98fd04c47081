#include "Gmv/Shapes/GMvStrokerAA.h"

#include "Gmv/Shapes/GMvStroker.h"

#include <cmath>

namespace {

const float Pi = 3.14159265f;

}  // namespace

SInt32 GMvStrokerAA::AddVertex(float x, float y, SInt32 tag)
{
    Vertex v = {x, y, tag};
    Vertices.PushBack(v);
    return static_cast<SInt32>(Vertices.GetSize()) - 1;
}

void GMvStrokerAA::AddTriangle(SInt32 i0, SInt32 i1, SInt32 i2)
{
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 == i1 || i1 == i2 || i0 == i2)
        return;
    Triangle t = {i0, i1, i2};
    Triangles.PushBack(t);
}

void GMvStrokerAA::GenerateStroke(const GMvCompoundShape& source, SInt32 lineStyle)
{
    Vertices.Clear();
    Triangles.Clear();
    Polyline.Gather(source, lineStyle, [this]() {
        Polyline.Close(false);
        StrokePolyline();
    });
}

void GMvStrokerAA::ComputeWidths()
{
    SolidL = std::fmax(LeftWidth, 0.0f);
    SolidR = std::fmax(RightWidth, 0.0f);
    FringeL = LeftFringe > 0;
    FringeR = RightFringe > 0;
    TotalL = SolidL + (FringeL ? LeftFringe : 0.0f);
    TotalR = SolidR + (FringeR ? RightFringe : 0.0f);
    SolidMid = (SolidL + SolidR) * 0.5f;
    TotalMid = (TotalL + TotalR) * 0.5f;
    HasSolid = SolidL > 0 || SolidR > 0;
    Split = HasSolid || LeftTag != RightTag;
}

GMvStrokerAA::Section GMvStrokerAA::Straight(const Vec& n, float sl, float tl, float sr, float tr)
{
    Section s = {{n.x * sl, n.y * sl}, {n.x * tl, n.y * tl}, {-n.x * sr, -n.y * sr}, {-n.x * tr, -n.y * tr}};
    return s;
}

void GMvStrokerAA::StrokePolyline()
{
    UPInt n = Polyline.GetCount();
    if (n < 2)
        return;
    for (UPInt i = 0; i < n; ++i)
        if (!std::isfinite(Polyline[i].x) || !std::isfinite(Polyline[i].y))
            return;
    ComputeWidths();
    Last.leftCore = Last.leftFringe = Last.rightCore = Last.rightFringe = -1;
    if (Polyline.IsClosed() && n > 2)
        StrokeRing(n);
    else
        StrokeOpen(n);
}

void GMvStrokerAA::Connect(const Indices& from, const Indices& to)
{
    if (from.leftCore < 0)
        return;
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

void GMvStrokerAA::EmitSection(const Vec& c, const Section& s, bool connect, bool allFringe)
{
    SInt32 coreTagL = allFringe ? -1 : LeftTag, coreTagR = allFringe ? -1 : RightTag;
    Indices now;
    now.leftCore = AddVertex(c.x + s.leftCore.x, c.y + s.leftCore.y, coreTagL);
    now.leftFringe = FringeL ? AddVertex(c.x + s.leftTotal.x, c.y + s.leftTotal.y, -1) : now.leftCore;
    now.rightCore = Split ? AddVertex(c.x + s.rightCore.x, c.y + s.rightCore.y, coreTagR) : now.leftCore;
    now.rightFringe = FringeR ? AddVertex(c.x + s.rightTotal.x, c.y + s.rightTotal.y, -1) : now.rightCore;
    if (connect)
        Connect(Last, now);
    if (CaptureFirst) {
        FirstSection = now;
        CaptureFirst = false;
    }
    Last = now;
}

void GMvStrokerAA::EmitFan(const Vec& c, const Vec& from, const Vec& to, bool leftOuter)
{
    // An arc of cross-sections round c on the outer side; the inner side
    // keeps its vertices.
    float solid = leftOuter ? SolidL : SolidR, total = leftOuter ? TotalL : TotalR;
    bool fringe = leftOuter ? FringeL : FringeR;
    float a1 = std::atan2(from.y, from.x), a2 = std::atan2(to.y, to.x);
    float sweep = a2 - a1;
    while (sweep > Pi)
        sweep -= 2 * Pi;
    while (sweep < -Pi)
        sweep += 2 * Pi;
    int k = GMvStroker::ArcSteps(total, Tolerance, std::fabs(sweep)) + 1;
    SInt32& core = leftOuter ? Last.leftCore : Last.rightCore;
    SInt32& rim = leftOuter ? Last.leftFringe : Last.rightFringe;
    SInt32 inner = leftOuter ? Last.rightCore : Last.leftCore;
    bool ownCore = Split || solid > 0;
    for (int i = 1; i < k; ++i) {
        float a = a1 + sweep * float(i) / float(k);
        float ux = std::cos(a), uy = std::sin(a);
        SInt32 newCore = ownCore ? AddVertex(c.x + ux * solid, c.y + uy * solid, leftOuter ? LeftTag : RightTag) : core;
        SInt32 newRim = fringe ? AddVertex(c.x + ux * total, c.y + uy * total, -1) : newCore;
        AddTriangle(inner, core, newCore);
        if (fringe) {
            AddTriangle(rim, core, newCore);
            AddTriangle(rim, newCore, newRim);
        }
        core = newCore;
        rim = newRim;
    }
}

void GMvStrokerAA::Join(const Vec& p0, const Vec& p1, const Vec& p2, bool connect)
{
    float l1 = std::hypot(p1.x - p0.x, p1.y - p0.y), l2 = std::hypot(p2.x - p1.x, p2.y - p1.y);
    Vec d1 = {(p1.x - p0.x) / l1, (p1.y - p0.y) / l1}, d2 = {(p2.x - p1.x) / l2, (p2.y - p1.y) / l2};
    Vec n1 = {-d1.y, d1.x}, n2 = {-d2.y, d2.x};
    float cross = d1.x * d2.y - d1.y * d2.x;
    float dot = d1.x * d2.x + d1.y * d2.y;
    float denom = 1 + n1.x * n2.x + n1.y * n2.y;
    if (denom < 1e-4f) {
        // Straight back: close this strip with a cap and start another.
        EmitSection(p1, Straight(n1, SolidL, TotalL, SolidR, TotalR), connect);
        EmitCap(p1, d1, n1, LineJoin == GMvStroker::Join_Bevel ? GMvStroker::Cap_Butt : GMvStroker::Cap_Round);
        EmitSection(p1, Straight(n2, SolidL, TotalL, SolidR, TotalR), false);
        return;
    }
    // Normals here point to the left side; the right side's points lie at
    // the negated offsets. m is the miter direction of both sides.
    Vec m = {(n1.x + n2.x) / denom, (n1.y + n2.y) / denom};
    float mlen = std::hypot(m.x, m.y);
    if (std::fabs(cross) < 1e-6f && dot > 0) {
        EmitSection(p1, Straight(m, SolidL, TotalL, SolidR, TotalR), connect);
        return;
    }
    bool leftOuter = cross < 0;
    auto section = [&](const Vec& outerN, const Vec& innerN) {
        const Vec& l = leftOuter ? outerN : innerN;
        const Vec& r = leftOuter ? innerN : outerN;
        Section s = {{l.x * SolidL, l.y * SolidL}, {l.x * TotalL, l.y * TotalL},
                     {-r.x * SolidR, -r.y * SolidR}, {-r.x * TotalR, -r.y * TotalR}};
        return s;
    };
    // The inner side meets at its miter point unless that overshoots a segment.
    float innerTotal = leftOuter ? TotalR : TotalL;
    bool innerMiter = innerTotal * std::fabs(m.x * d1.x + m.y * d1.y) <= std::fmin(l1, l2);
    Vec innerFirst = innerMiter ? m : n1, innerSecond = innerMiter ? m : n2;

    if (LineJoin <= GMvStroker::Join_MiterRound && mlen <= MiterLimit) {
        EmitSection(p1, section(m, innerFirst), connect);
        if (!innerMiter)
            EmitSection(p1, section(m, innerSecond), true);
        return;
    }
    SInt32 join = LineJoin;
    if (join == GMvStroker::Join_MiterRound)
        join = GMvStroker::Join_Round;
    else if (join == GMvStroker::Join_MiterRevert)
        join = GMvStroker::Join_Bevel;
    float bevel = std::hypot(n1.x + n2.x, n1.y + n2.y) * 0.5f;  // bevel depth per unit of width
    if (join == GMvStroker::Join_Miter) {
        // Cut the miter at the limit.
        float t = (MiterLimit - bevel) / (mlen - bevel);
        Vec a = {n1.x + (m.x - n1.x) * t, n1.y + (m.y - n1.y) * t};
        Vec b = {n2.x + (m.x - n2.x) * t, n2.y + (m.y - n2.y) * t};
        EmitSection(p1, section(a, innerFirst), connect);
        EmitSection(p1, section(b, innerSecond), true);
        return;
    }
    EmitSection(p1, section(n1, innerFirst), connect);
    float outerTotal = leftOuter ? TotalL : TotalR;
    if (join == GMvStroker::Join_Round && Tolerance / 16 < outerTotal * (1 - bevel)) {
        Vec from = leftOuter ? n1 : Vec{-n1.x, -n1.y}, to = leftOuter ? n2 : Vec{-n2.x, -n2.y};
        EmitFan(p1, from, to, leftOuter);
    }
    EmitSection(p1, section(n2, innerSecond), true);
}

void GMvStrokerAA::EmitCap(const Vec& end, const Vec& dir, const Vec& n, SInt32 cap)
{
    if (cap < 0)
        return;
    if (cap != GMvStroker::Cap_Round) {
        if (!FringeL && !FringeR)
            return;
        float f = ((FringeL ? LeftFringe : 0.0f) + (FringeR ? RightFringe : 0.0f)) * 0.5f;
        Vec beyond = {end.x + dir.x * f, end.y + dir.y * f};
        EmitSection(beyond, Straight(n, SolidL, TotalL, SolidR, TotalR), true, true);
        return;
    }
    // Half a turn round the middle of the end section, from its left side
    // through the direction of travel to its right side.
    Vec c = {end.x + n.x * (SolidL - SolidR) * 0.5f, end.y + n.y * (SolidL - SolidR) * 0.5f};
    int steps = GMvStroker::ArcSteps(TotalMid, Tolerance, Pi) + 1;
    bool fringe = FringeL || FringeR;
    SInt32 core = Last.leftCore, rim = Last.leftFringe;
    for (int k = 1; k <= steps; ++k) {
        SInt32 newCore, newRim;
        if (k == steps) {
            newCore = Last.rightCore;
            newRim = Last.rightFringe;
        } else {
            float a = Pi * float(k) / float(steps);
            Vec u = {n.x * std::cos(a) + dir.x * std::sin(a), n.y * std::cos(a) + dir.y * std::sin(a)};
            newCore = Split ? AddVertex(c.x + u.x * SolidMid, c.y + u.y * SolidMid, LeftTag) : Last.leftCore;
            newRim = fringe ? AddVertex(c.x + u.x * TotalMid, c.y + u.y * TotalMid, -1) : newCore;
        }
        AddTriangle(Last.leftCore, core, newCore);
        if (fringe) {
            AddTriangle(rim, core, newCore);
            AddTriangle(rim, newCore, newRim);
        }
        core = newCore;
        rim = newRim;
    }
}

void GMvStrokerAA::StrokeOpen(UPInt n)
{
    Vec first = At(0), second = At(1), beforeLast = At(n - 2), last = At(n - 1);
    float h = (LeftWidth + RightWidth) * 0.5f;
    float l0 = std::hypot(second.x - first.x, second.y - first.y);
    float l1 = std::hypot(last.x - beforeLast.x, last.y - beforeLast.y);
    Vec d0 = {(second.x - first.x) / l0, (second.y - first.y) / l0};
    Vec d1 = {(last.x - beforeLast.x) / l1, (last.y - beforeLast.y) / l1};
    if (StartCap == GMvStroker::Cap_Square) {
        first.x -= d0.x * h;
        first.y -= d0.y * h;
    }
    if (EndCap == GMvStroker::Cap_Square) {
        last.x += d1.x * h;
        last.y += d1.y * h;
    }
    Vec n0 = {-d0.y, d0.x}, nl = {-d1.y, d1.x};
    EmitSection(first, Straight(n0, SolidL, TotalL, SolidR, TotalR), false);
    Indices start = Last;
    // The start cap looks back along the first segment, with its sides swapped.
    Vec back = {-d0.x, -d0.y}, flipped = {d0.y, -d0.x};
    if (StartCap >= 0) {
        Indices swapped = {start.rightCore, start.rightFringe, start.leftCore, start.leftFringe};
        Last = swapped;
        std::swap(FringeL, FringeR);
        std::swap(SolidL, SolidR);
        std::swap(TotalL, TotalR);
        EmitCap(first, back, flipped, StartCap);
        std::swap(FringeL, FringeR);
        std::swap(SolidL, SolidR);
        std::swap(TotalL, TotalR);
        Last = start;
    }
    for (UPInt i = 1; i + 1 < n; ++i)
        Join(i == 1 ? first : At(i - 1), At(i), At(i + 1), true);
    EmitSection(last, Straight(nl, SolidL, TotalL, SolidR, TotalR), true);
    EmitCap(last, d1, nl, EndCap);
}

void GMvStrokerAA::StrokeRing(UPInt n)
{
    // The first section of the first join is where the ring returns to.
    CaptureFirst = true;
    Join(At(n - 1), At(0), At(1), false);
    CaptureFirst = false;
    Indices first = FirstSection;
    for (UPInt i = 1; i < n; ++i)
        Join(At(i - 1), At(i), At((i + 1) % n), true);
    Connect(Last, first);
}
