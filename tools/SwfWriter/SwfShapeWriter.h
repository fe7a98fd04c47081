#pragma once
// Shape tags: fill and line styles, SHAPE records written through a builder
// that keeps the pen, the style table and its bit counts, DefineShape 1-4
// bodies and DefineMorphShape 1-2 bodies.
#include "tools/SwfWriter/SwfBitWriter.h"

#include <vector>

namespace qv { namespace swf {

struct Rgba { uint8_t r = 0, g = 0, b = 0, a = 255; };
struct GradientStop { uint8_t ratio; Rgba color; };

struct FillStyle {
    uint8_t type = 0;  // 0 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40-0x43 bitmap
    Rgba color;
    Matrix matrix;
    uint8_t gradientFlags = 0;  // spread (bits 6-7) and interpolation (bits 4-5) of the count byte
    std::vector<GradientStop> stops;
    int16_t focal = 0;          // 8.8
    uint16_t bitmapId = 0;

    static FillStyle Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    static FillStyle Gradient(uint8_t type, const std::vector<GradientStop>& stops, const Matrix& m = Matrix());
    static FillStyle Bitmap(uint16_t id, uint8_t type = 0x41, const Matrix& m = Matrix());
};

struct LineStyle {
    uint16_t width = 20;
    Rgba color;
    uint16_t flags = 0;       // DefineShape4: join, caps, scaling (low byte first)
    uint16_t miterLimit = 3 * 256;  // 8.8, written when the flags have the miter bit 0x20
    bool hasFill = false;
    FillStyle fill;
};

// Writes fill and line style arrays as the given tag type stores them.
void WriteFillStyles(BitWriter& w, int tagType, const std::vector<FillStyle>& fills);
void WriteLineStyles(BitWriter& w, int tagType, const std::vector<LineStyle>& lines);

// SHAPE records with absolute coordinates in twips.
class ShapeRecords {
public:
    explicit ShapeRecords(int tagType = 2, size_t fills = 1, size_t lines = 0);
    ShapeRecords& MoveTo(int32_t x, int32_t y);
    ShapeRecords& Fill0(uint32_t index);
    ShapeRecords& Fill1(uint32_t index);
    ShapeRecords& Line(uint32_t index);
    ShapeRecords& LineTo(int32_t x, int32_t y);
    ShapeRecords& CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    // A new style table: later indices count from 1 in it.
    ShapeRecords& NewStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines);
    // Appends bits as they are (corrupt-record tests).
    ShapeRecords& RawBits(unsigned bits, uint32_t value);
    // The records with the end record; fill and line bits first.
    Bytes Take();

private:
    void Flush(bool newStyles);
    int tagType_;
    unsigned fillBits_, lineBits_;
    BitWriter w_;
    int32_t penX_ = 0, penY_ = 0;
    bool moved_ = false, hasFill0_ = false, hasFill1_ = false, hasLine_ = false;
    int32_t moveX_ = 0, moveY_ = 0;
    uint32_t fill0_ = 0, fill1_ = 0, line_ = 0;
};

namespace tags {
// DefineShape (2), DefineShape2 (22), DefineShape3 (32) or DefineShape4 (83).
Bytes DefineShape(int tagType, uint16_t id, const Rect& bounds, const std::vector<FillStyle>& fills,
                  const std::vector<LineStyle>& lines, ShapeRecords& records, const Rect* edgeBounds = nullptr);

struct MorphFill { FillStyle start, end; };
struct MorphLine { LineStyle start, end; };
// DefineMorphShape (46) or DefineMorphShape2 (84).
Bytes DefineMorphShape(int tagType, uint16_t id, const Rect& startBounds, const Rect& endBounds,
                       const std::vector<MorphFill>& fills, const std::vector<MorphLine>& lines,
                       ShapeRecords& startEdges, ShapeRecords& endEdges);
}  // namespace tags

}}  // namespace qv::swf
