/*
 * Carries out the vertical fitting of GMvOutlineFitter. MoveTo and LineTo collect points until
 * FitGlyph measures them, marks rows holding a horizontal extreme as top or bottom edges, picks
 * target rows for chosen edges, and fills a per-row table by interpolating between those targets.
 * SnapY reads that table. Clear must run between glyphs because points and contours accumulate.
 */
#include "Gmv/Text/GMvOutlineFitter.h"

// EdgeFlags and Snaps are rebuilt by FitGlyph. When FitGlyph stops early, SnapYTable stays empty
// and SnapY returns y unchanged.
void GMvOutlineFitter::Clear()
{
    Contours.Clear();
    Points.Clear();
    SnapXTable.Clear();
    SnapYTable.Clear();
}

void GMvOutlineFitter::MoveTo(SInt16 x, SInt16 y)
{
    Contours.PushBack(Contour{(UInt32)Points.GetSize(), 1});
    Points.PushBack(Point{x, y});
}

void GMvOutlineFitter::LineTo(SInt16 x, SInt16 y)
{
    if (Contours.GetSize() == 0) {
        MoveTo(x, y);
        return;
    }
    const Point& last = Points.Back();
    // Repeated points, common once coordinates are truncated to whole units, are dropped.
    if (last.X == x && last.Y == y)
        return;
    Points.PushBack(Point{x, y});
    ++Contours.Back().Count;
}

void GMvOutlineFitter::FitGlyph(SInt32 heightPx, SInt32 widthPx, SInt32 lowerCaseTop, SInt32 capitalTop)
{
    // Units per pixel are whole numbers of at least 1, so 512 units at 8 pixels give 64. SnapBase
    // is the largest multiple of that not above the em: 2048 units at 100 pixels give 20 and 2040.
    UnitsPerPixelX = widthPx ? UnitsPerEm / widthPx : 1;
    UnitsPerPixelY = heightPx ? UnitsPerEm / heightPx : 1;
    if (UnitsPerPixelX < 1)
        UnitsPerPixelX = 1;
    if (UnitsPerPixelY < 1)
        UnitsPerPixelY = 1;
    SnapBase = UnitsPerPixelY * (UnitsPerEm / UnitsPerPixelY);
    if (!heightPx && !widthPx)
        return;

    for (UPInt c = 0; c < Contours.GetSize(); ++c) {
        Contour& ct = Contours[c];
        if (ct.Count > 2) {
            const Point& a = Points[ct.Start];
            const Point& b = Points[ct.Start + ct.Count - 1];
            // A closing point equal to the first is dropped so that no edge is seen twice.
            if (a.X == b.X && a.Y == b.Y)
                --ct.Count;
        }
    }

    SInt32 minX = 32767, minY = 32767, maxX = -32767, maxY = -32767;
    Direction = 1;
    for (UPInt c = 0; c < Contours.GetSize(); ++c) {
        const Contour& ct = Contours[c];
        if (ct.Count <= 2)
            continue;
        SInt64 area = 0;
        bool widened = false;
        for (UInt32 i = 0; i < ct.Count; ++i) {
            const Point& p = Points[ct.Start + i];
            const Point& prev = Points[ct.Start + (i ? i - 1 : ct.Count - 1)];
            // area sums twice the signed shoelace area, which is at most 0 for a clockwise contour
            // with y up. Direction follows the last contour that widened the bounding box.
            area += (SInt64)prev.X * p.Y - (SInt64)p.X * prev.Y;
            if (p.X < minX) { minX = p.X; widened = true; }
            if (p.Y < minY) { minY = p.Y; widened = true; }
            if (p.X > maxX) { maxX = p.X; widened = true; }
            if (p.Y > maxY) { maxY = p.Y; widened = true; }
        }
        if (widened)
            Direction = area <= 0 ? 1 : 2;
    }
    MinX = (SInt16)minX;
    MinY = (SInt16)minY;
    MaxX = (SInt16)maxX;
    MaxY = (SInt16)maxY;

    if (heightPx && MinY < MaxY) {
        BuildEdgeFlags();
        BuildSnaps(MinY + (MaxY - MinY) / 3, lowerCaseTop, capitalTop);
        BuildSnapTable();
    }
}

void GMvOutlineFitter::BuildEdgeFlags()
{
    const UPInt rows = (UPInt)(MaxY - MinY) + 1;
    if (!EdgeFlags.Resize(rows))
        return;
    for (UPInt i = 0; i < rows; ++i)
        EdgeFlags[i] = 0;
    // Direction decides which x direction counts as a top, stored as bit 2, or a bottom, bit 1; on
    // a clockwise contour, tops run rightward.
    const UByte A = Direction == 1 ? 2 : 1, B = A == 2 ? 1 : 2;
    for (UPInt c = 0; c < Contours.GetSize(); ++c) {
        const Contour& ct = Contours[c];
        if (ct.Count <= 2)
            continue;
        EdgeFlags[0] = 3;
        for (UInt32 i = 0; i < ct.Count; ++i) {
            const Point& p0 = Points[ct.Start + (i ? i - 1 : ct.Count - 1)];
            const Point& p1 = Points[ct.Start + i];
            const Point& p2 = Points[ct.Start + (i + 1 < ct.Count ? i + 1 : 0)];
            // Only vertices where y turns or stays flat mark their row; a point on a strict rise
            // or fall marks nothing.
            if ((p0.Y > p1.Y && p1.Y > p2.Y) || (p0.Y < p1.Y && p1.Y < p2.Y))
                continue;
            UByte& f = EdgeFlags[(UPInt)(p1.Y - MinY)];
            bool forward = p0.X <= p1.X && p1.X <= p2.X;
            bool backward = p0.X >= p1.X && p1.X >= p2.X;
            if (forward)
                f |= A;
            if (backward)
                f |= B;
            if (!forward && !backward && p0.Y == p1.Y) {
                if (p0.X < p1.X)
                    f |= A;
                else if (p0.X > p1.X)
                    f |= B;
            }
        }
    }
}

void GMvOutlineFitter::BuildSnaps(SInt32 threshold, SInt32 lowerCaseTop, SInt32 capitalTop)
{
    const SInt32 u = UnitsPerPixelY, o = SnapBase;
    Snaps.Clear();
    // Sentinels far below and far above bracket every row, so the table always has two snaps to
    // interpolate between.
    Snaps.PushBack(Snap{(SInt16)(-4 * o), (SInt16)(-4 * o)});
    SInt32 last = -32767;
    // Adding o, a multiple of u, keeps the dividend positive so division rounds down, giving the
    // next boundary strictly above. With u 64 and o 512, a top at 0, 10 or 63 goes to 64, and one
    // at 64 goes to 128.
    const SInt32 lcRounded = ((lowerCaseTop + o + u) / u) * u - o;
    const SInt32 capRounded = ((capitalTop + o + u) / u) * u - o;
    for (SInt32 y = MinY; y <= MaxY; ++y) {
        UByte f = EdgeFlags[(UPInt)(y - MinY)];
        if (y <= threshold && (f & 1)) {
            if (y <= last + u + 1)
                continue;
            // A bottom goes to the boundary nearest y + 1: with u 64 and o 512, y -3 goes to 0 and
            // y 40 to 64.
            SInt32 target = ((y + 1 + u / 2 + o) / u) * u - o;
            if (Snaps.Back().To != target)
                Snaps.PushBack(Snap{(SInt16)y, (SInt16)target});
            last = y;
        } else if (y > threshold && (f & 2)) {
            SInt32 target;
            // Tops near the font's capital or lower-case top take that top's target, so every
            // glyph puts them on the same row; the lower-case case also needs a known capital top.
            if (capitalTop && capitalTop <= y && y < capitalTop + u + 1)
                target = capRounded;
            else if (capitalTop && lowerCaseTop <= y && y < lowerCaseTop + u + 1)
                target = lcRounded;
            else
                target = ((y + o + u) / u) * u - o;
            // A top within u + 1 rows of the last snapped row, or whose target is no more than a
            // pixel above the last target, replaces that snap.
            if (Snaps.GetSize() > 0 && (y <= last + u + 1 || Snaps.Back().To + u >= target))
                Snaps.PopBack();
            Snaps.PushBack(Snap{(SInt16)y, (SInt16)target});
            last = y;
        }
    }
    Snaps.PushBack(Snap{(SInt16)(4 * o), (SInt16)(4 * o)});
}

void GMvOutlineFitter::BuildSnapTable()
{
    const UPInt rows = (UPInt)(MaxY - MinY) + 1;
    if (!SnapYTable.Resize(rows) || Snaps.GetSize() < 2)
        return;
    UPInt k = 0;
    for (SInt32 y = MinY; y <= MaxY; ++y) {
        // k advances at most one snap per row, and the bound keeps k + 1 a valid index.
        if (y >= Snaps[k + 1].From && k + 2 < Snaps.GetSize())
            ++k;
        const Snap& s0 = Snaps[k];
        const Snap& s1 = Snaps[k + 1];
        SInt32 span = s1.From - s0.From;
        // Snaps 0 to 0 and 100 to 128 move row 50 to 64.
        SInt32 v = span ? s0.To + (s1.To - s0.To) * (y - s0.From) / span : s0.To;
        SnapYTable[(UPInt)(y - MinY)] = (SInt16)(v - MinY);
    }
}

SInt32 GMvOutlineFitter::SnapY(SInt32 y) const
{
    SInt32 i = y - MinY;
    // Rows outside the outline's vertical span are returned unchanged.
    if (i >= 0 && (UPInt)i < SnapYTable.GetSize())
        return SnapYTable[(UPInt)i] + MinY;
    return y;
}

SInt32 GMvOutlineFitter::SnapX(SInt32 x) const
{
    SInt32 i = x - MinX;
    if (i >= 0 && (UPInt)i < SnapXTable.GetSize())
        return SnapXTable[(UPInt)i] + MinX;
    return x;
}
