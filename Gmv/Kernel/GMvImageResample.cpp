/*
 * Bilinearly resizes an 8-bit image with 1, 3 or 4 channels, or widens RGB to RGBA with alpha 255.
 * GMv_ResizeImageBilinear checks its arguments and computes each destination column's 8.8
 * fixed-point source position once. It then runs the ResampleRows instance for the pixel layout,
 * which steps through rows with its own CentreStepper and blends four neighbouring source pixels.
 * It returns 1 on success, or 0 without writing anything on bad arguments or a failed allocation.
 */
#include "Gmv/Kernel/GMvImageResample.h"
#include "Gmv/Kernel/GMemory.h"

namespace {

// Walks the centres of destination pixels across one source axis in 8.8
// fixed point; the remainder term keeps the error from building up over a
// long row. Arithmetic is 64-bit so that wide images cannot overflow.
class CentreStepper
{
public:
    // The step src*256/dest is split into a whole Lift and a remainder Rem. A zero remainder is
    // rewritten as Lift-1 plus a full destSize, so the carry in Next still fires. For src 4 and
    // dest 2, this gives Lift 511, Rem 2, Mod 0 and Pos 256, and Next returns 128 and then 640,
    // that is 0.5 and 2.5 source pixels.
    CentreStepper(SInt64 srcSize, SInt64 destSize)
        : DestSize(destSize),
          Lift(srcSize * 256 / destSize),
          Rem(srcSize * 256 % destSize),
          Pos(srcSize * 128 / destSize)
    {
        if (Rem <= 0) {
            Lift -= 1;
            Rem += destSize;
        }
        Mod = Rem - destSize;
    }

    // Source position of the current centre minus half a pixel, then steps.
    SInt64 Next()
    {
        // Subtracting half a pixel (128) gives a coordinate whose integer part is the left or
        // upper pixel and whose low byte is the weight. When upscaling it can go negative: src 2
        // and dest 4 give -64, 64, 192 and 320.
        SInt64 position = Pos - 128;
        Pos += Lift;
        Mod += Rem;
        // Mod gathers Rem on each step; each time it crosses 0, one extra unit is added to Pos and
        // destSize is taken off Mod.
        if (Mod > 0) {
            Mod -= DestSize;
            Pos += 1;
        }
        return position;
    }

private:
    SInt64 DestSize;
    SInt64 Lift;
    SInt64 Rem;
    SInt64 Pos;
    SInt64 Mod = 0;
};

inline UByte Blend(UInt32 p00, UInt32 p10, UInt32 p01, UInt32 p11, UInt32 a, UInt32 b)
{
    // The four weights sum to 65536, so adding 32768 and shifting by 16 rounds to nearest. With a
    // 128, b 0, p00 0 and p10 255, the result is 128.
    return (UByte)((p00 * (256 - a) * (256 - b) + p10 * a * (256 - b) +
                    p01 * (256 - a) * b + p11 * a * b + 32768) >> 16);
}

template <int SrcBpp, int DestBpp, int Channels>
void ResampleRows(UByte* pdest, SInt32 destWidth, SInt32 destHeight, SPInt destPitch,
                  const UByte* psrc, SInt32 srcWidth, SInt32 srcHeight, SPInt srcPitch,
                  const SInt64* columns)
{
    const SInt64 lastColumn = srcWidth - 1;
    const SInt64 lastRow = srcHeight - 1;
    CentreStepper rows(srcHeight, destHeight);

    for (SInt32 y = 0; y < destHeight; ++y) {
        const SInt64 r = rows.Next();
        SInt64 upper = r >> 8;
        SInt64 lower = upper + 1;
        // lower is computed before clamping, so a negative r (upper -1) blends row 0 with itself;
        // at the bottom both rows clamp to lastRow.
        if (upper < 0) upper = 0;
        if (upper > lastRow) upper = lastRow;
        if (lower > lastRow) lower = lastRow;
        const UInt32 b = (UInt32)(r & 255);

        const UByte* upperRow = psrc + (SPInt)upper * srcPitch;
        const UByte* lowerRow = psrc + (SPInt)lower * srcPitch;
        UByte* out = pdest + (SPInt)y * destPitch;

        auto writePixel = [&](SInt64 left, SInt64 right, UInt32 a) {
            const UByte* p00 = upperRow + (SPInt)left * SrcBpp;
            const UByte* p10 = upperRow + (SPInt)right * SrcBpp;
            const UByte* p01 = lowerRow + (SPInt)left * SrcBpp;
            const UByte* p11 = lowerRow + (SPInt)right * SrcBpp;
            for (int c = 0; c < Channels; ++c)
                out[c] = Blend(p00[c], p10[c], p01[c], p11[c], a, b);
            if (DestBpp > Channels)
                out[Channels] = 255;
            out += DestBpp;
        };

        // Three runs: left of the first source centre, between centres, and
        // right of the last one; the outer runs repeat the edge column.
        SInt32 x = 0;
        for (; x < destWidth && columns[x] < 0; ++x)
            writePixel(0, 0, 0);
        // This run stops once the left column reaches the last one, so left + 1 never passes
        // lastColumn. Because Lift is never negative, columns never decrease with x, and no later
        // column falls back into an earlier run.
        for (; x < destWidth && (columns[x] >> 8) < lastColumn; ++x)
            writePixel(columns[x] >> 8, (columns[x] >> 8) + 1, (UInt32)(columns[x] & 255));
        for (; x < destWidth; ++x)
            writePixel(lastColumn, lastColumn, 0);
    }
}

} // namespace

SInt32 GMv_ResizeImageBilinear(UByte* pdest, SInt32 destWidth, SInt32 destHeight, SInt32 destPitch,
                               const UByte* psrc, SInt32 srcWidth, SInt32 srcHeight, SInt32 srcPitch,
                               SInt32 kind)
{
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    if (kind < GMv_Resize_RGB || kind > GMv_Resize_Gray || !pdest || !psrc)
        return 0;

    // Source position of every destination column, computed once per image.
    SInt64* columns = static_cast<SInt64*>(GMemory::Alloc(sizeof(SInt64) * (UPInt)destWidth));
    if (!columns)
        return 0;
    CentreStepper stepper(srcWidth, destWidth);
    for (SInt32 x = 0; x < destWidth; ++x)
        columns[x] = stepper.Next();

    switch (kind) {
    case GMv_Resize_RGB:
        ResampleRows<3, 3, 3>(pdest, destWidth, destHeight, destPitch, psrc, srcWidth, srcHeight, srcPitch, columns);
        break;
    case GMv_Resize_RGBA:
        ResampleRows<4, 4, 4>(pdest, destWidth, destHeight, destPitch, psrc, srcWidth, srcHeight, srcPitch, columns);
        break;
    case GMv_Resize_RGBToRGBA:
        ResampleRows<3, 4, 3>(pdest, destWidth, destHeight, destPitch, psrc, srcWidth, srcHeight, srcPitch, columns);
        break;
    case GMv_Resize_Gray:
        ResampleRows<1, 1, 1>(pdest, destWidth, destHeight, destPitch, psrc, srcWidth, srcHeight, srcPitch, columns);
        break;
    }
    GMemory::Free(columns);
    return 1;
}
