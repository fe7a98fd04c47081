/*
 * Decodes the packed shape buffer that the header describes. Free helpers read the header fields:
 * field sizes from the flags byte and values stored little-endian. GetLength and GetCounts read
 * the buffer length and the two counts at its end. PathsIterator walks the bit stream record by
 * record, keeping the pen position, the current styles and the style-index bases as it goes.
 * EdgesIterator holds the paths iterator by reference and advances it edge by edge, so both share
 * one position: reading edges moves the paths iterator on to the next path.
 */
#include "Gmv/Shapes/GMvSwfPathData.h"

namespace {

// Assembles size bytes, least significant first: bytes 0x34 0x12 with size 2 give 0x1234.
UInt32 ReadLE(const UByte* p, unsigned size)
{
    UInt32 v = 0;
    for (unsigned i = 0; i < size; ++i)
        v |= UInt32(p[i]) << (8 * i);
    return v;
}

// Each size is a two-bit field of the flags byte plus one, so 1 to 4 bytes: flags 0x08 give a
// 2-byte length field and 0x20 a 2-byte count field.
unsigned LengthSize(const UByte* buffer) { return ((buffer[0] >> 3) & 3) + 1; }
unsigned CountSize(const UByte* buffer) { return ((buffer[0] >> 5) & 3) + 1; }

// Offset of the bit stream.
UInt32 StreamStart(const UByte* buffer)
{
    // Skips the flags byte, the length field and each present 2-byte initial count: flags 0x0B
    // give 1 + 2 + 2 + 2 = 7.
    UInt32 at = 1 + LengthSize(buffer);
    if (buffer[0] & GMvSwfPathData::Flag_FillCount)
        at += 2;
    if (buffer[0] & GMvSwfPathData::Flag_LineCount)
        at += 2;
    return at;
}

}  // namespace

UInt32 GMvSwfPathData::GetLength(const UByte* buffer)
{
    return ReadLE(buffer + 1, LengthSize(buffer));
}

void GMvSwfPathData::GetCounts(const UByte* buffer, UInt32* shapeCount, UInt32* pathCount)
{
    UInt32 length = GetLength(buffer);
    unsigned c = CountSize(buffer);
    // A buffer too short to hold the stream start plus both counts, such as the six zero bytes of
    // length 0, reports zero for both.
    if (length < StreamStart(buffer) + 2 * c) {
        *shapeCount = *pathCount = 0;
        return;
    }
    *shapeCount = ReadLE(buffer + length - 2 * c, c);
    *pathCount = ReadLE(buffer + length - c, c);
}

GMvSwfPathData::PathsIterator::PathsIterator(const UByte* buffer, float scale)
    : pData(buffer), BitPos(0), BitEnd(0), FillCount16((buffer[0] & Flag_FillCount16) != 0), Kind(Record_End),
      NewLayer(false), Fill0(0), Fill1(0), Line(0), PenX(0), PenY(0), StartX(0), StartY(0), FillBase(0),
      LineBase(0), FillTotal(0), LineTotal(0), FillBits(0), LineBits(0), Delta{}, Scale(scale)
{
    UInt32 start = StreamStart(buffer);
    UInt32 length = GetLength(buffer);
    unsigned c = CountSize(buffer);
    UInt32 at = 1 + LengthSize(buffer);
    if (buffer[0] & Flag_FillCount) {
        // The initial counts are the styles defined before the stream; new-styles records later
        // add to these totals.
        FillTotal = ReadLE(buffer + at, 2) & 0x7FFF;
        at += 2;
    }
    if (buffer[0] & Flag_LineCount)
        LineTotal = ReadLE(buffer + at, 2) & 0x7FFF;
    BitPos = start * 8;
    // BitEnd stops before the trailing counts, so reads there give zeros; if the length is too
    // short, BitEnd equals BitPos and the first record decodes as the end record.
    BitEnd = length >= start + 2 * c ? (length - 2 * c) * 8 : BitPos;
    // The stream opens with the 4-bit fill and line index widths; leading style records are then
    // consumed, so the iterator starts on the first path's first edge.
    FillBits = ReadBits(4);
    LineBits = ReadBits(4);
    ReadRecord();
    SkipToNextPath();
}

// Bits are taken most significant first within each byte: byte 0xA0 read with n = 3 gives binary
// 101 = 5. Past BitEnd each bit reads as zero, but BitPos still advances.
UInt32 GMvSwfPathData::PathsIterator::ReadBits(unsigned n)
{
    UInt32 v = 0;
    for (unsigned i = 0; i < n; ++i) {
        UInt32 bit = 0;
        if (BitPos < BitEnd)
            bit = (pData[BitPos >> 3] >> (7 - (BitPos & 7))) & 1;
        ++BitPos;
        v = (v << 1) | bit;
    }
    return v;
}

SInt32 GMvSwfPathData::PathsIterator::ReadSignedBits(unsigned n)
{
    if (n == 0)
        return 0;
    UInt32 v = ReadBits(n);
    // Two's-complement sign extension: n = 3 with bits 110 gives -2; at n = 32 no extension is
    // needed.
    if (n < 32 && (v & (1u << (n - 1))))
        v |= ~0u << n;
    return SInt32(v);
}

void GMvSwfPathData::PathsIterator::ReadRecord()
{
    // A leading 1 marks an edge: a further 1 means a straight line, a 0 a curve, and a 4-bit field
    // holds the coordinate width minus 2.
    if (ReadBits(1)) {
        if (ReadBits(1)) {
            unsigned n = ReadBits(4) + 2;
            // A general line reads both deltas; otherwise a vertical flag picks the one delta that
            // is read, and the other is zero.
            if (ReadBits(1)) {
                Delta[0] = ReadSignedBits(n);
                Delta[1] = ReadSignedBits(n);
            } else if (ReadBits(1)) {
                Delta[0] = 0;
                Delta[1] = ReadSignedBits(n);
            } else {
                Delta[0] = ReadSignedBits(n);
                Delta[1] = 0;
            }
            Kind = Record_Line;
        } else {
            unsigned n = ReadBits(4) + 2;
            // A curve stores the control delta in slots 0 and 1, then the anchor delta, relative
            // to the control point, in slots 2 and 3.
            for (SInt32& d : Delta)
                d = ReadSignedBits(n);
            Kind = Record_Curve;
        }
        return;
    }
    // Five flag bits that are all zero make the end record, which is also what the zero padding
    // past BitEnd decodes to.
    UInt32 f = ReadBits(5);
    if (f == 0) {
        Kind = Record_End;
        return;
    }
    Kind = Record_StyleChange;
    if (f & 0x01) {
        unsigned n = ReadBits(5);
        // Move-to gives an absolute pen position, not a relative one.
        PenX = ReadSignedBits(n);
        PenY = ReadSignedBits(n);
    }
    // Zero means no style. Non-zero indices are offset by the current layer's base: FillBase 3 and
    // raw 2 give fill 5.
    auto style = [this](unsigned bits, UInt32 base) {
        UInt32 v = ReadBits(bits);
        return v ? v + base : 0;
    };
    if ((f & 0x02) && FillBits)
        Fill0 = style(FillBits, FillBase);
    if ((f & 0x04) && FillBits)
        Fill1 = style(FillBits, FillBase);
    if ((f & 0x08) && LineBits)
        Line = style(LineBits, LineBase);
    if (f & 0x10) {
        // New styles reset the current styles and align the stream to a byte. Only the style
        // counts remain; 255 escapes to a 16-bit count, for fills only under Flag_FillCount16.
        Kind = Record_NewStyles;
        Fill0 = Fill1 = Line = 0;
        BitPos = (BitPos + 7) & ~7u;
        UInt32 fills = ReadBits(8);
        if (fills == 255 && FillCount16)
            fills = ReadBits(8) | (ReadBits(8) << 8);
        UInt32 lines = ReadBits(8);
        if (lines == 255)
            lines = ReadBits(8) | (ReadBits(8) << 8);
        // The new layer numbers on after all earlier styles: with FillTotal 4 and 3 new fills,
        // FillBase becomes 4 and FillTotal 7.
        FillBase = FillTotal;
        LineBase = LineTotal;
        FillTotal += fills;
        LineTotal += lines;
        FillBits = ReadBits(4);
        LineBits = ReadBits(4);
    }
}

void GMvSwfPathData::PathsIterator::SkipToNextPath()
{
    NewLayer = false;
    // A new-styles record anywhere in the run flags the next path as a new layer; the pen where
    // the run stops is that path's start.
    while (Kind == Record_StyleChange || Kind == Record_NewStyles) {
        if (Kind == Record_NewStyles)
            NewLayer = true;
        ReadRecord();
    }
    StartX = PenX;
    StartY = PenY;
}

void GMvSwfPathData::PathsIterator::GetStyles(UInt32* fill0, UInt32* fill1, UInt32* line) const
{
    *fill0 = Fill0;
    *fill1 = Fill1;
    *line = Line;
}

void GMvSwfPathData::PathsIterator::ApplyEdge()
{
    if (Kind == Record_Line) {
        // Adding through UInt32 makes overflowing coordinates wrap. A curve moves the pen by the
        // control delta plus the anchor delta.
        PenX = SInt32(UInt32(PenX) + UInt32(Delta[0]));
        PenY = SInt32(UInt32(PenY) + UInt32(Delta[1]));
    } else {
        PenX = SInt32(UInt32(PenX) + UInt32(Delta[0]) + UInt32(Delta[2]));
        PenY = SInt32(UInt32(PenY) + UInt32(Delta[1]) + UInt32(Delta[3]));
    }
}

void GMvSwfPathData::PathsIterator::SkipEdges()
{
    while (Kind == Record_Line || Kind == Record_Curve) {
        ApplyEdge();
        ReadRecord();
    }
    SkipToNextPath();
}

UInt32 GMvSwfPathData::PathsIterator::CountEdges() const
{
    // Works on a copy, so the caller's position stays unchanged; only record kinds are counted,
    // without moving the pen.
    PathsIterator copy = *this;
    UInt32 n = 0;
    while (copy.Kind == Record_Line || copy.Kind == Record_Curve) {
        ++n;
        copy.ReadRecord();
    }
    return n;
}

void GMvSwfPathData::EdgesIterator::Next()
{
    // The pen moves to the current edge's end before the next record is read. A non-edge record
    // finishes this iterator and moves the shared paths iterator on.
    Paths.ApplyEdge();
    Paths.ReadRecord();
    if (Paths.Kind != Record_Line && Paths.Kind != Record_Curve) {
        Done = true;
        Paths.SkipToNextPath();
    }
}

void GMvSwfPathData::EdgesIterator::GetRawEdge(SInt32* values, int* count)
{
    *count = Paths.Kind == Record_Curve ? 4 : 2;
    for (int i = 0; i < *count; ++i)
        values[i] = Paths.Delta[i];
    Next();
}

void GMvSwfPathData::EdgesIterator::GetEdge(GMvPathEdge* edge, bool lineAsCurve)
{
    // Absolute points are taken from the pen before Next moves it. Pen (10,0) with curve deltas
    // (5,5,5,-5) gives control (15,5) and anchor (20,0), before scaling. A line drawn as a curve
    // gets its midpoint as control point; otherwise Cx and Cy are left untouched.
    float s = Paths.Scale;
    SInt32 x = Paths.PenX, y = Paths.PenY;
    const SInt32* d = Paths.Delta;
    if (Paths.Kind == Record_Curve) {
        SInt32 cx = SInt32(UInt32(x) + UInt32(d[0])), cy = SInt32(UInt32(y) + UInt32(d[1]));
        edge->Cx = float(cx) * s;
        edge->Cy = float(cy) * s;
        edge->Ax = float(SInt32(UInt32(cx) + UInt32(d[2]))) * s;
        edge->Ay = float(SInt32(UInt32(cy) + UInt32(d[3]))) * s;
        edge->Curve = true;
    } else {
        if (lineAsCurve) {
            edge->Cx = (float(x) + float(d[0]) * 0.5f) * s;
            edge->Cy = (float(y) + float(d[1]) * 0.5f) * s;
        }
        edge->Ax = float(SInt32(UInt32(x) + UInt32(d[0]))) * s;
        edge->Ay = float(SInt32(UInt32(y) + UInt32(d[1]))) * s;
        edge->Curve = lineAsCurve;
    }
    Next();
}
