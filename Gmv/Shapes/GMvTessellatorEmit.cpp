// Emission of one scanline of GMvTessellator: the boundary spans of the
// band above and below are walked together, and the pieces that fill the
// gaps between them are continued, started, ended, split and merged.
//
// Where a boundary ends inside a filled gap (a merge), the gaps on its two
// sides are recorded as pending on the piece of the merged gap below and
// joined by diagonals to the next vertex that piece receives. Where new
// boundaries start inside a gap (a split), they are gathered in the split
// accumulator and settled at the next continued or ending boundary: the
// gap is cut by diagonals from the piece's lowest earlier vertex. A split
// inside a gap whose merge is still pending resolves both at once.
//
// Wherever a sub-gap below a split, or a merged gap above a resolved merge,
// changes its fill style or is unfilled, the part on the other side of the
// scanline gets a piece of the style it has there (a triangle closed at the
// scanline, or one that starts on it), so that the pieces cover exactly the
// filled area whatever styles meet at the split or merge.
#include "Gmv/Shapes/GMvTessellator.h"

#include <algorithm>

namespace {

inline UInt32 Flagged(SInt32 vertex, bool left)
{
    return UInt32(vertex) | (left ? UInt32(GMvTessellator::LeftSideFlag) : 0u);
}

}  // namespace

// ---- output vertices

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

// ---- pieces and their vertex lists

SInt32 GMvTessellator::NewPiece(SInt32 style)
{
    Piece p = {-1, -1, -1, -1, style, -1};
    if (!Pieces.PushBack(p))
        return -1;
    return static_cast<SInt32>(Pieces.GetSize()) - 1;
}

void GMvTessellator::AppendNode(SInt32 piece, UInt32 flagged)
{
    Piece& p = Pieces[piece];
    if (p.LastNode >= 0 && Nodes[p.LastNode].Vertex == flagged)
        return;
    Node n = {flagged, -1};
    if (!Nodes.PushBack(n))
        return;
    SInt32 index = static_cast<SInt32>(Nodes.GetSize()) - 1;
    if (p.LastNode >= 0)
        Nodes[p.LastNode].Next = index;
    else
        p.FirstNode = index;
    p.NodeBeforeThat = p.NodeBefore;
    p.NodeBefore = p.LastNode;
    p.LastNode = index;
}

bool GMvTessellator::TakeLastNode(SInt32 piece, UInt32* flagged)
{
    Piece& p = Pieces[piece];
    if (p.LastNode < 0)
        return false;
    *flagged = Nodes[p.LastNode].Vertex;
    p.LastNode = p.NodeBefore;
    p.NodeBefore = p.NodeBeforeThat;
    p.NodeBeforeThat = -1;
    if (p.LastNode >= 0)
        Nodes[p.LastNode].Next = -1;
    else
        p.FirstNode = p.NodeBefore = -1;
    return true;
}

void GMvTessellator::AddPieceVertex(SInt32 piece, SInt32 vertex, bool left)
{
    if (piece < 0 || vertex < 0)
        return;
    SInt32 pending = Pieces[piece].Pending;
    if (pending >= 0) {
        PendingMerge& m = Merges[pending];
        if (OutVertices[vertex].y == m.Y) {
            m.ClosingVertex = vertex;
            return;
        }
        ResolveMerge(piece, vertex, left);
        return;
    }
    AppendNode(piece, Flagged(vertex, left));
}

SInt32 GMvTessellator::NewPieceWith(SInt32 style, SInt32 left, SInt32 right)
{
    if (!StyleVisible[style])
        return -1;
    SInt32 piece = NewPiece(style);
    AddPieceVertex(piece, left, true);
    AddPieceVertex(piece, right, false);
    return piece;
}

void GMvTessellator::StartPiece(UPInt span, SInt32 vertex, bool bothSides)
{
    SInt32 style = Chains[CurSpans[span].Chain].CurAfter;
    SInt32 piece = StyleVisible[style] ? NewPiece(style) : -1;
    AddPieceVertex(piece, vertex, true);
    if (bothSides)
        AddPieceVertex(piece, vertex, false);
    CurSpans[span].Piece = piece;
}

void GMvTessellator::SwapPieces(SInt32 a, SInt32 b)
{
    Piece t = Pieces[a];
    Pieces[a] = Pieces[b];
    Pieces[b] = t;
}

// ---- merges

void GMvTessellator::RecordMerge(SInt32 piece, SInt32 leftVertex, SInt32 vertex, SInt32 endedPiece, float y)
{
    if (piece < 0)
        return;
    Piece& p = Pieces[piece];
    if (p.Pending < 0) {
        PendingMerge m = {y, p.Style, leftVertex, -1, UInt32(MergeEntries.GetSize()), 0};
        if (!Merges.PushBack(m))
            return;
        p.Pending = static_cast<SInt32>(Merges.GetSize()) - 1;
    }
    MergeEntry e = {vertex, endedPiece};
    if (MergeEntries.PushBack(e))
        ++Merges[p.Pending].EntryCount;
}

void GMvTessellator::ReleaseMerge(SInt32 piece)
{
    SInt32 pending = Pieces[piece].Pending;
    Pieces[piece].Pending = -1;
    const PendingMerge& m = Merges[pending];
    if (UPInt(pending) + 1 == Merges.GetSize()) {
        if (m.FirstEntry + UPInt(m.EntryCount) == MergeEntries.GetSize())
            while (MergeEntries.GetSize() > m.FirstEntry)
                MergeEntries.PopBack();
        Merges.PopBack();
    }
}

// The piece that fills merged gap `gap` (1 .. n) below the merge line: the
// ended boundary's piece when it has the merged style, else a new one of
// that style on the gap's two separators.
SInt32 GMvTessellator::MergedGapPiece(const PendingMerge& m, SInt32 gap, SInt32 style)
{
    SInt32 own = MergeEntries[m.FirstEntry + gap - 1].Piece;
    if (own >= 0 && Pieces[own].Style == style && Pieces[own].Pending < 0)
        return own;
    SInt32 right = gap < m.EntryCount ? MergeEntries[m.FirstEntry + gap].Vertex : m.ClosingVertex;
    return NewPieceWith(style, MergeEntries[m.FirstEntry + gap - 1].Vertex, right);
}

void GMvTessellator::ResolveMerge(SInt32 piece, SInt32 a, bool left)
{
    const PendingMerge m = Merges[Pieces[piece].Pending];
    SInt32 style = Pieces[piece].Style;
    ReleaseMerge(piece);
    SInt32 n = m.EntryCount;
    if (n <= 0) {
        AddPieceVertex(piece, a, left);
        return;
    }
    SInt32 first = MergeEntries[m.FirstEntry].Vertex;
    AddPieceVertex(piece, first, false);
    if (!left) {
        // The piece goes on down its left boundary; every other gap closes at a.
        AddPieceVertex(piece, a, false);
        for (SInt32 gap = 1; gap <= n; ++gap) {
            SInt32 g = MergedGapPiece(m, gap, style);
            AddPieceVertex(g, a, true);
            AddPieceVertex(g, a, false);
        }
        return;
    }
    // a on the left boundary: every gap but the rightmost closes at a, and
    // the rightmost goes on as the piece the spans know.
    AddPieceVertex(piece, a, true);
    AddPieceVertex(piece, a, false);
    for (SInt32 gap = 1; gap < n; ++gap) {
        SInt32 g = MergedGapPiece(m, gap, style);
        AddPieceVertex(g, a, true);
        AddPieceVertex(g, a, false);
    }
    SInt32 last = MergedGapPiece(m, n, style);
    AddPieceVertex(last, a, true);
    if (last >= 0)
        SwapPieces(piece, last);
}

// ---- splits

// Where the piece of a sub-gap goes: the span that bounds it on the left,
// or (owner -1) the record of the split piece itself.
void GMvTessellator::AttachSubGaps(SInt32 splitPiece)
{
    UPInt count = SubGaps.GetSize();
    if (count && SubGaps[0].Owner < 0 && SubGaps[0].Piece != splitPiece) {
        // The record of the split piece is what the merge that ended its
        // boundary refers to: it takes the first sub-gap's piece.
        SInt32 moved = SubGaps[0].Piece;
        if (moved >= 0) {
            SwapPieces(splitPiece, moved);
        } else {
            moved = NewPiece(Pieces[splitPiece].Style);
            if (moved >= 0)
                SwapPieces(splitPiece, moved);
        }
        for (UPInt i = 0; i < count; ++i)
            if (SubGaps[i].Piece == splitPiece)
                SubGaps[i].Piece = moved;
        SubGaps[0].Piece = splitPiece;
    }
    for (UPInt i = 0; i < count; ++i)
        if (SubGaps[i].Owner >= 0)
            CurSpans[SubGaps[i].Owner].Piece = SubGaps[i].Piece;
}

// A piece that fills a sub-gap with `style` from the area above the scanline
// (built as `above`) goes on below when the sub-gap keeps that style;
// otherwise it ends on the scanline and the sub-gap starts a piece of its own.
SInt32 GMvTessellator::ContinueOrRestyle(SInt32 above, SInt32 aboveStyle, const SubGap& gap)
{
    if (gap.Style == aboveStyle)
        return above;
    return NewPieceWith(gap.Style, gap.Left, gap.Right);
}

void GMvTessellator::SettleSplits(float y)
{
    if (!Splits.Count)
        return;
    SInt32 split = PrevSpans[Splits.Span].Piece;
    SInt32 k = Splits.Count;
    Splits.Count = 0;
    if (split < 0)
        return;
    Spend(UPInt(k) + 2);

    // The vertices the piece got on this scanline come off; what remains
    // ends in its lowest earlier vertex a.
    SInt32 left = -1, right = -1;
    for (int taken = 0; taken < 2; ++taken) {
        const Piece& p = Pieces[split];
        if (p.LastNode < 0 || OutVertices[Nodes[p.LastNode].Vertex & VertexMask].y != y)
            break;
        UInt32 v;
        TakeLastNode(split, &v);
        if (v & LeftSideFlag)
            left = SInt32(v & VertexMask);
        else
            right = SInt32(v);
    }
    if (Pieces[split].LastNode < 0)
        AppendNode(split, right >= 0 ? UInt32(right) : Flagged(left, true));

    // The sub-gaps, left to right, with their separators on the scanline.
    SubGaps.Resize(UPInt(k) + 1);
    for (SInt32 i = 0; i <= k; ++i) {
        SubGap& g = SubGaps[i];
        if (i == 0) {
            g.Left = left;
            g.Style = Splits.StyleBefore;
            g.Owner = Splits.LastContinued;
        } else {
            const Span& s = CurSpans[Splits.First + i - 1];
            g.Left = s.Vertex;
            g.Style = Chains[s.Chain].CurAfter;
            g.Owner = Splits.First + i - 1;
        }
        g.Right = i < k ? CurSpans[Splits.First + i].Vertex : right;
        g.Piece = -1;
    }

    if (Pieces[split].Pending >= 0)
        SettleSplitsWithMerge(split);
    else
        SettleSplitsFromApex(split);
    AttachSubGaps(split);
}

void GMvTessellator::SettleSplitsFromApex(SInt32 split)
{
    const UInt32 apex = Nodes[Pieces[split].LastNode].Vertex;
    const SInt32 a = SInt32(apex & VertexMask);
    const SInt32 style = Pieces[split].Style;
    const UPInt count = SubGaps.GetSize();
    // The old content goes on beside the diagonal: in the leftmost sub-gap
    // when a lies on the right boundary, in the rightmost when on the left.
    const UPInt kept = (apex & LeftSideFlag) ? count - 1 : 0;
    for (UPInt i = 0; i < count; ++i) {
        SubGap& g = SubGaps[i];
        SInt32 above;
        if (i == kept) {
            above = split;
        } else if (g.Style != style && g.Left == g.Right) {
            above = -1;  // nothing of the old style between a and one point
        } else {
            above = NewPiece(style);
            AddPieceVertex(above, a, true);
            AddPieceVertex(above, a, false);
        }
        AddPieceVertex(above, g.Left, true);
        AddPieceVertex(above, g.Right, false);
        g.Piece = ContinueOrRestyle(above, style, g);
    }
}

void GMvTessellator::SettleSplitsWithMerge(SInt32 split)
{
    const PendingMerge m = Merges[Pieces[split].Pending];
    const SInt32 style = Pieces[split].Style;
    ReleaseMerge(split);
    // The gaps above lie between the merge's separators T, those below
    // between the split's separators B. The outer gaps of both sides share
    // the gap's boundaries, so the first gap above goes on into the first
    // gap below and the last into the last; the others pair in order from
    // the left. The gaps left over on the side that has more are covered by
    // a fan from the separator beside them on the other side: from the
    // split line for gaps above (closed triangles), from the merge line for
    // gaps below (pieces that go on down).
    const SInt32 merged = m.EntryCount + 1;
    const SInt32 cut = static_cast<SInt32>(SubGaps.GetSize());
    auto separator = [&](SInt32 i) {
        return i == 0 ? m.LeftVertex : i <= m.EntryCount ? MergeEntries[m.FirstEntry + i - 1].Vertex : m.ClosingVertex;
    };
    auto pair = [&](SInt32 above, SInt32 below) {
        SInt32 piece = above == 0 ? split : MergedGapPiece(m, above, style);
        if (above == 0)
            AddPieceVertex(piece, separator(1), false);  // its gap's right separator on the merge line
        SubGap& g = SubGaps[below];
        AddPieceVertex(piece, g.Left, true);
        AddPieceVertex(piece, g.Right, false);
        g.Piece = ContinueOrRestyle(piece, style, g);
    };
    const SInt32 pairs = (merged < cut ? merged : cut) - 1;
    for (SInt32 i = 0; i < pairs; ++i)
        pair(i, i);
    for (SInt32 t = pairs; t + 1 < merged; ++t) {
        SInt32 apex = SubGaps[pairs].Left;
        SInt32 piece = NewPieceWith(style, separator(t), separator(t + 1));
        AddPieceVertex(piece, apex, true);
        AddPieceVertex(piece, apex, false);
    }
    for (SInt32 b = pairs; b + 1 < cut; ++b) {
        SInt32 apex = separator(pairs);
        SInt32 piece = NewPiece(style);
        AddPieceVertex(piece, apex, true);
        AddPieceVertex(piece, apex, false);
        SubGap& g = SubGaps[b];
        AddPieceVertex(piece, g.Left, true);
        AddPieceVertex(piece, g.Right, false);
        g.Piece = ContinueOrRestyle(piece, style, g);
    }
    pair(merged - 1, cut - 1);
}

// ---- one scanline

SInt32 GMvTessellator::ChainVertex(const Chain& c, float y)
{
    SInt32 source;
    float x;
    ChainVertexAt(c, y, &source, &x);
    return source >= 0 ? OutputSourceVertex(UInt32(source)) : OutputPoint(x, y);
}

void GMvTessellator::AssignVertices(float y)
{
    UPInt np = PrevSpans.GetSize(), nc = CurSpans.GetSize();
    UPInt i = 0, j = 0;
    while (i < np || j < nc) {
        if (i < np && j < nc && PrevSpans[i].Chain == CurSpans[j].Chain) {
            const Chain& c = Chains[CurSpans[j].Chain];
            SInt32 v;
            if (c.PrevBefore == c.CurBefore && c.PrevAfter == c.CurAfter) {
                // Unchanged: a vertex only where the chain has one of its own.
                const Edge& e = Edges[c.CurEdge];
                v = ((c.Flags & Chain_VertexAtTop) && SrcVertices[e.Low].y == y) ? OutputSourceVertex(e.Low) : -1;
            } else {
                v = ChainVertex(c, y);
            }
            PrevSpans[i++].Vertex = v;
            CurSpans[j++].Vertex = v;
        } else if (j >= nc || (i < np && Chains[PrevSpans[i].Chain].Pos < Chains[CurSpans[j].Chain].Pos)) {
            PrevSpans[i].Vertex = ChainVertex(Chains[PrevSpans[i].Chain], y);
            ++i;
        } else {
            CurSpans[j].Vertex = ChainVertex(Chains[CurSpans[j].Chain], y);
            ++j;
        }
    }
}

void GMvTessellator::EmitScanline(float y, GPodVector<UInt32>& list)
{
    if (!Spend(list.GetSize() + PrevSpans.GetSize() + 1))
        return;
    CurSpans.Clear();
    for (UPInt i = 0, n = list.GetSize(); i < n; ++i) {
        Chain& c = Chains[list[i]];
        c.Pos = static_cast<SInt32>(i);
        if (c.Flags & Chain_Boundary) {
            Span s = {list[i], -1, -1};
            CurSpans.PushBack(s);
        }
    }
    AssignVertices(y);

    const UPInt np = PrevSpans.GetSize(), nc = CurSpans.GetSize();
    UPInt i = 0, j = 0;
    SInt32 q = -1, p = -1;         // the old and the new span walked last
    bool continued = false;        // p took over from q at a continuation
    Splits.Count = 0;
    auto oldPiece = [this](SInt32 span) { return span >= 0 ? PrevSpans[span].Piece : -1; };
    auto newPiece = [this](SInt32 span) { return span >= 0 ? CurSpans[span].Piece : -1; };
    auto endBoundary = [&](UPInt o) {
        SInt32 v = PrevSpans[o].Vertex;
        AddPieceVertex(oldPiece(q), v, false);
        AddPieceVertex(PrevSpans[o].Piece, v, true);
        SettleSplits(y);
        RecordMerge(newPiece(p), p >= 0 ? CurSpans[p].Vertex : -1, v, PrevSpans[o].Piece, y);
        q = SInt32(o);
        continued = false;
    };
    auto newBoundary = [&](UPInt n) {
        SInt32 v = CurSpans[n].Vertex;
        AddPieceVertex(newPiece(p), v, false);
        StartPiece(n, v, false);
        p = SInt32(n);
        continued = false;
    };

    while (i < np && j < nc) {
        const SInt32 h = PrevSpans[i].Vertex;
        if (h == CurSpans[j].Vertex) {
            if (h < 0) {
                SettleSplits(y);
                CurSpans[j].Piece = PrevSpans[i].Piece;
            } else {
                AddPieceVertex(oldPiece(q), h, false);
                AddPieceVertex(newPiece(p), h, false);
                SettleSplits(y);
                // Further boundaries through the same point: regions that
                // begin there below, and regions that end there above.
                for (;;) {
                    if (j + 1 < nc && CurSpans[j + 1].Vertex == h) {
                        StartPiece(j, h, true);
                        p = SInt32(j++);
                    } else if (i + 1 < np && PrevSpans[i + 1].Vertex == h) {
                        AddPieceVertex(PrevSpans[i].Piece, h, true);
                        AddPieceVertex(PrevSpans[i].Piece, h, false);
                        q = SInt32(i++);
                    } else {
                        break;
                    }
                }
                AddPieceVertex(PrevSpans[i].Piece, h, true);
                if (Chains[PrevSpans[i].Chain].PrevAfter == Chains[CurSpans[j].Chain].CurAfter) {
                    AddPieceVertex(newPiece(p), h, false);
                    CurSpans[j].Piece = PrevSpans[i].Piece;
                } else {
                    StartPiece(j, h, false);
                }
            }
            q = SInt32(i++);
            p = SInt32(j++);
            continued = true;
        } else if (Chains[CurSpans[j].Chain].Pos < Chains[PrevSpans[i].Chain].Pos) {
            if (oldPiece(q) >= 0) {
                // A new boundary inside a filled gap of the band above.
                if (!Splits.Count) {
                    Splits.StyleBefore = Chains[CurSpans[j].Chain].CurBefore;
                    Splits.First = SInt32(j);
                    Splits.LastContinued = continued ? p : -1;
                    Splits.Span = q;
                }
                ++Splits.Count;
                SInt32 pp = newPiece(p);
                if (pp >= 0 && Pieces[pp].Pending >= 0 && Merges[Pieces[pp].Pending].Y == y)
                    Merges[Pieces[pp].Pending].ClosingVertex = CurSpans[j].Vertex;
                p = SInt32(j);
                continued = false;
            } else {
                newBoundary(j);
            }
            ++j;
        } else {
            endBoundary(i++);
        }
    }
    while (j < nc)
        newBoundary(j++);
    while (i < np)
        endBoundary(i++);
    SettleSplits(y);

    for (UPInt k = 0, n = list.GetSize(); k < n; ++k) {
        Chain& c = Chains[list[k]];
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
