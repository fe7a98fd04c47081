// GMvAARasterizer: anti-aliased scanline rasteriser of glyph outlines. It
// takes closed polygons in pixel coordinates, accumulates exact area
// coverage per pixel cell at 1/256 pixel (24.8 fixed point) and writes one
// scanline at a time as bytes 0..255 (non-zero winding), optionally through
// a gamma table. Reused for every glyph: Reset keeps the storage.
//
// Per glyph: Reset; MoveTo / LineTo / ClosePolygon; SortCells; then
// SweepScanline for every scanline from 0 to GetScanlineCount() - 1 into
// cleared rows. Lines may span at most 32767 pixels in x or y.
#pragma once

#include "Gmv/Kernel/GPodVector.h"

class GMvCompoundShape;

class GMvAARasterizer
{
public:
    struct Cell
    {
        SInt32 X, Y, Cover, Area;
    };

    GMvAARasterizer();

    void Reset();
    // 1.0 empties the table (no mapping); another exponent builds it.
    void SetGamma(float gamma);
    float GetGamma() const { return Gamma; }

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void ClosePolygon();
    // The paths of a compound shape as polygons, x' = x * scaleX + translateX
    // (and so for y). style >= 0: paths with that fill on their left side
    // forward, on their right side reversed; style < 0: every filled path.
    // Paths are not closed here: compound shapes hold closed paths.
    void AddPaths(const GMvCompoundShape& shape, float scaleX, float scaleY, float translateX, float translateY,
                  SInt32 style);
    void AddShape(const GMvCompoundShape& shape, float scale, SInt32 style) { AddPaths(shape, scale, scale, 0, 0, style); }

    // Flushes the current cell and sorts the cells by scanline and x; false
    // when there is nothing to draw.
    bool SortCells();
    // Writes scanline MinY + index: pixel x to row[(x - MinX) * bytesPerPixel].
    void SweepScanline(unsigned index, UByte* row, unsigned bytesPerPixel = 1) const;

    SInt32 GetMinX() const { return MinX; }
    SInt32 GetMinY() const { return MinY; }
    SInt32 GetMaxX() const { return MaxX; }
    SInt32 GetMaxY() const { return MaxY; }
    unsigned GetScanlineCount() const { return (unsigned)Scanlines.GetSize(); }

private:
    struct Scanline { UInt32 Start, Count; };

    void SetCurCell(SInt32 x, SInt32 y);
    void AddLine(SInt32 x1, SInt32 y1, SInt32 x2, SInt32 y2);
    void AddRun(SInt32 ey, SInt32 x1, SInt32 y1, SInt32 x2, SInt32 y2);
    UByte Coverage(SInt32 v) const;

    float Gamma = 1.0f;
    GPodVector<SInt32> GammaTable;
    GPodBVector<Cell, 10, 1024> Cells;
    GPodVector<const Cell*> SortedCells;
    GPodVector<Scanline> Scanlines;
    Cell CurCell;
    SInt32 MinX, MinY, MaxX, MaxY;
    SInt32 StartX = 0, StartY = 0, LastX = 0, LastY = 0;
};
