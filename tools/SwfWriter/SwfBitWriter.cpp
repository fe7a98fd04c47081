/*
 * Writes SWF data as bytes and bit fields. Bits collect MSB-first in current_, and bitCount_
 * counts how many are pending. Every byte-level write first calls Align, which flushes a partial
 * byte padded with zero low bits. Multi-byte integers are built from U8 in little-endian order.
 * Rectangles, matrices and colour transforms pick the smallest field width from SignedBits. Data
 * and Take align before exposing the bytes, and PatchU16/PatchU32 rewrite fields that have already
 * been flushed.
 */
#include "tools/SwfWriter/SwfBitWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv { namespace swf {

unsigned BitWriter::UnsignedBits(uint32_t v) {
    unsigned n = 0;
    // Returns the position of the highest set bit: 0 gives 0, and 5 (binary 101) gives 3.
    while (v) { ++n; v >>= 1; }
    return n;
}

unsigned BitWriter::SignedBits(int32_t v) {
    if (v == 0) return 0;
    // For negatives, ~v equals the magnitude minus one, plus one bit for the sign. So -1 needs 1
    // bit, -4 needs 3 (100), and 5 needs 4 (0101).
    uint32_t mag = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return UnsignedBits(mag) + 1;
}

void BitWriter::WriteUB(unsigned bits, uint32_t value) {
    for (unsigned i = bits; i > 0; --i) {
        // Writes from the highest of the requested bits down, and ignores bits above the width.
        // WriteUB(3, 5) on an empty accumulator leaves current_ = 0xA0 and bitCount_ = 3.
        unsigned bit = (value >> (i - 1)) & 1u;
        current_ = static_cast<uint8_t>(current_ | (bit << (7 - bitCount_)));
        if (++bitCount_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            bitCount_ = 0;
        }
    }
}

void BitWriter::WriteSB(unsigned bits, int32_t value) {
    // The mask cuts the value to the field width, and 32 bits is special-cased because 1u << 32 is
    // undefined. WriteSB(3, -3) writes 101.
    WriteUB(bits, static_cast<uint32_t>(value) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1)));
}

void BitWriter::WriteFB(unsigned bits, double value) {
    // Scales by 65536 and rounds, so 1.5 becomes 98304.
    WriteSB(bits, static_cast<int32_t>(std::lround(value * 65536.0)));
}

void BitWriter::Align() {
    if (bitCount_) {
        // The bits below the written ones are already zero, because current_ is reset after each
        // flush.
        bytes_.push_back(current_);
        current_ = 0;
        bitCount_ = 0;
    }
}

void BitWriter::U8(uint8_t v) { Align(); bytes_.push_back(v); }
// Writes the low byte first, so 0x1234 becomes 34 12.
void BitWriter::U16(uint16_t v) { U8(v & 0xFF); U8(v >> 8); }
void BitWriter::U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }

void BitWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
}

void BitWriter::F64Swf(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // The high 32-bit word comes first, with each word itself little-endian.
    U32(static_cast<uint32_t>(bits >> 32));
    U32(static_cast<uint32_t>(bits));
}

void BitWriter::Append(const Bytes& b) { Align(); bytes_.insert(bytes_.end(), b.begin(), b.end()); }
void BitWriter::Append(const void* data, size_t size) {
    Align();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

void BitWriter::String(const std::string& s) { Append(s.data(), s.size()); U8(0); }

void BitWriter::LengthString(const std::string& s) {
    U8(static_cast<uint8_t>(s.size()));
    Append(s.data(), std::min<size_t>(s.size(), 255));
}

void BitWriter::WriteRect(const Rect& r) { WriteRect(r, 0); }

void BitWriter::WriteRect(const Rect& r, unsigned forceBits) {
    Align();
    unsigned n = forceBits;
    if (!n) {
        // All four values share one 5-bit width. For example, xMax 11000 needs 15 bits, so 5+60
        // bits are padded to 9 bytes.
        n = std::max({SignedBits(r.xMin), SignedBits(r.xMax), SignedBits(r.yMin), SignedBits(r.yMax)});
    }
    WriteUB(5, n);
    WriteSB(n, r.xMin);
    WriteSB(n, r.xMax);
    WriteSB(n, r.yMin);
    WriteSB(n, r.yMax);
    Align();
}

void BitWriter::WriteMatrix(const Matrix& m) {
    Align();
    // An identity scale of 0x10000 on both axes is left out unless forceScale is set.
    bool hasScale = m.forceScale || m.scaleX != 0x10000 || m.scaleY != 0x10000;
    WriteUB(1, hasScale);
    if (hasScale) {
        unsigned n = std::max(SignedBits(m.scaleX), SignedBits(m.scaleY));
        WriteUB(5, n);
        WriteSB(n, m.scaleX);
        WriteSB(n, m.scaleY);
    }
    bool hasRotate = m.forceRotate || m.rotateSkew0 || m.rotateSkew1;
    WriteUB(1, hasRotate);
    if (hasRotate) {
        unsigned n = std::max(SignedBits(m.rotateSkew0), SignedBits(m.rotateSkew1));
        WriteUB(5, n);
        WriteSB(n, m.rotateSkew0);
        WriteSB(n, m.rotateSkew1);
    }
    // The translation field is always present. With both values zero only the 5-bit zero count is
    // written.
    unsigned n = std::max(SignedBits(m.translateX), SignedBits(m.translateY));
    WriteUB(5, n);
    if (n) {
        WriteSB(n, m.translateX);
        WriteSB(n, m.translateY);
    }
    Align();
}

static void WriteCxformTerms(BitWriter& w, const Cxform& c, int channels) {
    w.Align();
    // Only the enabled term sets count toward the width, which must fit the 4-bit count field (at
    // most 15).
    unsigned n = 0;
    for (int i = 0; i < channels; ++i) {
        if (c.hasMult) n = std::max(n, BitWriter::SignedBits(c.mult[i]));
        if (c.hasAdd) n = std::max(n, BitWriter::SignedBits(c.add[i]));
    }
    // The add flag comes before the mult flag, but the multipliers are written before the addends.
    w.WriteUB(1, c.hasAdd);
    w.WriteUB(1, c.hasMult);
    w.WriteUB(4, n);
    if (c.hasMult)
        for (int i = 0; i < channels; ++i) w.WriteSB(n, c.mult[i]);
    if (c.hasAdd)
        for (int i = 0; i < channels; ++i) w.WriteSB(n, c.add[i]);
    w.Align();
}

void BitWriter::WriteCxform(const Cxform& c) { WriteCxformTerms(*this, c, 3); }
void BitWriter::WriteCxformWithAlpha(const Cxform& c) { WriteCxformTerms(*this, c, 4); }

void BitWriter::WriteRgb(uint8_t r, uint8_t g, uint8_t b) { U8(r); U8(g); U8(b); }
void BitWriter::WriteRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { WriteRgb(r, g, b); U8(a); }

const Bytes& BitWriter::Data() { Align(); return bytes_; }

Bytes BitWriter::Take() {
    Align();
    Bytes out;
    // Swapping leaves bytes_ empty, so the writer can start a new record.
    out.swap(bytes_);
    return out;
}

void BitWriter::PatchU16(size_t pos, uint16_t v) {
    // at() throws std::out_of_range if the field has not yet been flushed.
    bytes_.at(pos) = v & 0xFF;
    bytes_.at(pos + 1) = v >> 8;
}

void BitWriter::PatchU32(size_t pos, uint32_t v) {
    PatchU16(pos, v & 0xFFFF);
    PatchU16(pos + 2, v >> 16);
}

}}  // namespace qv::swf
