// The sweep of GMvTessellator: chains, bands, crossings, styles and pieces.
#include "Gmv/Shapes/GMvTessellator.h"

#include "Gmv/Shapes/GMvCompoundShape.h"

#include <algorithm>
#include <cmath>

namespace {

float ClampCoordinate(float v)
{
    if (v > GMvTessellator::MaxCoordinate)
        return GMvTessellator::MaxCoordinate;
    if (v < -GMvTessellator::MaxCoordinate)
        return -GMvTessellator::MaxCoordinate;
    return v;
}

}  // namespace

GMvTessellator::GMvTessellator()
    : EvenOdd(0), ChooseSweepAxis(1), OptimizeTriangles(1), ExtraOptimization(1), QualityTriangulation(1),
      Rotated(0)
{
    Reset();
}

GMvTessellator::~GMvTessellator() {}

void GMvTessellator::Reset()
{
    SrcVertices.Clear();
    SrcPaths.Clear();
    SortedVertices.Clear();
    Edges.Clear();
    Chains.Clear();
    ChainStarts.Clear();
    Active.Clear();
    Snapshot.Clear();
    Intersections.Clear();
    PrevSpans.Clear();
    CurSpans.Clear();
    OutVertices.Clear();
    Pieces.Clear();
    Nodes.Clear();
    Triangles.Clear();
    MinX = MinY = 1e30f;
    MaxX = MaxY = -1e30f;
    EpsilonX = EpsilonY = 0;
    LargestStyle = 0;
    EdgeCount = 0;
    Rotated = 0;
    Aborted = 0;
    WorkLeft = 0;
}

void GMvTessellator::Tessellate(const GMvCompoundShape& shape, SInt32 styleOffset)
{
    Reset();
    AddShape(shape, styleOffset);
    Process();
}

void GMvTessellator::AddShape(const GMvCompoundShape& shape, SInt32 styleOffset)
{
    for (UPInt i = 0, n = shape.GetPathCount(); i < n; ++i) {
        const GMvCompoundPath& path = shape.GetPath(i);
        if (path.LeftFill != path.RightFill)
            AddPath(shape, path, styleOffset);
    }
}

void GMvTessellator::AddPath(const GMvCompoundShape& shape, const GMvCompoundPath& path, SInt32 styleOffset)
{
    if (path.VertexCount < 2)
        return;
    for (UInt32 i = 0; i < path.VertexCount; ++i) {
        const GMvCompoundVertex& v = shape.GetPathVertex(path, i);
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return;
    }
    SInt64 left = SInt64(path.LeftFill) + styleOffset;
    SInt64 right = SInt64(path.RightFill) + styleOffset;
    SrcPath src;
    src.LeftStyle = (left > 0 && left <= MaxStyleIndex) ? SInt32(left) : 0;
    src.RightStyle = (right > 0 && right <= MaxStyleIndex) ? SInt32(right) : 0;
    if (src.LeftStyle == src.RightStyle)
        return;
    src.First = static_cast<UInt32>(SrcVertices.GetSize());
    for (UInt32 i = 0; i < path.VertexCount; ++i) {
        const GMvCompoundVertex& v = shape.GetPathVertex(path, i);
        Point p = {ClampCoordinate(v.x), ClampCoordinate(v.y)};
        UInt32 index = static_cast<UInt32>(SrcVertices.GetSize());
        if (!SrcVertices.PushBack(p) || !SortedVertices.PushBack(index))
            return;
        MinX = std::min(MinX, p.x);
        MinY = std::min(MinY, p.y);
        MaxX = std::max(MaxX, p.x);
        MaxY = std::max(MaxY, p.y);
    }
    src.Last = static_cast<UInt32>(SrcVertices.GetSize() - 1);
    SrcPaths.PushBack(src);
    EdgeCount += path.VertexCount - 1;
    LargestStyle = std::max(LargestStyle, std::max(src.LeftStyle, src.RightStyle));
}

bool GMvTessellator::Spend(UPInt steps)
{
    if (steps > WorkLeft) {
        WorkLeft = 0;
        Aborted = 1;
        return false;
    }
    WorkLeft -= steps;
    return true;
}

void GMvTessellator::Process()
{
    if (SrcVertices.GetSize() == 0)
        return;
    WorkLeft = UPInt(WorkPerEdge) * (EdgeCount + WorkAllowance);
    StyleCounters.Resize(LargestStyle + 1);
    StyleVisible.Resize(LargestStyle + 2);
    for (UPInt i = 0; i < StyleVisible.GetSize(); ++i)
        StyleVisible[i] = i != 0;
    LastOut.x = LastOut.y = -1e30f;

    if (ChooseSweepAxis)
        ChooseAxis();
    PrepareScanlines();
    for (UPInt i = 0, n = SrcPaths.GetSize(); i < n; ++i)
        BuildChains(SrcPaths[i]);
    ChainStarts.Resize(Chains.GetSize());
    for (UPInt i = 0; i < ChainStarts.GetSize(); ++i) {
        Chain& c = Chains[i];
        c.StartY = SrcVertices[Edges[c.CurEdge].Low].y;
        ChainStarts[i] = static_cast<UInt32>(i);
    }
    std::sort(ChainStarts.GetDataPtr(), ChainStarts.GetDataPtr() + ChainStarts.GetSize(),
              [this](UInt32 a, UInt32 b) { return Chains[a].StartY < Chains[b].StartY; });

    UPInt room = Chains.GetSize() + 32;
    Active.Reserve(room);
    Snapshot.Reserve(room);
    SnapshotPos.Reserve(room);
    CheckList.Reserve(room);
    Active.Clear();
    PrevSpans.Clear();

    if (!Sweep()) {
        OutVertices.Clear();
        Pieces.Clear();
        Nodes.Clear();
        return;
    }
    if (Rotated) {
        for (UPInt i = 0, n = OutVertices.GetSize(); i < n; ++i) {
            Point& p = OutVertices[i];
            float x = p.x;
            p.x = p.y;
            p.y = -x;
        }
    }
}

// ---- axis choice

void GMvTessellator::ChooseAxis()
{
    Rotated = 0;
    if (!(MaxX - MinX > 0) || !(MaxY - MinY > 0) || SrcVertices.GetSize() <= 64)
        return;
    SInt32 histX[66] = {}, histY[66] = {};
    float kx = 64.0f / (MaxX - MinX);
    float ky = 64.0f / (MaxY - MinY);
    auto bin = [](float k, float v, float lo) { return static_cast<UInt32>(static_cast<SInt32>(k * (v - lo) + 0.5f)); };
    for (UPInt p = 0, np = SrcPaths.GetSize(); p < np; ++p) {
        const SrcPath& path = SrcPaths[p];
        for (UInt32 i = path.First; i < path.Last; ++i) {
            const Point& a = SrcVertices[i];
            const Point& b = SrcVertices[i + 1];
            UInt32 ax = bin(kx, a.x, MinX), bx = bin(kx, b.x, MinX);
            UInt32 ay = bin(ky, a.y, MinY), by = bin(ky, b.y, MinY);
            for (UInt32 k = std::min(ax, bx); k < std::max(ax, bx) && k < 66; ++k)
                ++histX[k];
            for (UInt32 k = std::min(ay, by); k < std::max(ay, by) && k < 66; ++k)
                ++histY[k];
        }
    }
    SInt64 sx = 0, sy = 0;
    for (int i = 0; i < 64; ++i) {
        sx += histX[i];
        sy += histY[i];
    }
    if (sx >= sy)
        return;
    for (UPInt i = 0, n = SrcVertices.GetSize(); i < n; ++i) {
        Point& v = SrcVertices[i];
        float x = v.x;
        v.x = -v.y;
        v.y = x;
    }
    float minX = MinX, minY = MinY, maxX = MaxX, maxY = MaxY;
    MinX = -maxY;
    MinY = minX;
    MaxX = -minY;
    MaxY = maxX;
    Rotated = 1;
}

// ---- scanlines and chains

void GMvTessellator::PrepareScanlines()
{
    std::sort(SortedVertices.GetDataPtr(), SortedVertices.GetDataPtr() + SortedVertices.GetSize(),
              [this](UInt32 a, UInt32 b) { return SrcVertices[a].y < SrcVertices[b].y; });
    // A floor keeps the slopes finite for shapes of denormal size.
    EpsilonX = std::max(0.00001f * std::max(std::fabs(MinX), std::fabs(MaxX)), 1e-20f);
    EpsilonY = std::max(0.00001f * std::max(std::fabs(MinY), std::fabs(MaxY)), 1e-20f);
    float ref = -1e30f;
    UPInt kept = 0;
    for (UPInt i = 0, n = SortedVertices.GetSize(); i < n; ++i) {
        UInt32 v = SortedVertices[i];
        if (SrcVertices[v].y > ref + EpsilonY) {
            ref = SrcVertices[v].y;
            SortedVertices[kept++] = v;
        } else {
            SrcVertices[v].y = ref;
        }
    }
    SortedVertices.Resize(kept);
}

void GMvTessellator::BuildChains(const SrcPath& path)
{
    auto y = [this](UInt32 i) { return SrcVertices[i].y; };
    for (UInt32 a = path.First; a < path.Last;) {
        if ((a == path.First || y(a) <= y(a - 1)) && y(a) < y(a + 1)) {
            UInt32 end = a + 1;
            while (end < path.Last && y(end) < y(end + 1))
                ++end;
            AddChain(a, end - a, 1, path);
            a = end;
        } else {
            ++a;
        }
    }
    for (UInt32 a = path.Last; a > path.First;) {
        if (y(a) < y(a - 1) && (a == path.Last || y(a) <= y(a + 1))) {
            UInt32 end = a - 1;
            while (end > path.First && y(end) < y(end - 1))
                --end;
            AddChain(a, a - end, -1, path);
            a = end;
        } else {
            --a;
        }
    }
}

void GMvTessellator::AddChain(UInt32 from, UInt32 count, SInt32 dir, const SrcPath& path)
{
    SInt32 first = static_cast<SInt32>(Edges.GetSize());
    for (UInt32 i = 0; i < count; ++i) {
        Edge e;
        e.Low = dir > 0 ? from + i : from - i;
        e.High = dir > 0 ? from + i + 1 : from - i - 1;
        const Point& lo = SrcVertices[e.Low];
        const Point& hi = SrcVertices[e.High];
        e.Dxdy = (hi.x - lo.x) / (hi.y - lo.y);
        e.Next = i + 1 < count ? first + SInt32(i) + 1 : -1;
        if (!Edges.PushBack(e))
            return;
    }
    Chain c = {};
    c.CurEdge = first;
    c.Dir = dir;
    c.LeftStyle = path.LeftStyle;
    c.RightStyle = path.RightStyle;
    c.SnapIndex = -1;
    c.PrevSpan = -1;
    Chains.PushBack(c);
}

// ---- the sweep

bool GMvTessellator::Sweep()
{
    UPInt scanlines = SortedVertices.GetSize();
    UPInt nextStart = 0;
    float y0 = SrcVertices[SortedVertices[0]].y;
    for (UPInt k = 1; k <= scanlines; ++k) {
        float y1 = k < scanlines ? SrcVertices[SortedVertices[k]].y : y0;
        int changed = AdvanceBand(y0, y1, &nextStart);
        if (Aborted)
            return false;
        if (Intersections.GetSize()) {
            ProcessSubBands(y0, y1, changed != 0);
        } else {
            if (changed)
                ComputeStyles(Active);
            EmitScanline(y0, Active);
        }
        if (Aborted)
            return false;
        if (changed & 2)
            RemoveEndedChains();
        y0 = y1;
    }
    return true;
}

float GMvTessellator::ChainXAt(const Chain& c, float y) const
{
    const Edge& e = Edges[c.CurEdge];
    const Point& hi = SrcVertices[e.High];
    if (y == hi.y)
        return hi.x;
    const Point& lo = SrcVertices[e.Low];
    return lo.x + (y - lo.y) * e.Dxdy;
}

int GMvTessellator::AdvanceBand(float y0, float y1, UPInt* nextStart)
{
    MinActiveStyle = (1 << 30) - 1;
    MaxActiveStyle = 0;
    CheckList.Clear();
    Intersections.Clear();
    int result = 0;
    auto widen = [this](const Chain& c) {
        if (c.LeftStyle) {
            MinActiveStyle = std::min(MinActiveStyle, c.LeftStyle);
            MaxActiveStyle = std::max(MaxActiveStyle, c.LeftStyle);
        }
        if (c.RightStyle) {
            MinActiveStyle = std::min(MinActiveStyle, c.RightStyle);
            MaxActiveStyle = std::max(MaxActiveStyle, c.RightStyle);
        }
    };
    if (!Spend(Active.GetSize() + 1))
        return 0;
    for (UPInt i = 0, n = Active.GetSize(); i < n; ++i) {
        Chain& c = Chains[Active[i]];
        c.Flags &= ~Chain_VertexAtTop;
        const Edge& e = Edges[c.CurEdge];
        if (SrcVertices[e.High].y != y0) {
            c.XTop = c.XBottom;
            c.XBottom = ChainXAt(c, y1);
        } else if (e.Next >= 0) {
            c.CurEdge = e.Next;
            c.XTop = SrcVertices[Edges[c.CurEdge].Low].x;
            c.XBottom = ChainXAt(c, y1);
            c.Flags |= Chain_VertexAtTop;
        } else {
            c.XTop = c.XBottom;
            c.Flags |= Chain_Ended | Chain_VertexAtTop;
            result |= 2;
        }
        if (!(c.Flags & Chain_Ended)) {
            widen(c);
            CheckList.PushBack(static_cast<SInt32>(i));
        }
    }

    bool inserted = false;
    while (*nextStart < ChainStarts.GetSize() && Chains[ChainStarts[*nextStart]].StartY <= y0) {
        UInt32 index = ChainStarts[(*nextStart)++];
        Chain& c = Chains[index];
        c.XTop = SrcVertices[Edges[c.CurEdge].Low].x;
        c.XBottom = ChainXAt(c, y1);
        c.Flags = Chain_VertexAtTop;
        // After equal entries: the first entry greater in (top, bottom).
        UInt32* begin = Active.GetDataPtr();
        UInt32* end = begin + Active.GetSize();
        UInt32* at = std::upper_bound(begin, end, index, [this](UInt32 a, UInt32 b) {
            const Chain& ca = Chains[a];
            const Chain& cb = Chains[b];
            return ca.XTop < cb.XTop || (ca.XTop == cb.XTop && ca.XBottom < cb.XBottom);
        });
        UPInt pos = static_cast<UPInt>(at - begin);
        if (!Active.PushBack(index))
            return result;
        for (UPInt j = Active.GetSize() - 1; j > pos; --j)
            Active[j] = Active[j - 1];
        Active[pos] = index;
        widen(c);
        inserted = true;
        if (!Spend(Active.GetSize() - pos))
            return 0;
    }
    if (inserted) {
        result |= 1;
        CheckList.Clear();
        for (UPInt i = 0, n = Active.GetSize(); i < n; ++i)
            if (!(Chains[Active[i]].Flags & Chain_Ended))
                CheckList.PushBack(static_cast<SInt32>(i));
    }

    // Crossings inside the band, by a bubble pass over the bottom x.
    for (UPInt j = 0; j + 1 < CheckList.GetSize(); ++j) {
        for (SPInt k = static_cast<SPInt>(j); k >= 0; --k) {
            UInt32& fi = Active[CheckList[k]];
            UInt32& gi = Active[CheckList[k + 1]];
            Chain& f = Chains[fi];
            Chain& g = Chains[gi];
            if (g.XBottom >= f.XBottom)
                break;
            if (!Spend(1))
                return 0;
            if (Intersections.GetSize() == 0) {
                Snapshot.Resize(Active.GetSize());
                SnapshotPos.Resize(Active.GetSize());
                for (UPInt s = 0; s < Active.GetSize(); ++s) {
                    Snapshot[s] = Active[s];
                    Chains[Active[s]].SnapIndex = static_cast<SInt32>(s);
                    SnapshotPos[s] = static_cast<SInt32>(s);
                }
            }
            float h = (g.XBottom - g.XTop) - (f.XBottom - f.XTop);
            float y = h != 0 ? y0 + (y1 - y0) * (f.XTop - g.XTop) / h : y0;
            if (!(y >= y0))
                y = y0;
            if (y > y1)
                y = y1;
            Intersection in = {static_cast<UInt32>(f.SnapIndex), static_cast<UInt32>(g.SnapIndex), y};
            Intersections.PushBack(in);
            std::swap(fi, gi);
        }
    }
    if (Intersections.GetSize() > 1)
        std::stable_sort(Intersections.GetDataPtr(), Intersections.GetDataPtr() + Intersections.GetSize(),
                         [](const Intersection& a, const Intersection& b) { return a.Y < b.Y; });
    return result;
}

void GMvTessellator::ApplySwap(const Intersection& in)
{
    SInt32 pa = SnapshotPos[in.Left];
    SInt32 pb = SnapshotPos[in.Right];
    std::swap(Snapshot[pa], Snapshot[pb]);
    std::swap(SnapshotPos[in.Left], SnapshotPos[in.Right]);
}

void GMvTessellator::ProcessSubBands(float y0, float y1, bool changed)
{
    UPInt count = Intersections.GetSize();
    UPInt i = 0;
    for (; i < count && Intersections[i].Y <= y0; ++i) {
        ApplySwap(Intersections[i]);
        changed = true;
    }
    if (changed)
        ComputeStyles(Snapshot);
    float top = y0;
    while (i < count) {
        float groupY = Intersections[i].Y;
        ComputeStyles(Snapshot);
        EmitScanline(top, Snapshot);
        if (Aborted)
            return;
        for (; i < count && Intersections[i].Y == groupY; ++i)
            ApplySwap(Intersections[i]);
        top = groupY;
    }
    ComputeStyles(Active);
    if (y1 > top)
        EmitScanline(top, Active);
}

void GMvTessellator::RemoveEndedChains()
{
    UPInt kept = 0;
    for (UPInt i = 0, n = Active.GetSize(); i < n; ++i)
        if (!(Chains[Active[i]].Flags & Chain_Ended))
            Active[kept++] = Active[i];
    Active.Resize(kept);
}

void GMvTessellator::ComputeStyles(GPodVector<UInt32>& list)
{
    StyleCounters[0] = 0;
    for (SInt32 s = MinActiveStyle; s <= MaxActiveStyle; ++s)
        StyleCounters[s] = 0;
    // The highest style with a non-zero counter, kept as the counters change.
    SInt32 top = 0;
    auto update = [this, &top](SInt32 style, SInt32 delta) {
        if (style == 0)
            return;
        SInt32& counter = StyleCounters[style];
        counter = EvenOdd ? (counter ^ 1) : counter + delta;
        if (counter != 0 && style > top)
            top = style;
        else if (counter == 0 && style == top) {
            while (top >= MinActiveStyle && StyleCounters[top] == 0)
                --top;
            if (top < MinActiveStyle)
                top = 0;
        }
    };
    SInt32 before = 0;
    Spend(list.GetSize());
    for (UPInt i = 0, n = list.GetSize(); i < n; ++i) {
        Chain& c = Chains[list[i]];
        c.Flags &= ~Chain_Boundary;
        if (c.Flags & Chain_Ended)
            continue;
        update(c.LeftStyle, c.Dir);
        update(c.RightStyle, -c.Dir);
        c.CurBefore = before;
        c.CurAfter = top;
        if (before != top)
            c.Flags |= Chain_Boundary;
        before = top;
    }
}

// ---- emission of one scanline

void GMvTessellator::ChainVertexAt(const Chain& c, float y, SInt32* source, float* x) const
{
    const Edge& e = Edges[c.CurEdge];
    if (SrcVertices[e.Low].y == y) {
        *source = static_cast<SInt32>(e.Low);
        *x = SrcVertices[e.Low].x;
    } else if ((c.Flags & Chain_Ended) && SrcVertices[e.High].y == y) {
        *source = static_cast<SInt32>(e.High);
        *x = SrcVertices[e.High].x;
    } else {
        *source = -1;
        *x = ChainXAt(c, y);
    }
}

SInt32 GMvTessellator::OutputSourceVertex(UInt32 v)
{
    const Point& p = SrcVertices[v];
    if (p.y > LastOut.y || p.x > LastOut.x) {
        if (OutVertices.PushBack(p))
            LastOut = p;
    }
    return static_cast<SInt32>(OutVertices.GetSize()) - 1;
}

SInt32 GMvTessellator::OutputPoint(float x, float y)
{
    if (y > LastOut.y || x > LastOut.x + EpsilonX) {
        Point p = {x, y};
        if (OutVertices.PushBack(p))
            LastOut = p;
    }
    return static_cast<SInt32>(OutVertices.GetSize()) - 1;
}

SInt32 GMvTessellator::NewPiece(SInt32 style)
{
    Piece p = {-1, -1, style, ~0u};
    if (!Pieces.PushBack(p))
        return -1;
    return static_cast<SInt32>(Pieces.GetSize()) - 1;
}

void GMvTessellator::AddPieceVertex(SInt32 piece, SInt32 vertex, bool left)
{
    if (piece < 0 || vertex < 0)
        return;
    Piece& p = Pieces[piece];
    // A vertex met again (an apex of both sides) is kept once.
    if (p.LastVertex == UInt32(vertex))
        return;
    Node n = {UInt32(vertex) | (left ? UInt32(LeftSideFlag) : 0u), -1};
    if (!Nodes.PushBack(n))
        return;
    SInt32 index = static_cast<SInt32>(Nodes.GetSize()) - 1;
    if (p.LastNode >= 0)
        Nodes[p.LastNode].Next = index;
    else
        p.FirstNode = index;
    p.LastNode = index;
    p.LastVertex = UInt32(vertex);
}

void GMvTessellator::EmitScanline(float y, GPodVector<UInt32>& list)
{
    if (!Spend(list.GetSize() + 1))
        return;
    CurSpans.Clear();
    for (UPInt i = 0, n = list.GetSize(); i < n; ++i) {
        Chain& c = Chains[list[i]];
        c.Pos = static_cast<SInt32>(i);
        if (c.Flags & Chain_Boundary) {
            Span s = {list[i], -1};
            CurSpans.PushBack(s);
        }
    }

    // Entries: the boundaries of the band above (P) and below (C) in x order,
    // grouped into points. A boundary keeps its place without a vertex when
    // it passes through unchanged.
    Entries.Clear();
    ScanPoints.Clear();
    SInt32 cIndex = 0;
    bool lastIsVertex = false;
    float lastX = 0;
    for (UPInt i = 0, n = list.GetSize(); i < n; ++i) {
        UInt32 chainIndex = list[i];
        const Chain& c = Chains[chainIndex];
        Entry e = {chainIndex, c.PrevSpan, (c.Flags & Chain_Boundary) ? cIndex++ : -1, -1};
        if (e.P < 0 && e.C < 0)
            continue;
        bool hasVertex = true;
        SInt32 source = -1;
        float x = 0;
        if (e.P >= 0 && e.C >= 0 && c.PrevBefore == c.CurBefore && c.PrevAfter == c.CurAfter) {
            const Edge& edge = Edges[c.CurEdge];
            hasVertex = (c.Flags & Chain_VertexAtTop) && SrcVertices[edge.Low].y == y;
            if (hasVertex) {
                source = static_cast<SInt32>(edge.Low);
                x = SrcVertices[edge.Low].x;
            }
        } else {
            ChainVertexAt(c, y, &source, &x);
        }
        bool samePoint = hasVertex && lastIsVertex && (source >= 0 ? !(x > lastX) : !(x > lastX + EpsilonX));
        if (!samePoint) {
            ScanPoint sp = {chainIndex, source, UByte(hasVertex ? 1 : 0), 0, 0, -1};
            ScanPoints.PushBack(sp);
            if (hasVertex)
                lastX = x;
            lastIsVertex = hasVertex;
        }
        e.Point = static_cast<SInt32>(ScanPoints.GetSize()) - 1;
        ScanPoint& point = ScanPoints[e.Point];
        point.HasP |= e.P >= 0;
        point.HasC |= e.C >= 0;
        Entries.PushBack(e);
    }

    UPInt np = PrevSpans.GetSize(), nc = CurSpans.GetSize(), npoints = ScanPoints.GetSize();
    PrevPoint.Resize(np);
    CurPoint.Resize(nc);
    LastCurAtPoint.Resize(npoints);
    for (UPInt i = 0; i < np; ++i)
        PrevPoint[i] = -1;
    for (UPInt k = 0; k < npoints; ++k)
        LastCurAtPoint[k] = -1;
    for (UPInt i = 0, n = Entries.GetSize(); i < n; ++i) {
        const Entry& e = Entries[i];
        if (e.P >= 0 && UPInt(e.P) < np)
            PrevPoint[e.P] = e.Point;
        if (e.C >= 0) {
            CurPoint[e.C] = e.Point;
            LastCurAtPoint[e.Point] = e.C;
        }
    }

    // Gaps of the band above that go on unchanged into the band below.
    AboveExact.Resize(np);
    BelowClaimed.Resize(nc);
    for (UPInt i = 0; i < np; ++i)
        AboveExact[i] = 0;
    for (UPInt j = 0; j < nc; ++j)
        BelowClaimed[j] = 0;
    for (UPInt i = 0; i + 1 < np; ++i) {
        SInt32 a = PrevPoint[i], b = PrevPoint[i + 1];
        if (a < 0 || b <= a)
            continue;
        SInt32 j = LastCurAtPoint[a];
        if (j < 0 || UPInt(j) + 1 >= nc || CurPoint[j + 1] != b || BelowClaimed[j])
            continue;
        if (Chains[CurSpans[j].Chain].CurAfter != Chains[PrevSpans[i].Chain].PrevAfter)
            continue;
        AboveExact[i] = 1;
        BelowClaimed[j] = 1;
        CurSpans[j].Piece = PrevSpans[i].Piece;
    }

    // A boundary passing through next to a gap that splits or merges gets
    // a vertex here, on both of its sides.
    for (UPInt i = 0, n = Entries.GetSize(); i < n; ++i) {
        const Entry& e = Entries[i];
        ScanPoint& point = ScanPoints[e.Point];
        if (point.HasVertex || e.P < 0 || e.C < 0)
            continue;
        const Chain& c = Chains[e.Chain];
        bool leftSplits = StyleVisible[c.PrevBefore] && (e.P == 0 || !AboveExact[e.P - 1]);
        bool rightSplits = StyleVisible[c.PrevAfter] && (UPInt(e.P) + 1 >= np || !AboveExact[e.P]);
        if (leftSplits || rightSplits)
            point.HasVertex = 1;
    }

    for (UPInt k = 0; k < npoints; ++k) {
        ScanPoint& point = ScanPoints[k];
        if (!point.HasVertex)
            continue;
        if (point.Source < 0) {
            float x;
            ChainVertexAt(Chains[point.Chain], y, &point.Source, &x);
            point.Out = point.Source >= 0 ? OutputSourceVertex(point.Source) : OutputPoint(x, y);
        } else {
            point.Out = OutputSourceVertex(point.Source);
        }
    }
    auto out = [this](SInt32 k) { return k >= 0 ? ScanPoints[k].Out : -1; };

    // Pieces of the band above: continue, or end on this scanline.
    for (UPInt i = 0; i + 1 < np; ++i) {
        SInt32 piece = PrevSpans[i].Piece;
        if (piece < 0)
            continue;
        SInt32 a = PrevPoint[i], b = PrevPoint[i + 1];
        AddPieceVertex(piece, out(a), true);
        if (!AboveExact[i] && a >= 0)
            for (SInt32 k = a + 1; k < b; ++k)
                AddPieceVertex(piece, out(k), true);
        AddPieceVertex(piece, out(b), false);
    }
    // Gaps of the band below that start here.
    for (UPInt j = 0; j + 1 < nc; ++j) {
        if (BelowClaimed[j])
            continue;
        SInt32 style = Chains[CurSpans[j].Chain].CurAfter;
        if (!StyleVisible[style])
            continue;
        SInt32 piece = NewPiece(style);
        SInt32 a = CurPoint[j], b = CurPoint[j + 1];
        AddPieceVertex(piece, out(a), true);
        for (SInt32 k = a + 1; k < b; ++k)
            AddPieceVertex(piece, out(k), false);
        AddPieceVertex(piece, out(b), false);
        CurSpans[j].Piece = piece;
    }

    for (UPInt i = 0; i < np; ++i)
        Chains[PrevSpans[i].Chain].PrevSpan = -1;
    for (UPInt j = 0; j < nc; ++j)
        Chains[CurSpans[j].Chain].PrevSpan = static_cast<SInt32>(j);
    for (UPInt i = 0, n = list.GetSize(); i < n; ++i) {
        Chain& c = Chains[list[i]];
        c.PrevBefore = c.CurBefore;
        c.PrevAfter = c.CurAfter;
    }
    PrevSpans = CurSpans;
}

// ---- results

void GMvTessellator::SortPiecesByStyle()
{
    // The pieces array is paged: sort a copy and write it back.
    GPodVector<Piece> copy;
    UPInt n = Pieces.GetSize();
    if (!copy.Resize(n))
        return;
    for (UPInt i = 0; i < n; ++i)
        copy[i] = Pieces[i];
    std::sort(copy.GetDataPtr(), copy.GetDataPtr() + n, [](const Piece& a, const Piece& b) { return a.Style < b.Style; });
    for (UPInt i = 0; i < n; ++i)
        Pieces[i] = copy[i];
}

void GMvTessellator::GetPieceVertices(UPInt piece, GPodVector<UInt32>* out) const
{
    out->Clear();
    for (SInt32 n = Pieces[piece].FirstNode; n >= 0; n = Nodes[n].Next)
        out->PushBack(Nodes[n].Vertex);
}
