/*
 * Serializes fill and line style tables and SHAPE edge records into the bit layouts of the
 * DefineShape and DefineMorphShape tags. ShapeRecords turns absolute twip coordinates into deltas
 * from a pen it tracks, and keeps the current fill and line index widths. MoveTo and the style
 * selectors only set pending state, which Flush writes as one style-change record before the next
 * edge, style table or end record. The tag type picks colour width, count width and DefineShape4's
 * line flags.
 */
#include "tools/SwfWriter/SwfShapeWriter.h"

#include <algorithm>

namespace qv { namespace swf {

namespace {

void WriteColor(BitWriter& w, int tagType, const Rgba& c)
{
    // Tag types above 22 (DefineShape3, DefineShape4) store colours with alpha; types 2 and 22
    // drop it.
    if (tagType > 22)
        w.WriteRgba(c.r, c.g, c.b, c.a);
    else
        w.WriteRgb(c.r, c.g, c.b);
}

void WriteFillStyle(BitWriter& w, int tagType, const FillStyle& f)
{
    w.U8(f.type);
    // Type 0 is solid; a set 0x10 bit marks the gradient types 0x10, 0x12 and 0x13, and a set 0x40
    // bit marks the bitmap types.
    if (f.type == 0) {
        WriteColor(w, tagType, f.color);
    } else if (f.type & 0x10) {
        w.WriteMatrix(f.matrix);
        // The count shares its byte with the spread and interpolation flags, so only its low four
        // bits are kept; e.g. 3 stops with flags 0x40 give 0x43.
        w.U8(uint8_t(f.gradientFlags | (f.stops.size() & 0x0F)));
        for (const GradientStop& s : f.stops) {
            w.U8(s.ratio);
            WriteColor(w, tagType, s.color);
        }
        if (f.type == 0x13)
            w.S16(f.focal);
    } else if (f.type & 0x40) {
        w.U16(f.bitmapId);
        w.WriteMatrix(f.matrix);
    }
}

void WriteCount(BitWriter& w, size_t count, bool extended)
{
    // Counts of 255 and up become the byte 255 and then a 16-bit count when extended, e.g. 300
    // gives 0xFF then 0x012C; without extension the count is cast to one byte.
    if (count >= 255 && extended) {
        w.U8(255);
        w.U16(uint16_t(count));
    } else {
        w.U8(uint8_t(count));
    }
}

void WriteLineStyle(BitWriter& w, int tagType, const LineStyle& l)
{
    w.U16(l.width);
    // Only DefineShape4 line styles carry flags; the 0x08 bit is set from hasFill, and a filled
    // line writes its fill style in place of a colour.
    if (tagType == 83) {
        uint16_t flags = uint16_t(l.flags | (l.hasFill ? 0x08 : 0));
        w.U16(flags);
        if (flags & 0x20)
            w.U16(l.miterLimit);
        if (flags & 0x08) {
            WriteFillStyle(w, tagType, l.fill);
            return;
        }
    }
    WriteColor(w, tagType, l.color);
}

// Widths are sized for the count itself, the largest index when indices count from 1.
unsigned BitsFor(size_t count) { return BitWriter::UnsignedBits(uint32_t(count)); }

}  // namespace

FillStyle FillStyle::Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    FillStyle f;
    f.color = {r, g, b, a};
    return f;
}

FillStyle FillStyle::Gradient(uint8_t type, const std::vector<GradientStop>& stops, const Matrix& m)
{
    FillStyle f;
    f.type = type;
    f.stops = stops;
    f.matrix = m;
    return f;
}

FillStyle FillStyle::Bitmap(uint16_t id, uint8_t type, const Matrix& m)
{
    FillStyle f;
    f.type = type;
    f.bitmapId = id;
    f.matrix = m;
    return f;
}

void WriteFillStyles(BitWriter& w, int tagType, const std::vector<FillStyle>& fills)
{
    // Only type 2 keeps the one-byte fill count; line counts below are extended for every type.
    WriteCount(w, fills.size(), tagType > 2);
    for (const FillStyle& f : fills)
        WriteFillStyle(w, tagType, f);
}

void WriteLineStyles(BitWriter& w, int tagType, const std::vector<LineStyle>& lines)
{
    WriteCount(w, lines.size(), true);
    for (const LineStyle& l : lines)
        WriteLineStyle(w, tagType, l);
}

ShapeRecords::ShapeRecords(int tagType, size_t fills, size_t lines)
    : tagType_(tagType), fillBits_(BitsFor(fills)), lineBits_(BitsFor(lines))
{
    w_.WriteUB(4, fillBits_);
    w_.WriteUB(4, lineBits_);
}

ShapeRecords& ShapeRecords::MoveTo(int32_t x, int32_t y)
{
    moved_ = true;
    moveX_ = x;
    moveY_ = y;
    return *this;
}

ShapeRecords& ShapeRecords::Fill0(uint32_t index) { hasFill0_ = true; fill0_ = index; return *this; }
ShapeRecords& ShapeRecords::Fill1(uint32_t index) { hasFill1_ = true; fill1_ = index; return *this; }
ShapeRecords& ShapeRecords::Line(uint32_t index) { hasLine_ = true; line_ = index; return *this; }

void ShapeRecords::Flush(bool newStyles)
{
    // With nothing pending no style-change record is written, so consecutive edges stay unbroken.
    if (!moved_ && !hasFill0_ && !hasFill1_ && !hasLine_ && !newStyles)
        return;
    w_.WriteUB(1, 0);
    // After the 0 type bit, the five flags from high to low are new styles, line, fill1, fill0 and
    // move.
    w_.WriteUB(5, (newStyles ? 0x10 : 0) | (hasLine_ ? 0x08 : 0) | (hasFill1_ ? 0x04 : 0) | (hasFill0_ ? 0x02 : 0) |
                      (moved_ ? 0x01 : 0));
    if (moved_) {
        // One width serves both move coordinates and is at least 1; e.g. (100, -5) needs 8 bits
        // for 100 and 4 for -5, so 8.
        unsigned n = std::max({BitWriter::SignedBits(moveX_), BitWriter::SignedBits(moveY_), 1u});
        w_.WriteUB(5, n);
        w_.WriteSB(n, moveX_);
        w_.WriteSB(n, moveY_);
        penX_ = moveX_;
        penY_ = moveY_;
    }
    if (hasFill0_)
        w_.WriteUB(fillBits_, fill0_);
    if (hasFill1_)
        w_.WriteUB(fillBits_, fill1_);
    if (hasLine_)
        w_.WriteUB(lineBits_, line_);
    moved_ = hasFill0_ = hasFill1_ = hasLine_ = false;
}

ShapeRecords& ShapeRecords::LineTo(int32_t x, int32_t y)
{
    Flush(false);
    int32_t dx = x - penX_, dy = y - penY_;
    // The four-bit width field stores n-2, so n is at least 2; e.g. dx 300, dy 0 needs 10 bits,
    // and 8 is written.
    unsigned n = std::max({BitWriter::SignedBits(dx), BitWriter::SignedBits(dy), 2u});
    w_.WriteUB(2, 3);
    w_.WriteUB(4, n - 2);
    if (dx && dy) {
        w_.WriteUB(1, 1);
        w_.WriteSB(n, dx);
        w_.WriteSB(n, dy);
    } else if (dx == 0) {
        w_.WriteUB(2, 1);  // vertical
        w_.WriteSB(n, dy);
    } else {
        w_.WriteUB(2, 0);
        w_.WriteSB(n, dx);
    }
    penX_ = x;
    penY_ = y;
    return *this;
}

ShapeRecords& ShapeRecords::CurveTo(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
{
    Flush(false);
    // A curve stores the control point relative to the pen and the anchor relative to the control
    // point, all four with one shared width.
    int32_t v[4] = {cx - penX_, cy - penY_, ax - cx, ay - cy};
    unsigned n = 2;
    for (int32_t d : v)
        n = std::max(n, BitWriter::SignedBits(d));
    w_.WriteUB(2, 2);
    w_.WriteUB(4, n - 2);
    for (int32_t d : v)
        w_.WriteSB(n, d);
    penX_ = ax;
    penY_ = ay;
    return *this;
}

ShapeRecords& ShapeRecords::NewStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines)
{
    // The style-change record with the new-styles flag must precede the tables, and the widths are
    // reset after them, so later indices are sized for the new table.
    Flush(true);
    WriteFillStyles(w_, tagType_, fills);
    WriteLineStyles(w_, tagType_, lines);
    fillBits_ = BitsFor(fills.size());
    lineBits_ = BitsFor(lines.size());
    w_.WriteUB(4, fillBits_);
    w_.WriteUB(4, lineBits_);
    return *this;
}

ShapeRecords& ShapeRecords::RawBits(unsigned bits, uint32_t value)
{
    w_.WriteUB(bits, value);
    return *this;
}

Bytes ShapeRecords::Take()
{
    // Moves or style selections made after the last edge are still written before the end record.
    Flush(false);
    w_.WriteUB(6, 0);
    return w_.Take();
}

namespace tags {

Bytes DefineShape(int tagType, uint16_t id, const Rect& bounds, const std::vector<FillStyle>& fills,
                  const std::vector<LineStyle>& lines, ShapeRecords& records, const Rect* edgeBounds)
{
    BitWriter w;
    w.U16(id);
    w.WriteRect(bounds);
    if (tagType == 83) {
        // DefineShape4 adds edge bounds, which are the shape bounds unless given, and a flags byte
        // written as 0.
        w.WriteRect(edgeBounds ? *edgeBounds : bounds);
        w.U8(0);
    }
    WriteFillStyles(w, tagType, fills);
    WriteLineStyles(w, tagType, lines);
    w.Append(records.Take());
    return w.Take();
}

namespace {

void WriteMorphFill(BitWriter& w, const MorphFill& f)
{
    w.U8(f.start.type);
    if (f.start.type == 0) {
        w.WriteRgba(f.start.color.r, f.start.color.g, f.start.color.b, f.start.color.a);
        w.WriteRgba(f.end.color.r, f.end.color.g, f.end.color.b, f.end.color.a);
    } else if (f.start.type & 0x10) {
        w.WriteMatrix(f.start.matrix);
        w.WriteMatrix(f.end.matrix);
        // The start fill's stop count decides how many stop pairs are written; where the end fill
        // has fewer stops, the start stop is reused as the end stop.
        w.U8(uint8_t(f.start.gradientFlags | f.start.stops.size()));
        for (size_t i = 0; i < f.start.stops.size(); ++i) {
            const GradientStop& a = f.start.stops[i];
            const GradientStop& b = i < f.end.stops.size() ? f.end.stops[i] : a;
            w.U8(a.ratio);
            w.WriteRgba(a.color.r, a.color.g, a.color.b, a.color.a);
            w.U8(b.ratio);
            w.WriteRgba(b.color.r, b.color.g, b.color.b, b.color.a);
        }
        if (f.start.type == 0x13) {
            w.S16(f.start.focal);
            w.S16(f.end.focal);
        }
    } else if (f.start.type & 0x40) {
        w.U16(f.start.bitmapId);
        w.WriteMatrix(f.start.matrix);
        w.WriteMatrix(f.end.matrix);
    }
}

}  // namespace

Bytes DefineMorphShape(int tagType, uint16_t id, const Rect& startBounds, const Rect& endBounds,
                       const std::vector<MorphFill>& fills, const std::vector<MorphLine>& lines,
                       ShapeRecords& startEdges, ShapeRecords& endEdges)
{
    BitWriter styles;
    WriteCount(styles, fills.size(), true);
    for (const MorphFill& f : fills)
        WriteMorphFill(styles, f);
    WriteCount(styles, lines.size(), true);
    for (const MorphLine& l : lines) {
        styles.U16(l.start.width);
        styles.U16(l.end.width);
        // DefineMorphShape2 lines carry the start style's flags and miter limit, and a filled line
        // writes a morph fill built from the start and end fills.
        if (tagType == 84) {
            uint16_t flags = uint16_t(l.start.flags | (l.start.hasFill ? 0x08 : 0));
            styles.U16(flags);
            if (flags & 0x20)
                styles.U16(l.start.miterLimit);
            if (flags & 0x08) {
                WriteMorphFill(styles, MorphFill{l.start.fill, l.end.fill});
                continue;
            }
        }
        styles.WriteRgba(l.start.color.r, l.start.color.g, l.start.color.b, l.start.color.a);
        styles.WriteRgba(l.end.color.r, l.end.color.g, l.end.color.b, l.end.color.a);
    }
    // Styles and start edges are built first because the offset field needs their sizes.
    Bytes styleBytes = styles.Take();
    Bytes start = startEdges.Take();
    Bytes end = endEdges.Take();

    BitWriter w;
    w.U16(id);
    w.WriteRect(startBounds);
    w.WriteRect(endBounds);
    if (tagType == 84) {
        w.WriteRect(startBounds);
        w.WriteRect(endBounds);
        w.U8(0);
    }
    // The end edges start this many bytes after the offset field.
    w.U32(uint32_t(styleBytes.size() + start.size()));
    w.Append(styleBytes);
    w.Append(start);
    w.Append(end);
    return w.Take();
}

}  // namespace tags

}}  // namespace qv::swf
