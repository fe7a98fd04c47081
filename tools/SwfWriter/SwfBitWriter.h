#pragma once
// Little-endian byte writer with an MSB-first bit accumulator, the encoding
// of SWF records. Every byte-aligned write first flushes pending bits.
#include <cstdint>
#include <string>
#include <vector>

namespace qv { namespace swf {

using Bytes = std::vector<uint8_t>;

// A 2D matrix as stored in SWF: scale and rotate terms in 16.16 fixed point
// (already multiplied by 65536), translation in twips.
struct Matrix {
    int32_t scaleX = 0x10000, scaleY = 0x10000;
    int32_t rotateSkew0 = 0, rotateSkew1 = 0;
    int32_t translateX = 0, translateY = 0;
    bool forceScale = false, forceRotate = false;
};

// A colour transform: multipliers in 8.8 fixed point (256 = 1.0), addends as
// written. Order red, green, blue, alpha.
struct Cxform {
    bool hasMult = false, hasAdd = false;
    int32_t mult[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
};

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

class BitWriter {
public:
    // Bits needed to hold v as an unsigned / two's-complement field.
    static unsigned UnsignedBits(uint32_t v);
    static unsigned SignedBits(int32_t v);

    void WriteUB(unsigned bits, uint32_t value);
    void WriteSB(unsigned bits, int32_t value);
    // 16.16 fixed point value given as a double.
    void WriteFB(unsigned bits, double value);
    void Align();

    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void F32(float v);
    void F64Swf(double v);  // SWF action doubles: high word first
    void Append(const Bytes& bytes);
    void Append(const void* data, size_t size);
    void String(const std::string& s);          // zero-terminated
    void LengthString(const std::string& s);    // UI8 length, then bytes

    void WriteRect(const Rect& r);
    // Writes the smallest field size unless forceBits is non-zero.
    void WriteRect(const Rect& r, unsigned forceBits);
    void WriteMatrix(const Matrix& m);
    void WriteCxform(const Cxform& c);          // without alpha
    void WriteCxformWithAlpha(const Cxform& c);
    void WriteRgb(uint8_t r, uint8_t g, uint8_t b);
    void WriteRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    size_t Size() const { return bytes_.size() + (bitCount_ ? 1 : 0); }
    // Aligns, then returns the bytes written so far.
    const Bytes& Data();
    Bytes Take();
    // Patches an already written little-endian 16/32-bit field.
    void PatchU16(size_t pos, uint16_t v);
    void PatchU32(size_t pos, uint32_t v);

private:
    Bytes bytes_;
    uint8_t current_ = 0;
    unsigned bitCount_ = 0;
};

}}  // namespace qv::swf
