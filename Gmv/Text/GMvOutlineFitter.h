// GMvOutlineFitter: automatic vertical hinting of a glyph outline in
// integer units (y up). It finds the outline's horizontal edges and builds a
// table that moves every y so that bottoms in the lowest third keep their
// nearest pixel boundary and tops go up to one, with the font's capital and
// lower-case tops on the same boundaries in every glyph; rows in between
// move by interpolation.
//
// Per glyph: Clear; MoveTo / LineTo for every contour; FitGlyph; then
// SnapY() maps each point (x is never fitted).
#pragma once

#include "Gmv/Kernel/GPodVector.h"

class GMvOutlineFitter
{
public:
    struct Point { SInt16 X, Y; };
    struct Contour { UInt32 Start, Count; };
    struct Snap { SInt16 From, To; };

    void SetUnitsPerEm(SInt32 units) { UnitsPerEm = units > 0 ? units : 1; }
    SInt32 GetUnitsPerEm() const { return UnitsPerEm; }

    void Clear();
    void MoveTo(SInt16 x, SInt16 y);
    void LineTo(SInt16 x, SInt16 y);
    // heightPx: the em's height in pixels; widthPx 0 (horizontal fitting is
    // not done). Tops are in the same units as the points; 0 = not known.
    void FitGlyph(SInt32 heightPx, SInt32 widthPx, SInt32 lowerCaseTop, SInt32 capitalTop);

    SInt32 SnapY(SInt32 y) const;
    SInt32 SnapX(SInt32 x) const;

    UPInt GetContourCount() const { return Contours.GetSize(); }
    const Contour& GetContour(UPInt i) const { return Contours[i]; }
    const Point& GetPoint(UPInt i) const { return Points[i]; }
    SInt32 GetUnitsPerPixelY() const { return UnitsPerPixelY; }
    SInt32 GetMinY() const { return MinY; }
    SInt32 GetMaxY() const { return MaxY; }
    UInt32 GetDirection() const { return Direction; }
    UPInt GetSnapCount() const { return Snaps.GetSize(); }
    const Snap& GetSnap(UPInt i) const { return Snaps[i]; }

private:
    void BuildEdgeFlags();
    void BuildSnaps(SInt32 threshold, SInt32 lowerCaseTop, SInt32 capitalTop);
    void BuildSnapTable();

    SInt32 UnitsPerEm = 1024;
    GPodBVector<Contour, 6, 16> Contours;
    GPodBVector<Point, 6, 16> Points;
    GPodVector<UByte> EdgeFlags;
    GPodBVector<Snap, 6, 16> Snaps;
    GPodVector<SInt16> SnapXTable, SnapYTable;
    SInt16 MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    UInt32 Direction = 1;
    SInt32 UnitsPerPixelX = 1, UnitsPerPixelY = 1;
    SInt32 SnapBase = 0;
};
