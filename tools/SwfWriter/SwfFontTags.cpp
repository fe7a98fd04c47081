/*
 * Encodes glyph outlines as SWF shape records and writes the bodies of the font and text tags.
 * GlyphShapeRecord walks each contour of a GlyphOutline, which is a start point plus segments
 * given in absolute coordinates, and emits a move followed by edges relative to the pen.
 * DefineFont1 and DefineFontFull concatenate those records after an offset table. The remaining
 * functions write their fields in order into a fresh BitWriter, starting with the id, and return
 * the bytes.
 */
#include "tools/SwfWriter/SwfFontTags.h"

#include <algorithm>
#include <stdexcept>

namespace qv { namespace swf {

// Adds a closed rectangle as four straight segments: (x0,y0) to (x1,y0), then (x1,y1), then
// (x0,y1), and back to the start.
GlyphOutline& GlyphOutline::Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Contour c;
    c.startX = x0;
    c.startY = y0;
    c.segments.push_back({false, 0, 0, x1, y0});
    c.segments.push_back({false, 0, 0, x1, y1});
    c.segments.push_back({false, 0, 0, x0, y1});
    c.segments.push_back({false, 0, 0, x0, y0});
    contours.push_back(c);
    return *this;
}

namespace {

unsigned BitsFor(std::initializer_list<int32_t> values) {
    // Edge records store the width minus 2 in 4 bits, so the width never drops below 2.
    unsigned n = 2;
    for (int32_t v : values)
        n = std::max(n, BitWriter::SignedBits(v));
    return n;
}

void StraightEdge(BitWriter& w, int32_t dx, int32_t dy) {
    w.WriteUB(1, 1);  // edge
    w.WriteUB(1, 1);  // straight
    unsigned n = BitsFor({dx, dy});
    w.WriteUB(4, n - 2);
    // The general form is used only when both deltas are non-zero. Otherwise one flag picks
    // vertical or horizontal and a single delta follows. dx=0, dy=-50 gives width 7, vertical flag
    // 1, and -50 in 7 bits.
    if (dx != 0 && dy != 0) {
        w.WriteUB(1, 1);  // general line
        w.WriteSB(n, dx);
        w.WriteSB(n, dy);
    } else {
        w.WriteUB(1, 0);
        w.WriteUB(1, dx == 0 ? 1 : 0);  // vertical
        w.WriteSB(n, dx == 0 ? dy : dx);
    }
}

// The control delta is measured from the pen, and the anchor delta from the control point.
void CurvedEdge(BitWriter& w, int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    w.WriteUB(1, 1);
    w.WriteUB(1, 0);
    unsigned n = BitsFor({cdx, cdy, adx, ady});
    w.WriteUB(4, n - 2);
    w.WriteSB(n, cdx);
    w.WriteSB(n, cdy);
    w.WriteSB(n, adx);
    w.WriteSB(n, ady);
}

void WriteCode(BitWriter& w, uint16_t code, bool wide) {
    // A narrow code keeps only the low byte.
    if (wide)
        w.U16(code);
    else
        w.U8(static_cast<uint8_t>(code));
}

}  // namespace

Bytes GlyphShapeRecord(const GlyphOutline& glyph) {
    BitWriter w;
    // One fill bit and no line bits, so the fill-style field after a move is 1 bit wide and no
    // line style is ever written.
    w.WriteUB(4, 1);  // fill bits
    w.WriteUB(4, 0);  // line bits
    bool first = true;
    for (const GlyphOutline::Contour& c : glyph.contours) {
        // Style change: move to the contour's start, fill style 0 = 1 once.
        w.WriteUB(1, 0);
        w.WriteUB(1, 0);              // new styles
        w.WriteUB(1, 0);              // line style
        w.WriteUB(1, 0);              // fill style 1
        // Only the first contour selects fill style 0 = 1. Later contours keep it.
        w.WriteUB(1, first ? 1 : 0);  // fill style 0
        w.WriteUB(1, 1);              // move to
        unsigned n = BitsFor({c.startX, c.startY});
        // The move is absolute from the glyph origin, with its own 5-bit width.
        w.WriteUB(5, n);
        w.WriteSB(n, c.startX);
        w.WriteSB(n, c.startY);
        if (first)
            w.WriteUB(1, 1);
        first = false;
        // Tracking the pen converts each segment's absolute end point into the relative deltas
        // that the edges need.
        int32_t x = c.startX, y = c.startY;
        for (const GlyphOutline::Segment& s : c.segments) {
            if (s.curve)
                CurvedEdge(w, s.cx - x, s.cy - y, s.x - s.cx, s.y - s.cy);
            else
                StraightEdge(w, s.x - x, s.y - y);
            x = s.x;
            y = s.y;
        }
    }
    // The end record is a zero type bit plus five zero flags. Take pads the last byte.
    w.WriteUB(1, 0);  // end of shape
    w.WriteUB(5, 0);
    return w.Take();
}

namespace tags {

Bytes DefineFont1(uint16_t id, const std::vector<GlyphOutline>& glyphs) {
    BitWriter w;
    w.U16(id);
    std::vector<Bytes> shapes;
    for (const GlyphOutline& g : glyphs)
        shapes.push_back(GlyphShapeRecord(g));
    // Offsets count from the start of the offset table, which holds 2 bytes per glyph. With two
    // glyphs whose shapes are 10 and 12 bytes, the offsets are 4 and 14.
    uint32_t offset = static_cast<uint32_t>(glyphs.size() * 2);
    for (const Bytes& s : shapes) {
        w.U16(static_cast<uint16_t>(offset));
        offset += static_cast<uint32_t>(s.size());
    }
    for (const Bytes& s : shapes)
        w.Append(s);
    return w.Take();
}

Bytes DefineFontFull(uint16_t id, const FontDesc& d) {
    BitWriter w;
    w.U16(id);
    w.WriteUB(1, d.hasLayout);
    w.WriteUB(1, d.shiftJis);
    // Small text is always written as 0.
    w.WriteUB(1, 0);  // small text
    w.WriteUB(1, d.ansi);
    w.WriteUB(1, d.wideOffsets);
    w.WriteUB(1, d.wideCodes);
    w.WriteUB(1, d.italic);
    w.WriteUB(1, d.bold);
    w.U8(d.language);
    w.LengthString(d.name);
    const size_t n = d.glyphs.size();
    w.U16(static_cast<uint16_t>(n));
    std::vector<Bytes> shapes;
    for (const GlyphOutline& g : d.glyphs)
        shapes.push_back(GlyphShapeRecord(g));
    const uint32_t entry = d.wideOffsets ? 4 : 2;
    // The table holds n+1 entries because the code-table offset follows the glyph offsets. With
    // n=2, narrow offsets and shapes of 10 and 12 bytes, the entries are 6, 16 and 28.
    uint32_t offset = static_cast<uint32_t>((n + 1) * entry);
    for (const Bytes& s : shapes) {
        if (d.wideOffsets)
            w.U32(offset);
        else
            w.U16(static_cast<uint16_t>(offset));
        offset += static_cast<uint32_t>(s.size());
    }
    if (d.wideOffsets)
        w.U32(offset);  // code table offset
    else
        w.U16(static_cast<uint16_t>(offset));
    for (const Bytes& s : shapes)
        w.Append(s);
    for (size_t i = 0; i < n; ++i)
        WriteCode(w, i < d.codes.size() ? d.codes[i] : 0, d.wideCodes);
    if (d.hasLayout) {
        w.S16(d.ascent);
        w.S16(d.descent);
        w.S16(d.leading);
        for (size_t i = 0; i < n; ++i)
            w.U16(i < d.advances.size() ? d.advances[i] : 0);
        for (size_t i = 0; i < n; ++i) {
            // Each bounds entry is an empty Rect, which has a zero width, so it becomes 5 zero
            // bits padded to one zero byte per glyph.
            w.Align();  // every RECT starts on a byte
            w.WriteRect(Rect{});
        }
        w.U16(static_cast<uint16_t>(d.kerning.size()));
        for (const KerningPair& k : d.kerning) {
            WriteCode(w, k.code1, d.wideCodes);
            WriteCode(w, k.code2, d.wideCodes);
            w.S16(k.adjustment);
        }
    }
    return w.Take();
}

Bytes DefineFontInfo(uint16_t fontId, const std::string& name, uint8_t flags, const std::vector<uint16_t>& codes,
                     bool wideCodes, bool version2, uint8_t language) {
    BitWriter w;
    w.U16(fontId);
    w.LengthString(name);
    // Bit 0 of the flags is forced on for wide codes. The language byte is present only for
    // version 2.
    w.U8(static_cast<uint8_t>(flags | (wideCodes ? 1 : 0)));
    if (version2)
        w.U8(language);
    for (uint16_t c : codes)
        WriteCode(w, c, wideCodes);
    return w.Take();
}

Bytes DefineCompactedFont(uint16_t fontId, const Bytes& block) {
    BitWriter w;
    w.U16(fontId);
    w.Append(block);
    return w.Take();
}

Bytes DefineText(uint16_t id, const Rect& bounds, const Matrix& matrix, const std::vector<TextRecord>& records,
                 bool version2) {
    // Widths start at 1, so neither field can be zero-width. Indexes up to 5 need 3 bits, and
    // advances up to 300 need 10 signed bits.
    unsigned glyphBits = 1, advanceBits = 1;
    for (const TextRecord& r : records)
        for (const TextGlyph& g : r.glyphs) {
            glyphBits = std::max(glyphBits, BitWriter::UnsignedBits(g.index));
            advanceBits = std::max(advanceBits, BitWriter::SignedBits(g.advance));
        }
    BitWriter w;
    w.U16(id);
    w.WriteRect(bounds);
    w.WriteMatrix(matrix);
    w.U8(static_cast<uint8_t>(glyphBits));
    w.U8(static_cast<uint8_t>(advanceBits));
    for (const TextRecord& r : records) {
        // 0x80 marks a style record, and the low bits say which optional fields follow. They are
        // written in the order font id, colour, x, y, then height, which appears only with a font.
        uint8_t s = 0x80;
        if (r.hasFont) s |= 0x08;
        if (r.hasColor) s |= 0x04;
        if (r.hasY) s |= 0x02;
        if (r.hasX) s |= 0x01;
        w.U8(s);
        if (r.hasFont)
            w.U16(r.fontId);
        if (r.hasColor) {
            // Version 2 colours carry alpha.
            if (version2)
                w.WriteRgba(r.r, r.g, r.b, r.a);
            else
                w.WriteRgb(r.r, r.g, r.b);
        }
        if (r.hasX)
            w.S16(r.x);
        if (r.hasY)
            w.S16(r.y);
        if (r.hasFont)
            w.U16(r.height);
        // The glyph count is a single byte.
        if (r.glyphs.size() > 255)
            throw std::logic_error("a glyph record holds at most 255 glyphs");
        w.U8(static_cast<uint8_t>(r.glyphs.size()));
        for (const TextGlyph& g : r.glyphs) {
            w.WriteUB(glyphBits, g.index);
            w.WriteSB(advanceBits, g.advance);
        }
        // Each record's packed glyph entries are padded to a byte before the next record begins.
        w.Align();
    }
    // A zero byte ends the record list.
    w.U8(0);
    return w.Take();
}

Bytes DefineEditText(uint16_t id, const EditTextDesc& d) {
    BitWriter w;
    w.U16(id);
    w.WriteRect(d.bounds);
    w.Align();
    // Sixteen flag bits fill two bytes, written MSB-first in this order, and the optional fields
    // below follow in the same order.
    w.WriteUB(1, d.hasText);
    w.WriteUB(1, d.wordWrap);
    w.WriteUB(1, d.multiline);
    w.WriteUB(1, d.password);
    w.WriteUB(1, d.readOnly);
    w.WriteUB(1, d.hasColor);
    w.WriteUB(1, d.hasMaxLength);
    w.WriteUB(1, d.hasFont);
    w.WriteUB(1, d.hasFontClass);
    w.WriteUB(1, d.autoSize);
    w.WriteUB(1, d.hasLayout);
    w.WriteUB(1, d.noSelect);
    w.WriteUB(1, d.border);
    w.WriteUB(1, d.wasStatic);
    w.WriteUB(1, d.html);
    w.WriteUB(1, d.useOutlines);
    if (d.hasFont) {
        w.U16(d.fontId);
        w.U16(d.fontHeight);
    }
    if (d.hasColor)
        w.WriteRgba(d.r, d.g, d.b, d.a);
    if (d.hasMaxLength)
        w.U16(d.maxLength);
    if (d.hasLayout) {
        w.U8(d.align);
        w.U16(d.leftMargin);
        w.U16(d.rightMargin);
        w.S16(d.indent);
        w.S16(d.leading);
    }
    // The variable name is always written with its terminator. The initial text appears only when
    // hasText is set.
    w.String(d.variableName);
    if (d.hasText)
        w.String(d.initialText);
    return w.Take();
}

Bytes CSMTextSettings(uint16_t textId, uint8_t useFlashType, uint8_t gridFit, float thickness, float sharpness) {
    BitWriter w;
    w.U16(textId);
    // The 2-bit and 3-bit fields plus 3 zero bits make one byte. Two 32-bit floats and a zero byte
    // follow.
    w.WriteUB(2, useFlashType);
    w.WriteUB(3, gridFit);
    w.WriteUB(3, 0);
    w.F32(thickness);
    w.F32(sharpness);
    w.U8(0);
    return w.Take();
}

}  // namespace tags
}}  // namespace qv::swf
