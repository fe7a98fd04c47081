/*
 * Encodes and decodes the packed edge records of the compact font format, and reads the format's
 * fixed-size and variable-length integers from a block through bounds-checked Reader methods. An
 * edge record starts with a 4-bit kind in the low bits of its first byte. The kind table maps that
 * kind to how many values follow and at what bit width. EncodeEdge picks the narrowest kind that
 * holds the values, DecodeEdge reverses it, and EdgeRecordSize gives a record's length from its
 * first byte alone. Reader::ReadEdge chains these: it sizes the record, checks that the block
 * holds it, copies and decodes it, and only then advances the position.
 */
#include "Gmv/Text/GMvCompactFontFormat.h"

namespace GMvCompactFont {

namespace {

// Kind -> {value count, bit width}.
struct KindInfo { unsigned Values, Width; };
// Kinds 0-1 hold only dx, 2-3 only dy, 4-7 both deltas of a line, and 8-15 the four values of a
// curve. Widths grow within each group, so the first kind that fits is also the shortest record.
const KindInfo kKinds[16] = {
    {1, 12}, {1, 20}, {1, 12}, {1, 20},                    // horizontal, vertical
    {2, 6}, {2, 10}, {2, 14}, {2, 18},                     // lines
    {4, 5}, {4, 7}, {4, 9}, {4, 11}, {4, 13}, {4, 15}, {4, 17}, {4, 19},  // curves
};

// True when v fits width-bit two's complement; for width 12, lim is 2048 and the accepted range is
// -2048..2047.
bool Fits(SInt32 v, unsigned width)
{
    SInt32 lim = 1 << (width - 1);
    return v >= -lim && v < lim;
}

unsigned ByteCount(unsigned kind)
{
    // A 4-bit kind header plus the values, rounded up to whole bytes. Kind 0 takes 4 + 12 = 16
    // bits (2 bytes), kind 8 takes 4 + 4 * 5 = 24 bits (3 bytes), and kind 15 takes 4 + 4 * 19 =
    // 80 bits (10 bytes, the largest).
    return (4 + kKinds[kind].Values * kKinds[kind].Width + 7) / 8;
}

} // namespace

unsigned EdgeRecordSize(UByte first)
{
    // Only the low four bits of the first byte matter, so any byte gives a length from 2 to 10.
    return ByteCount(first & 15);
}

unsigned EncodeEdge(const Edge& e, UByte* out)
{
    unsigned kind;
    SInt32 values[4];
    unsigned count;
    if (e.Kind == Edge::Curve) {
        count = 4;
        for (unsigned i = 0; i < 4; ++i)
            values[i] = e.V[i];
        kind = 15;
        // Curve kinds 8..14 are tried in order; all four values must fit the width, otherwise kind
        // 15 with 19 bits is used.
        for (unsigned k = 8; k < 15; ++k) {
            bool ok = true;
            for (unsigned i = 0; i < 4; ++i)
                ok = ok && Fits(values[i], kKinds[k].Width);
            if (ok) {
                kind = k;
                break;
            }
        }
    } else if (e.V[0] == 0) {
        count = 1;
        values[0] = e.V[1];
        kind = Fits(values[0], 12) ? 2 : 3;
    } else if (e.V[1] == 0) {
        count = 1;
        values[0] = e.V[0];
        kind = Fits(values[0], 12) ? 0 : 1;
    } else {
        count = 2;
        values[0] = e.V[0];
        values[1] = e.V[1];
        kind = 7;
        // Both deltas must fit the same width; kinds 4..6 are tried, and kind 7 with 18 bits is
        // the fallback.
        for (unsigned k = 4; k < 7; ++k)
            if (Fits(values[0], kKinds[k].Width) && Fits(values[1], kKinds[k].Width)) {
                kind = k;
                break;
            }
    }
    // A little-endian bit string: the kind in bits 0-3, then the values,
    // each cut to the kind's width in two's complement.
    const unsigned width = kKinds[kind].Width, bytes = ByteCount(kind);
    // The buffer must start zeroed because put only ORs in the 1 bits.
    for (unsigned i = 0; i < bytes; ++i)
        out[i] = 0;
    unsigned pos = 0;
    // Writes the low w bits of v least significant first at the running bit position; for kind 5,
    // bits 0-3 of byte 0 become 1, 0, 1, 0 (the value 5).
    auto put = [&](UInt32 v, unsigned w) {
        for (unsigned b = 0; b < w; ++b, ++pos)
            if ((v >> b) & 1)
                out[pos / 8] |= (UByte)(1u << (pos % 8));
    };
    put(kind, 4);
    for (unsigned i = 0; i < count; ++i)
        put((UInt32)values[i], width);
    return bytes;
}

unsigned DecodeEdge(const UByte* in, UPInt avail, Edge* e)
{
    if (avail < 1)
        return 0;
    // The kind alone sets the record length, so it is read before checking that avail covers the
    // whole record.
    unsigned kind = in[0] & 15;
    unsigned bytes = ByteCount(kind);
    if (avail < bytes)
        return 0;
    unsigned width = kKinds[kind].Width, count = kKinds[kind].Values;
    unsigned pos = 4;
    SInt32 values[4] = {0, 0, 0, 0};
    for (unsigned i = 0; i < count; ++i) {
        UInt32 v = 0;
        for (unsigned b = 0; b < width; ++b, ++pos)
            if ((in[pos / 8] >> (pos % 8)) & 1)
                v |= 1u << b;
        // When the top bit of the field is set, all bits above it are filled; width 6 with the
        // bits 111101 (61) becomes -3.
        if (v & (1u << (width - 1)))
            v |= ~((1u << width) - 1);  // sign-extend
        values[i] = (SInt32)v;
    }
    // Horizontal and vertical kinds become lines with the other delta 0; unused slots stay 0
    // because values starts zeroed.
    if (kind < 2) {
        *e = Edge{Edge::Line, {values[0], 0, 0, 0}};
    } else if (kind < 4) {
        *e = Edge{Edge::Line, {0, values[0], 0, 0}};
    } else if (kind < 8) {
        *e = Edge{Edge::Line, {values[0], values[1], 0, 0}};
    } else {
        *e = Edge{Edge::Curve, {values[0], values[1], values[2], values[3]}};
    }
    return bytes;
}

// ---- reader ---------------------------------------------------------------------------

bool Reader::ReadU8(UPInt* pos, UInt32* v) const
{
    // The position advances only when a byte was read.
    if (*pos >= Size)
        return false;
    *v = At((*pos)++);
    return true;
}

bool Reader::ReadU16(UPInt* pos, UInt32* v) const
{
    // Little-endian: the byte at *pos is the low half.
    if (*pos + 2 > Size)
        return false;
    *v = (UInt32)At(*pos) | ((UInt32)At(*pos + 1) << 8);
    *pos += 2;
    return true;
}

bool Reader::ReadS16(UPInt* pos, SInt32* v) const
{
    UInt32 u;
    // The cast to SInt16 sign-extends, so 0xFFFE reads as -2.
    if (!ReadU16(pos, &u))
        return false;
    *v = (SInt16)u;
    return true;
}

bool Reader::ReadU32(UPInt* pos, UInt32* v) const
{
    UInt32 lo, hi;
    // Checking all four bytes first means a short block fails before either half is read, leaving
    // the position untouched.
    if (*pos + 4 > Size || !ReadU16(pos, &lo) || !ReadU16(pos, &hi))
        return false;
    *v = lo | (hi << 16);
    return true;
}

// A set low bit in the first byte means a second byte follows. With one byte the value is the
// byte's signed high seven bits (-64..63). With two bytes it is the signed second byte times 128
// plus the first byte's seven bits; -100 is stored as 57, 0xFF and read back as -1 * 128 + 28.
bool Reader::ReadSInt15(UPInt* pos, SInt32* v) const
{
    UInt32 b0;
    if (!ReadU8(pos, &b0))
        return false;
    // If the second byte is missing, the position is still past the first byte when false is
    // returned.
    if (!(b0 & 1)) {
        *v = (SInt32)(SByte)b0 >> 1;
        return true;
    }
    UInt32 b1;
    if (!ReadU8(pos, &b1))
        return false;
    *v = (SInt32)(SByte)b1 * 128 + (SInt32)(b0 >> 1);
    return true;
}

// Same layout as ReadSInt15 but unsigned; 300 is stored as 89, 2 and read back as 2 * 128 + 44.
bool Reader::ReadUInt15(UPInt* pos, UInt32* v) const
{
    UInt32 b0;
    if (!ReadU8(pos, &b0))
        return false;
    if (!(b0 & 1)) {
        *v = b0 >> 1;
        return true;
    }
    UInt32 b1;
    if (!ReadU8(pos, &b1))
        return false;
    *v = b1 * 128 + (b0 >> 1);
    return true;
}

// The low two bits of the first byte count the extra bytes (0..3); the little-endian word is
// shifted right by 2 to drop them. 100 is stored as 0x91, 0x01: n = 1, word 0x191, and 0x191 >> 2
// = 100.
bool Reader::ReadUInt30(UPInt* pos, UInt32* v) const
{
    UInt32 b0;
    if (!ReadU8(pos, &b0))
        return false;
    unsigned n = b0 & 3;
    UInt32 word = b0;
    for (unsigned i = 1; i <= n; ++i) {
        UInt32 b;
        if (!ReadU8(pos, &b))
            return false;
        word |= b << (8 * i);
    }
    *v = word >> 2;
    return true;
}

bool Reader::ReadEdge(UPInt* pos, Edge* e) const
{
    if (*pos >= Size)
        return false;
    // Ten bytes hold the longest record (kind 15).
    UByte bytes[10];
    unsigned n = EdgeRecordSize(At(*pos));
    // The whole record must lie inside the block before any byte is copied, so DecodeEdge sees
    // exactly n bytes.
    if (*pos + n > Size)
        return false;
    for (unsigned i = 0; i < n; ++i)
        bytes[i] = At(*pos + i);
    // The position advances only after a successful decode.
    if (!DecodeEdge(bytes, n, e))
        return false;
    *pos += n;
    return true;
}

} // namespace GMvCompactFont
