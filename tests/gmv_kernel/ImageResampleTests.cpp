/*
 * Checks GMv_ResizeImageBilinear for each of its four kinds against exact bytes and a
 * floating-point reference. Source rows carry SrcPad bytes past their pixels and destination rows
 * carry DestPad bytes, with source and destination pitches chosen to differ. A read of source
 * padding would spoil the compared values, and a write past a destination row's pixels fails
 * ExpectPaddingKept. A successful call returns 1. Empty or negative sizes, unknown kinds and null
 * buffers return 0 and leave the destination untouched.
 */
#include "Gmv/Kernel/GMvImageResample.h"
#include "gmv_kernel/ResampleTestImage.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

const UByte SrcPad = 0xEE;  // padding in source rows: must never be read
const UByte DestPad = 0xCD; // padding in destination rows: must stay

struct KindLayout
{
    // Channels is how many bytes per pixel come from the source; when DestBpp exceeds it, the
    // extra byte is an alpha expected to be 255.
    int Kind, SrcBpp, DestBpp, Channels;
};
const KindLayout Kinds[] = {
    {GMv_Resize_RGB, 3, 3, 3},
    {GMv_Resize_RGBA, 4, 4, 4},
    {GMv_Resize_RGBToRGBA, 3, 4, 3},
    {GMv_Resize_Gray, 1, 1, 1},
};

// Distinct, uneven values per pixel and channel.
TestImage Pattern(int w, int h, int bpp, int padding)
{
    // The last two arguments are the padding per row and its filler byte, which ExpectPaddingKept
    // later reads between Width * Bpp and Pitch.
    TestImage img(w, h, bpp, padding, SrcPad);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c)
                img.At(x, y, c) = (UByte)((x * 53 + y * 97 + c * 71 + 13) % 256);
    return img;
}

SInt32 Resize(TestImage& dest, TestImage& src, int kind)
{
    return GMv_ResizeImageBilinear(dest.Data(), dest.Width, dest.Height, dest.Pitch,
                                   src.Data(), src.Width, src.Height, src.Pitch, kind);
}

void ExpectPaddingKept(const TestImage& dest)
{
    // Only the bytes after each row's pixels are checked; the pixels themselves are left to the
    // value tests.
    for (int y = 0; y < dest.Height; ++y)
        for (int i = dest.Width * dest.Bpp; i < dest.Pitch; ++i)
            ASSERT_EQ(dest.Bytes[(size_t)(y * dest.Pitch + i)], DestPad) << "row " << y << " byte " << i;
}

// Compares every channel with the floating-point reference; tolerance 0
// where all positions are exact multiples of 1/256 of a pixel.
void ExpectMatchesReference(const TestImage& dest, const TestImage& src, const KindLayout& k, double tolerance)
{
    for (int y = 0; y < dest.Height; ++y)
        for (int x = 0; x < dest.Width; ++x) {
            for (int c = 0; c < k.Channels; ++c) {
                // floor(v + 0.5) rounds the reference to the nearest byte, e.g. 63.75 becomes 64.
                double want = std::floor(ReferenceSample(src, dest.Width, dest.Height, x, y, c) + 0.5);
                ASSERT_LE(std::fabs(dest.At(x, y, c) - want), tolerance)
                    << "kind " << k.Kind << " pixel " << x << "," << y << " channel " << c;
            }
            // For GMv_Resize_RGBToRGBA the added fourth byte must be opaque.
            if (k.DestBpp > k.Channels) {
                ASSERT_EQ(dest.At(x, y, k.Channels), 255) << "alpha at " << x << "," << y;
            }
        }
}

TEST(ImageResample, SameSizeCopiesEveryKindUnchanged)
{
    for (const KindLayout& k : Kinds) {
        SCOPED_TRACE(k.Kind);
        TestImage src = Pattern(7, 5, k.SrcBpp, 3);
        // Destination padding 5 against source padding 3 makes the pitches differ, so a plain
        // block copy would misplace rows.
        TestImage dest(7, 5, k.DestBpp, 5, DestPad);
        EXPECT_EQ(Resize(dest, src, k.Kind), 1);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                for (int c = 0; c < k.Channels; ++c)
                    ASSERT_EQ(dest.At(x, y, c), src.At(x, y, c)) << x << "," << y << "," << c;
                if (k.DestBpp > k.Channels) {
                    ASSERT_EQ(dest.At(x, y, 3), 255);
                }
            }
        ExpectPaddingKept(dest);
    }
}

TEST(ImageResample, EnlargedRowRepeatsEdgesAndRoundsWeights)
{
    // Centres of 4 columns over 2 fall at -1/4, 1/4, 3/4, 5/4 source pixels:
    // the outer ones repeat the edge pixels; 255 * 1/4 = 63.75 rounds to 64.
    TestImage src(2, 1, 1);
    src.At(0, 0, 0) = 0;
    src.At(1, 0, 0) = 255;
    TestImage dest(4, 1, 1);
    ASSERT_EQ(Resize(dest, src, GMv_Resize_Gray), 1);
    EXPECT_EQ(dest.Bytes, (std::vector<UByte>{0, 64, 191, 255}));
}

TEST(ImageResample, HalvedGradientAveragesPairs)
{
    // 8 -> 4 columns and 4 -> 2 rows: every centre lies halfway between two
    // source pixels, so each destination pixel is the mean of a 2x2 block.
    TestImage src(8, 4, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            src.At(x, y, 0) = (UByte)(x * 10 + y * 40);
    TestImage dest(4, 2, 1);
    ASSERT_EQ(Resize(dest, src, GMv_Resize_Gray), 1);
    // E.g. the first output pixel averages 0, 10, 40 and 50 to 25; the next averages 20, 30, 60
    // and 70 to 45.
    EXPECT_EQ(dest.Bytes, (std::vector<UByte>{25, 45, 65, 85, 105, 125, 145, 165}));
}

TEST(ImageResample, EveryKindMatchesBilinearReferenceWithPaddedRows)
{
    struct Size { int sw, sh, dw, dh; };
    // Exact 1/256 positions: enlargements by 2 and 4, reductions by 2.
    const Size sizes[] = {{3, 2, 6, 4}, {2, 3, 8, 12}, {6, 4, 3, 2}, {1, 1, 5, 3}, {5, 1, 10, 2}};
    for (const KindLayout& k : Kinds)
        for (const Size& s : sizes) {
            SCOPED_TRACE(testing::Message() << "kind " << k.Kind << " " << s.sw << "x" << s.sh
                                            << " -> " << s.dw << "x" << s.dh);
            TestImage src = Pattern(s.sw, s.sh, k.SrcBpp, 2);
            TestImage dest(s.dw, s.dh, k.DestBpp, 3, DestPad);
            ASSERT_EQ(Resize(dest, src, k.Kind), 1);
            ExpectMatchesReference(dest, src, k, 0);
            ExpectPaddingKept(dest);
        }
}

TEST(ImageResample, UnevenRatiosDoNotDriftAlongLongRows)
{
    // Alternating black and white columns: a position off by a whole source
    // pixel anywhere along the row changes the value by far more than 2.
    struct Size { int sw, dw; };
    // Ratios near 1 and near 4 both ways, over rows long enough for an accumulated rounding error
    // in the step to reach a whole pixel.
    const Size sizes[] = {{1000, 999}, {999, 1000}, {257, 1031}, {1031, 257}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.sw << " -> " << s.dw);
        TestImage src(s.sw, 3, 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < s.sw; ++x)
                src.At(x, y, 0) = (x & 1) ? 255 : 0;
        TestImage dest(s.dw, 3, 1);
        ASSERT_EQ(Resize(dest, src, GMv_Resize_Gray), 1);
        // Kinds[3] is the grey layout; a tolerance of 2 allows for positions that are not exact
        // multiples of 1/256.
        ExpectMatchesReference(dest, src, Kinds[3], 2);
    }
}

TEST(ImageResample, NothingWrittenForEmptySizesUnknownKindsOrMissingBuffers)
{
    struct Case { int dw, dh, sw, sh, kind; bool nullDest, nullSrc; };
    // Eight cases with a zero or negative size, two with the unknown kinds 4 and -1, and two with
    // a null buffer.
    const Case cases[] = {
        {0, 2, 2, 2, 1, false, false},  {2, 0, 2, 2, 1, false, false},
        {2, 2, 0, 2, 1, false, false},  {2, 2, 2, 0, 1, false, false},
        {-1, 2, 2, 2, 1, false, false}, {2, -3, 2, 2, 1, false, false},
        {2, 2, -2, 2, 1, false, false}, {2, 2, 2, -1, 1, false, false},
        {2, 2, 2, 2, 4, false, false},  {2, 2, 2, 2, -1, false, false},
        {2, 2, 2, 2, 1, true, false},   {2, 2, 2, 2, 1, false, true},
    };
    TestImage src = Pattern(2, 2, 4, 0);
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.dw << "x" << t.dh << " from " << t.sw << "x" << t.sh
                                        << " kind " << t.kind);
        TestImage dest(4, 4, 4, 0, DestPad);
        // Pitches 16 and 8 fit the 4x4x4 destination and the 2x2x4 source.
        SInt32 result = GMv_ResizeImageBilinear(t.nullDest ? nullptr : dest.Data(), t.dw, t.dh, 16,
                                                t.nullSrc ? nullptr : src.Data(), t.sw, t.sh, 8, t.kind);
        EXPECT_EQ(result, 0);
        // All 64 destination bytes must still hold their filler.
        EXPECT_EQ(dest.Bytes, std::vector<UByte>(64, DestPad));
    }
}

} // namespace
