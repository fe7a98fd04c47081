/*
 * Turns closed polygons into per-pixel coverage bytes by accumulating a signed cover and a doubled
 * trapezoid area for every pixel cell that an edge crosses. MoveTo, LineTo, ClosePolygon and
 * AddPaths convert points to 24.8 fixed point and feed AddLine, which splits an edge into one
 * piece per pixel row and passes each piece to AddRun, which splits it into one piece per cell.
 * SetCurCell pushes the running cell into Cells whenever the position changes. SortCells buckets
 * the cells by row and orders each row by x. SweepScanline then walks one row, turning the cells
 * and the running cover between them into bytes.
 */
#include "Gmv/Text/GMvAARasterizer.h"

#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Text/GMvQuickSort.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Sentinel cell position that no clamped coordinate reaches; it also seeds the bounds so the first
// line always replaces them.
const SInt32 kFar = 2147483647;

// Floor quotient and remainder (remainder in 0 .. d - 1).
void FloorDiv(SInt64 p, SInt64 d, SInt64* q, SInt64* r)
{
    *q = p / d;
    *r = p % d;
    // C++ division truncates toward zero; for example p = -5 and d = 4 give q = -1 and r = -1,
    // which become q = -2 and r = 3.
    if (*r < 0) {
        --*q;
        *r += d;
    }
}

// Pixel coordinate to 24.8, kept within the span lines may have.
SInt32 ToFixed(float v)
{
    // NaN compares unequal to itself, so a NaN coordinate becomes 0.
    if (!(v == v))
        return 0;
    if (v > 32767.0f)
        v = 32767.0f;
    else if (v < -32767.0f)
        v = -32767.0f;
    // For example 1.5 becomes 384, which is cell 1 at fraction 128.
    return (SInt32)(v * 256.0f);
}

} // namespace

GMvAARasterizer::GMvAARasterizer()
{
    Reset();
}

void GMvAARasterizer::Reset()
{
    // The sentinel position makes the first SetCurCell open a new cell instead of adding to a
    // stale one.
    CurCell = Cell{kFar, kFar, 0, 0};
    MinX = MinY = kFar;
    // Inverted bounds, so the first AddLine sets all four.
    MaxX = MaxY = -kFar;
    Cells.Clear();
    SortedCells.Clear();
    // Scanlines must be emptied, because SortCells returns early without sorting while it is not
    // empty.
    Scanlines.Clear();
    StartX = StartY = LastX = LastY = 0;
}

void GMvAARasterizer::SetGamma(float gamma)
{
    // Coverage uses the table only when it holds 256 entries, so an empty table means identity.
    if (gamma == 1.0f) {
        Gamma = 1.0f;
        GammaTable.Clear();
        return;
    }
    // On a failed resize, Gamma is left unchanged.
    if (!GammaTable.Resize(256))
        return;
    for (int i = 0; i < 256; ++i)
        GammaTable[i] = (SInt32)(std::pow((float)i / 255.0f, gamma) * 255.0f + 0.5f);
    Gamma = gamma;
}

void GMvAARasterizer::MoveTo(float x, float y)
{
    // MoveTo adds no edge; the start point is kept only for ClosePolygon.
    StartX = LastX = ToFixed(x);
    StartY = LastY = ToFixed(y);
}

void GMvAARasterizer::LineTo(float x, float y)
{
    SInt32 fx = ToFixed(x), fy = ToFixed(y);
    AddLine(LastX, LastY, fx, fy);
    LastX = fx;
    LastY = fy;
}

void GMvAARasterizer::ClosePolygon()
{
    AddLine(LastX, LastY, StartX, StartY);
    LastX = StartX;
    LastY = StartY;
}

void GMvAARasterizer::AddPaths(const GMvCompoundShape& shape, float scaleX, float scaleY, float translateX,
                               float translateY, SInt32 style)
{
    auto add = [&](const GMvCompoundPath& path, bool forward) {
        const UPInt n = path.VertexCount;
        for (UPInt k = 0; k < n; ++k) {
            // Walking the vertices backward reverses every edge, so a fill on the right side winds
            // like a fill on the left.
            const GMvCompoundVertex& v = shape.GetPathVertex(path, forward ? k : n - 1 - k);
            const float x = v.x * scaleX + translateX, y = v.y * scaleY + translateY;
            if (k == 0)
                MoveTo(x, y);
            else
                LineTo(x, y);
        }
    };
    for (UPInt i = 0; i < shape.GetPathCount(); ++i) {
        const GMvCompoundPath& path = shape.GetPath(i);
        // A path with the same fill on both sides, or with no vertices, changes no fill and adds
        // nothing.
        if (path.LeftFill == path.RightFill || path.VertexCount == 0)
            continue;
        if (style >= 0) {
            if (path.LeftFill == style)
                add(path, true);
            else if (path.RightFill == style)
                add(path, false);
            continue;
        }
        // All styles: an edge between two fills closes the contour of each,
        // so it goes in both ways (and cancels, as their union wants).
        if (path.LeftFill >= 0)
            add(path, true);
        if (path.RightFill >= 0)
            add(path, false);
    }
}

void GMvAARasterizer::SetCurCell(SInt32 x, SInt32 y)
{
    if (CurCell.X == x && CurCell.Y == y)
        return;
    // Cells whose cover and area are both zero are dropped.
    if (CurCell.Cover | CurCell.Area)
        Cells.PushBack(CurCell);
    CurCell = Cell{x, y, 0, 0};
}

// Adds one edge piece inside row ey, where y1 and y2 are fractions 0..256 within that row and x1
// and x2 are full 24.8 values. Cover gets the signed dy, and area gets (entry x fraction + exit x
// fraction) * dy for each cell.
void GMvAARasterizer::AddRun(SInt32 ey, SInt32 x1, SInt32 y1, SInt32 x2, SInt32 y2)
{
    SInt32 ex1 = x1 >> 8, ex2 = x2 >> 8;
    SInt32 fx1 = x1 & 255, fx2 = x2 & 255;
    // A horizontal piece adds nothing, but the current cell moves to where the edge continues.
    if (y1 == y2) {
        SetCurCell(ex2, ey);
        return;
    }
    // Single-cell case; for example fx1 = 64, fx2 = 192 and dy = 256 give cover 256 and area
    // 65536.
    if (ex1 == ex2) {
        SInt32 delta = y2 - y1;
        CurCell.Cover += delta;
        CurCell.Area += (fx1 + fx2) * delta;
        return;
    }
    const SInt64 dy = y2 - y1;
    // p/dx is the rise inside the first cell. Going right the piece leaves that cell at fraction
    // first = 256; going left it leaves at 0, crossing fx1 in x.
    SInt64 p = (256 - fx1) * dy;
    SInt32 first = 256, incr = 1;
    SInt64 dx = (SInt64)x2 - x1;
    if (dx < 0) {
        p = fx1 * dy;
        first = 0;
        incr = -1;
        dx = -dx;
    }
    SInt64 delta, mod;
    FloorDiv(p, dx, &delta, &mod);
    CurCell.Cover += (SInt32)delta;
    CurCell.Area += (SInt32)((fx1 + first) * delta);
    ex1 += incr;
    SetCurCell(ex1, ey);
    y1 += (SInt32)delta;
    if (ex1 != ex2) {
        SInt64 lift, rem;
        // lift is the whole rise per full cell width. Its remainder accumulates in mod, which
        // starts at -dx so that it reaches 0 exactly when an extra unit is due.
        FloorDiv(256 * dy, dx, &lift, &rem);
        mod -= dx;
        while (ex1 != ex2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dx;
                ++delta;
            }
            CurCell.Cover += (SInt32)delta;
            // A full cell is entered at one side and left at the other, so the fractions sum to
            // 256.
            CurCell.Area += (SInt32)(256 * delta);
            y1 += (SInt32)delta;
            ex1 += incr;
            SetCurCell(ex1, ey);
        }
    }
    // The rest of the rise goes to the last cell, so the per-cell deltas add up exactly to y2 -
    // y1.
    SInt32 last = y2 - y1;
    CurCell.Cover += last;
    CurCell.Area += (fx2 + 256 - first) * last;
}

void GMvAARasterizer::AddLine(SInt32 x1, SInt32 y1, SInt32 x2, SInt32 y2)
{
    // The arithmetic shift floors negative values too; for example -1 is cell -1 at fraction 255.
    SInt32 ex1 = x1 >> 8, ey1 = y1 >> 8, ex2 = x2 >> 8, ey2 = y2 >> 8;
    MinX = std::min(MinX, std::min(ex1, ex2));
    MaxX = std::max(MaxX, std::max(ex1, ex2));
    MinY = std::min(MinY, std::min(ey1, ey2));
    MaxY = std::max(MaxY, std::max(ey1, ey2));
    SetCurCell(ex1, ey1);
    SInt32 fy1 = y1 & 255, fy2 = y2 & 255;
    if (ey1 == ey2) {
        AddRun(ey1, x1, fy1, x2, fy2);
        return;
    }
    if (x1 == x2) {
        // Vertical: one cell per row.
        SInt32 twoFx = 2 * (x1 & 255);
        SInt32 first = 256, incr = 1;
        if (y2 < y1) {
            first = 0;
            incr = -1;
        }
        SInt32 delta = first - fy1;
        CurCell.Cover += delta;
        CurCell.Area += twoFx * delta;
        ey1 += incr;
        SetCurCell(ex1, ey1);
        // Middle rows get +256 going down and -256 going up; each is a fresh cell because y
        // changed, so assigning equals adding.
        delta = first + first - 256;
        while (ey1 != ey2) {
            CurCell.Cover = delta;
            CurCell.Area = twoFx * delta;
            ey1 += incr;
            SetCurCell(ex1, ey1);
        }
        // The last row covers fy2 going down and fy2 - 256 going up.
        delta = fy2 - 256 + first;
        CurCell.Cover += delta;
        CurCell.Area += twoFx * delta;
        return;
    }
    SInt64 dx = (SInt64)x2 - x1, dy = (SInt64)y2 - y1;
    // AddRun's stepping with x and y swapped: p/dy is the x travel needed to reach the row
    // boundary.
    SInt64 p = (256 - fy1) * dx;
    SInt32 first = 256, incr = 1;
    if (dy < 0) {
        p = fy1 * dx;
        first = 0;
        incr = -1;
        dy = -dy;
    }
    SInt64 delta, mod;
    FloorDiv(p, dy, &delta, &mod);
    SInt32 xFrom = x1 + (SInt32)delta;
    AddRun(ey1, x1, fy1, xFrom, first);
    ey1 += incr;
    SetCurCell(xFrom >> 8, ey1);
    if (ey1 != ey2) {
        SInt64 lift, rem;
        FloorDiv(256 * dx, dy, &lift, &rem);
        mod -= dy;
        while (ey1 != ey2) {
            delta = lift;
            mod += rem;
            if (mod >= 0) {
                mod -= dy;
                ++delta;
            }
            SInt32 xTo = xFrom + (SInt32)delta;
            // Middle rows are entered at fraction 256 - first and left at first.
            AddRun(ey1, xFrom, 256 - first, xTo, first);
            xFrom = xTo;
            ey1 += incr;
            SetCurCell(xFrom >> 8, ey1);
        }
    }
    AddRun(ey1, xFrom, 256 - first, x2, fy2);
}

bool GMvAARasterizer::SortCells()
{
    if (CurCell.Cover | CurCell.Area)
        Cells.PushBack(CurCell);
    // Resetting the cell keeps a later call from pushing it a second time.
    CurCell = Cell{kFar, kFar, 0, 0};
    const UPInt count = Cells.GetSize();
    if (count == 0)
        return false;
    // A repeated call after a successful sort returns true without sorting again.
    if (Scanlines.GetSize() != 0)
        return true;
    if (!SortedCells.Resize(count) || !Scanlines.Resize((UPInt)(MaxY - MinY) + 1))
        return false;
    for (UPInt i = 0; i < Scanlines.GetSize(); ++i)
        Scanlines[i] = Scanline{0, 0};
    // Counting pass: Start temporarily holds the number of cells in each row.
    for (UPInt i = 0; i < count; ++i)
        ++Scanlines[(UPInt)(Cells[i].Y - MinY)].Start;
    UInt32 start = 0;
    // Exclusive prefix sum; for example counts 2, 0, 3 become starts 0, 2, 2.
    for (UPInt i = 0; i < Scanlines.GetSize(); ++i) {
        UInt32 n = Scanlines[i].Start;
        Scanlines[i].Start = start;
        start += n;
    }
    for (UPInt i = 0; i < count; ++i) {
        const Cell& c = Cells[i];
        Scanline& s = Scanlines[(UPInt)(c.Y - MinY)];
        SortedCells[s.Start + s.Count++] = &c;
    }
    for (UPInt i = 0; i < Scanlines.GetSize(); ++i) {
        const Cell** first = SortedCells.GetDataPtr() + Scanlines[i].Start;
        // Cells with equal x stay adjacent, which SweepScanline relies on when it merges them.
        GMvQuickSort(first, Scanlines[i].Count, [](const Cell* a, const Cell* b) { return a->X < b->X; });
    }
    return true;
}

UByte GMvAARasterizer::Coverage(SInt32 v) const
{
    // The absolute value makes winding direction irrelevant (non-zero rule), and a full pixel's
    // cover of 256 is clamped to 255.
    v = std::abs(v);
    if (v > 255)
        v = 255;
    if (GammaTable.GetSize() == 256)
        v = GammaTable[(UPInt)v];
    return (UByte)v;
}

void GMvAARasterizer::SweepScanline(unsigned index, UByte* row, unsigned bytesPerPixel) const
{
    if (index >= Scanlines.GetSize())
        return;
    const Scanline& s = Scanlines[index];
    const Cell* const* cells = SortedCells.GetDataPtr() + s.Start;
    auto put = [&](SInt32 x, UByte v) {
        // The byte offset is relative to MinX, so the row must hold MaxX - MinX + 1 pixels.
        UByte* p = row + (UPInt)(x - MinX) * bytesPerPixel;
        for (unsigned b = 0; b < bytesPerPixel; ++b)
            p[b] = v;
    };
    // The running sum of covers to the left gives the winding of the pixels between cells.
    SInt32 cover = 0;
    UInt32 i = 0;
    while (i < s.Count) {
        const Cell* c = cells[i];
        SInt32 x = c->X;
        SInt32 area = c->Area;
        cover += c->Cover;
        while (++i < s.Count && cells[i]->X == x) {
            area += cells[i]->Area;
            cover += cells[i]->Cover;
        }
        if (area) {
            // For example, one cell with cover 256 and area 65536 (an edge at mid-pixel) gives
            // (131072 - 65536) >> 9 = 128.
            put(x, Coverage(((cover * 512) - area) >> 9));
            // This pixel is already written, so the span fill starts after it.
            ++x;
        }
        if (i >= s.Count)
            break;
        // The gap up to the next cell takes the full running cover; zero is skipped so cleared
        // rows stay untouched.
        if (x < cells[i]->X) {
            UByte v = Coverage(cover);
            if (v)
                for (SInt32 px = x; px < cells[i]->X; ++px)
                    put(px, v);
        }
    }
}
