// The sweep of GMvTessellator: chains, bands, crossings, styles and pieces.
#include "Gmv/Shapes/GMvTessellator.h"

#include "Gmv/Shapes/GMvCompoundShape.h"

#include <algorithm>
#include <cmath>

namespace {

float ClampCoordinate(float v)
{
    // Clamping to ±MaxCoordinate keeps differences and slopes finite. Non-finite paths never get
    // here, because AddPath drops them first.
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
    Merges.Clear();
    MergeEntries.Clear();
    Triangles.Clear();
    // Extents start inverted so that the first vertex sets them.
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
    // AddShape can also be called more than once between Reset and Process to gather several
    // shapes.
    AddShape(shape, styleOffset);
    Process();
}

void GMvTessellator::AddShape(const GMvCompoundShape& shape, SInt32 styleOffset)
{
    for (UPInt i = 0, n = shape.GetPathCount(); i < n; ++i) {
        const GMvCompoundPath& path = shape.GetPath(i);
        // A path with the same fill on both sides changes no fill and is skipped.
        if (path.LeftFill != path.RightFill)
            AddPath(shape, path, styleOffset);
    }
}

void GMvTessellator::AddPath(const GMvCompoundShape& shape, const GMvCompoundPath& path, SInt32 styleOffset)
{
    if (path.VertexCount < 2)
        return;
    // One non-finite coordinate drops the whole path before anything is stored.
    for (UInt32 i = 0; i < path.VertexCount; ++i) {
        const GMvCompoundVertex& v = shape.GetPathVertex(path, i);
        if (!std::isfinite(v.x) || !std::isfinite(v.y))
            return;
    }
    // The offset is added in 64 bits. Results outside 1..MaxStyleIndex become 0, meaning no fill:
    // fills 3 and 0 with offset -3 both become 0, so the path is dropped.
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
    // EdgeCount sizes the work budget in Process.
    EdgeCount += path.VertexCount - 1;
    LargestStyle = std::max(LargestStyle, std::max(src.LeftStyle, src.RightStyle));
}

bool GMvTessellator::Spend(UPInt steps)
{
    // Once the budget runs out, Aborted stays set and every later Spend fails; Sweep checks
    // Aborted after each stage.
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
    // Ten edges give 4096 × (10 + 4096) steps.
    WorkLeft = UPInt(WorkPerEdge) * (EdgeCount + WorkAllowance);
    StyleCounters.Resize(LargestStyle + 1);
    StyleVisible.Resize(LargestStyle + 2);
    // Counters and visibility are indexed directly by style; style 0 is no fill and is never
    // visible.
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
        // A chain starts at its first edge's low vertex; ChainStarts orders chains by that y for
        // insertion in AdvanceBand.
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
    Merges.Clear();
    MergeEntries.Clear();
    Splits = SplitAccumulator();

    // An aborted sweep leaves no output rather than a partial one.
    if (!Sweep()) {
        OutVertices.Clear();
        Pieces.Clear();
        Nodes.Clear();
        return;
    }
    // ChooseAxis mapped (x,y) to (-y,x); this maps the output back.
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
    // Only shapes with non-zero width and height and more than 64 vertices are considered.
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
            // Each edge adds one to every bin its range covers: x bins 3 to 7 add to bins 3..6.
            // The totals measure the spread of edges along each axis.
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
    // When the spread along y is larger, the shape turns a quarter turn, so the sweep runs along
    // the original x.
    if (sx >= sy)
        return;
    for (UPInt i = 0, n = SrcVertices.GetSize(); i < n; ++i) {
        Point& v = SrcVertices[i];
        float x = v.x;
        v.x = -v.y;
        v.y = x;
    }
    float minX = MinX, minY = MinY, maxX = MaxX, maxY = MaxY;
    // The extents are remapped for (x,y) → (-y,x) rather than recomputed.
    MinX = -maxY;
    MinY = minX;
    MaxX = -minY;
    MaxY = maxX;
    Rotated = 1;
}

// ---- scanlines and chains

void GMvTessellator::PrepareScanlines()
{
    // Sorted vertex indices become the scanlines. With EpsilonY 0.01, ys 1.0, 1.005 and 2.0 leave
    // scanlines 1.0 and 2.0, and the middle vertex is moved to y 1.0. Snapping makes equal y
    // values compare exactly, which ChainXAt and AdvanceBand rely on.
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
    // Rising edges form Dir +1 chains that start at local minima. Falling edges, walked backwards,
    // form Dir -1 chains. Edges of equal y belong to no chain. Path ys 0,1,2,1,0 give a forward
    // chain over vertices 0..2 and a backward chain from 4 to 2.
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
    // A chain's edges lie contiguously, linked by Next, each running from lower to strictly higher
    // y, so Dxdy never divides by zero. Dir decides the signs ComputeStyles gives the two styles.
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
    Chains.PushBack(c);
}

// ---- the sweep

bool GMvTessellator::Sweep()
{
    UPInt scanlines = SortedVertices.GetSize();
    UPInt nextStart = 0;
    // Each band runs from scanline y0 to y1. The last pass is a zero-height band at the final
    // scanline, so chains ending there are closed.
    float y0 = SrcVertices[SortedVertices[0]].y;
    for (UPInt k = 1; k <= scanlines; ++k) {
        float y1 = k < scanlines ? SrcVertices[SortedVertices[k]].y : y0;
        int changed = AdvanceBand(y0, y1, &nextStart);
        if (Aborted)
            return false;
        if (Intersections.GetSize()) {
            // A band with crossings is emitted in sub-bands; otherwise styles are recomputed only
            // when chains were inserted or ended.
            ProcessSubBands(y0, y1, changed != 0);
        } else {
            if (changed)
                ComputeStyles(Active);
            EmitScanline(y0, Active);
        }
        if (Aborted)
            return false;
        // Ended chains stay in Active while y0 is emitted and are removed afterwards.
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
    // The stored high vertex is returned at its own y, avoiding slope rounding.
    if (y == hi.y)
        return hi.x;
    const Point& lo = SrcVertices[e.Low];
    return lo.x + (y - lo.y) * e.Dxdy;
}

int GMvTessellator::AdvanceBand(float y0, float y1, UPInt* nextStart)
{
    // The style range of the band's live chains lets ComputeStyles reset only those counters.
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
        // XTop is the x at y0 and XBottom the x at y1. A chain either stays inside its edge, moves
        // on to its next edge at a vertex, or ends; an ending sets bit 2 of the result.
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
    // Active is kept ordered by x at y0, then by x at y1; each new chain goes after any with equal
    // keys, and the shifting is charged to the budget.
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
        // Insertion shifted positions, so the list of live positions into Active is rebuilt.
        CheckList.Clear();
        for (UPInt i = 0, n = Active.GetSize(); i < n; ++i)
            if (!(Chains[Active[i]].Flags & Chain_Ended))
                CheckList.PushBack(static_cast<SInt32>(i));
    }

    // Crossings inside the band, by a bubble pass over the bottom x.
    for (UPInt j = 0; j + 1 < CheckList.GetSize(); ++j) {
        // An insertion sort by XBottom, in which each adjacent swap is a crossing inside the band.
        // On the first crossing, the y0 order is copied to Snapshot with each chain's slot, so
        // crossings are recorded by fixed slots while Active becomes the y1 order.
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
            // Chain f going from x 0 to 4 and g from 2 to 0 over band 0..1 give h = -2 - 4 = -6
            // and y = (0 - 2) / -6 = 1/3, where both are at x 4/3.
            float h = (g.XBottom - g.XTop) - (f.XBottom - f.XTop);
            float y = h != 0 ? y0 + (y1 - y0) * (f.XTop - g.XTop) / h : y0;
            // Rounding or NaN can put y outside the band, so it is clamped to [y0, y1].
            if (!(y >= y0))
                y = y0;
            if (y > y1)
                y = y1;
            Intersection in = {static_cast<UInt32>(f.SnapIndex), static_cast<UInt32>(g.SnapIndex), y};
            Intersections.PushBack(in);
            std::swap(fi, gi);
        }
    }
    // The stable sort keeps crossings of equal y in bubble order for replay.
    if (Intersections.GetSize() > 1)
        std::stable_sort(Intersections.GetDataPtr(), Intersections.GetDataPtr() + Intersections.GetSize(),
                         [](const Intersection& a, const Intersection& b) { return a.Y < b.Y; });
    return result;
}

void GMvTessellator::ApplySwap(const Intersection& in)
{
    // SnapshotPos tracks where each slot's chain now sits, so replayed swaps carry Snapshot from
    // the y0 order toward the y1 order.
    SInt32 pa = SnapshotPos[in.Left];
    SInt32 pb = SnapshotPos[in.Right];
    std::swap(Snapshot[pa], Snapshot[pb]);
    std::swap(SnapshotPos[in.Left], SnapshotPos[in.Right]);
}

void GMvTessellator::ProcessSubBands(float y0, float y1, bool changed)
{
    UPInt count = Intersections.GetSize();
    UPInt i = 0;
    // Crossings at y0 take effect before anything is emitted.
    for (; i < count && Intersections[i].Y <= y0; ++i) {
        ApplySwap(Intersections[i]);
        changed = true;
    }
    if (changed)
        ComputeStyles(Snapshot);
    float top = y0;
    // For each distinct crossing y, the part above it is emitted in snapshot order, and then that
    // y's crossings are applied.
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
    // Active already holds the order at y1. When the last crossing lies at y1, nothing is left
    // below it to emit.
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
    // Only counters in the active range, plus style 0, are reset; live chains touch no others.
    StyleCounters[0] = 0;
    for (SInt32 s = MinActiveStyle; s <= MaxActiveStyle; ++s)
        StyleCounters[s] = 0;
    // The highest style with a non-zero counter, kept as the counters change.
    SInt32 top = 0;
    // Non-zero rule: a chain adds Dir to its left style and -Dir to its right style, while
    // even-odd toggles them. top is the highest non-zero style, the visible one; when it drops to
    // zero, the scan moves down to the next non-zero counter, or to 0.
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
        // CurBefore and CurAfter are the visible styles on the chain's -x and +x sides. A chain
        // where they differ is a boundary that emission follows.
        c.CurBefore = before;
        c.CurAfter = top;
        if (before != top)
            c.Flags |= Chain_Boundary;
        before = top;
    }
}

