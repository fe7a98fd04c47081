// The compact font format: a whole font (name, metrics, glyph outlines,
// code table, kerning) in one byte block with variable-length integers and
// sixteen packed edge kinds. GMvFontCompactor writes it; GMvCompactedFont
// reads it in place.
//
// Layout: name and a 0 byte; flags, nominal size (UInt16); ascent, descent,
// leading (SInt16); glyph count, glyph data size (UInt32); the glyph data;
// the glyph table (code UInt16, advance UInt16, record position UInt32 per
// glyph, codes ascending); the kerning pair count (UInt30) and the pairs
// (code 1, code 2 UInt16, adjustment SInt16, sorted). All little-endian.
//
// Glyph record: bounds as four SInt15, contour count UInt15, then per
// contour a start point (two SInt15) and a UInt30 e: e even, e / 2 edge
// records follow; e odd, (e - 1) / 2 is the position of another contour's
// UInt30 whose edges this one shares.
#pragma once

#include "Gmv/Kernel/GTypes.h"

namespace GMvCompactFont {

enum : int { NoContoursMin = 16383 };

// ---- writing (into a plain byte sink)
// Sink: anything with PushBack(UByte).
template <class Sink>
void WriteUInt16(Sink& out, UInt32 v)
{
    out.PushBack((UByte)v);
    out.PushBack((UByte)(v >> 8));
}

template <class Sink>
void WriteUInt32(Sink& out, UInt32 v)
{
    WriteUInt16(out, v & 0xFFFF);
    WriteUInt16(out, v >> 16);
}

// Values outside -16384..16383 are saturated.
template <class Sink>
void WriteSInt15(Sink& out, SInt32 v)
{
    v = v < -16384 ? -16384 : (v > 16383 ? 16383 : v);
    if (v >= -64 && v <= 63) {
        out.PushBack((UByte)((UInt32)v << 1));
    } else {
        out.PushBack((UByte)((((UInt32)v & 127) << 1) | 1));
        out.PushBack((UByte)(v >> 7));
    }
}

template <class Sink>
void WriteUInt15(Sink& out, UInt32 v)
{
    v &= 0x7FFF;
    if (v < 128) {
        out.PushBack((UByte)(v << 1));
    } else {
        out.PushBack((UByte)(((v & 127) << 1) | 1));
        out.PushBack((UByte)(v >> 7));
    }
}

template <class Sink>
void WriteUInt30(Sink& out, UInt32 v)
{
    v &= 0x3FFFFFFF;
    unsigned n = v < 64 ? 0 : v < 16384 ? 1 : v < 4194304 ? 2 : 3;
    UInt32 word = (v << 2) | n;
    for (unsigned i = 0; i <= n; ++i)
        out.PushBack((UByte)(word >> (8 * i)));
}

// Edge records. A line goes from the current point p to p + (dx, dy); a
// curve's control point is p + (cdx, cdy) and its anchor control + (adx, ady).
struct Edge
{
    enum Type { Line, Curve };
    Type Kind;
    SInt32 V[4];  // dx, dy or cdx, cdy, adx, ady
};

// Encodes the edge in the smallest kind that holds its values; returns the
// byte count written to out (at most 10).
unsigned EncodeEdge(const Edge& e, UByte* out);
// Decodes one edge of at most avail bytes; 0 when they do not hold it.
unsigned DecodeEdge(const UByte* in, UPInt avail, Edge* e);
// Byte length of the record whose first byte is b.
unsigned EdgeRecordSize(UByte first);

// ---- reading from a block (bounds-checked: false past the end)
class Reader
{
public:
    // data(i) gives byte i of the block.
    template <class Container>
    static Reader Over(const Container& c)
    {
        return Reader(&Fetch<Container>, &c, c.GetSize());
    }

    static Reader Empty() { return Reader(nullptr, nullptr, 0); }

    UPInt GetSize() const { return Size; }
    bool ReadU8(UPInt* pos, UInt32* v) const;
    bool ReadU16(UPInt* pos, UInt32* v) const;
    bool ReadS16(UPInt* pos, SInt32* v) const;
    bool ReadU32(UPInt* pos, UInt32* v) const;
    bool ReadSInt15(UPInt* pos, SInt32* v) const;
    bool ReadUInt15(UPInt* pos, UInt32* v) const;
    bool ReadUInt30(UPInt* pos, UInt32* v) const;
    bool ReadEdge(UPInt* pos, Edge* e) const;
    UByte At(UPInt i) const { return Get(Source, i); }

private:
    typedef UByte (*FetchFn)(const void*, UPInt);
    template <class Container>
    static UByte Fetch(const void* c, UPInt i) { return (*static_cast<const Container*>(c))[i]; }
    Reader(FetchFn f, const void* src, UPInt size) : Get(f), Source(src), Size(size) {}

    FetchFn Get;
    const void* Source;
    UPInt Size;
};

} // namespace GMvCompactFont
