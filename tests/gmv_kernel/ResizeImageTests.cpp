/*
 * Checks ResizeImage two ways: against an independent floating-point bilinear reference, and
 * against a direct call to GMv_ResizeImageBilinear. The first test fills a padded RGB GImage and
 * resizes it into a 4x4 RGBA image. It then compares every channel with ReferenceSample rounded to
 * nearest. The second test runs kinds -2 to 6 over filled buffers: known kinds must match the
 * direct call, and the others must return 0 and write nothing.
 */
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GMvImageResample.h"
#include "gmv_kernel/ResampleTestImage.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

// Adopt takes over the reference CreateImage returned instead of adding one, so the image dies
// with its last GPtr.
GPtr<GImage> Adopt(GImage* i) { return GPtr<GImage>::Adopt(i); }

TEST(ResizeImage, RgbImageBecomesRgbaTextureSize)
{
    // The texture upload's case: a 3x3 RGB image (rows padded to 12 bytes)
    // scaled into a 4x4 RGBA image; centres fall on exact 1/256 positions.
    GPtr<GImage> rgb = Adopt(GImage::CreateImage(GImageBase::Image_RGB_888, 3, 3));
    GPtr<GImage> rgba = Adopt(GImage::CreateImage(GImageBase::Image_ARGB_8888, 4, 4));
    ASSERT_TRUE(rgb && rgba);
    // A pitch above the 9 packed bytes means padded rows, so source pitch and width times bytes
    // per pixel differ.
    ASSERT_GT(rgb->Pitch, 9u);
    for (UInt32 y = 0; y < 3; ++y)
        for (UInt32 x = 0; x < 3; ++x)
            rgb->SetPixelRGBA(x, y, 0x000000u | (x * 100) | ((y * 100) << 8) | (0x40u << 16));

    ASSERT_EQ(ResizeImage(rgba->pData, 4, 4, (SInt32)rgba->Pitch, rgb->pData, 3, 3, (SInt32)rgb->Pitch,
                          GMv_Resize_RGBToRGBA), 1);

    // The reference gets the same padding (Pitch minus 9), so At reads the copied bytes at the
    // offsets the GImage rows use.
    TestImage src(3, 3, 3, (int)rgb->Pitch - 9);
    src.Bytes.assign(rgb->pData, rgb->pData + rgb->DataSize);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const UByte* p = rgba->GetScanline((UInt32)y) + x * 4;
            // Example for x = 0: p = 0.5*3/4 - 0.5 = -0.125, clamped to 0, so column 0 is read
            // exactly; for x = 3, p = 2.125 reaches the last column.
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(p[c], std::floor(ReferenceSample(src, 4, 4, x, y, c) + 0.5))
                    << x << "," << y << "," << c;
            // The RGB source carries no alpha, so every destination alpha is expected to be 255.
            EXPECT_EQ(p[3], 255);
        }
    // Corners land on the corner pixels.
    EXPECT_EQ(rgba->GetScanline(0)[0], 0);
    EXPECT_EQ(rgba->GetScanline(3)[3 * 4 + 0], 200);
    EXPECT_EQ(rgba->GetScanline(3)[3 * 4 + 1], 200);
    EXPECT_EQ(rgba->GetScanline(3)[3 * 4 + 2], 0x40);
}

TEST(ResizeImage, KnownKindsForwardUnknownKindsDoNothing)
{
    std::vector<UByte> src(4 * 4 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = (UByte)(i * 37 + 5);
    for (int kind = -2; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        // The 0xCD fill shows whether a call wrote anything at all.
        std::vector<UByte> viaImage(7 * 5 * 4, 0xCD), direct(7 * 5 * 4, 0xCD);
        SInt32 result = ResizeImage(viaImage.data(), 7, 5, 28, src.data(), 3, 4, 16, kind);
        bool known = kind >= 0 && kind <= 3;
        EXPECT_EQ(result, known ? 1 : 0);
        if (known) {
            GMv_ResizeImageBilinear(direct.data(), 7, 5, 28, src.data(), 3, 4, 16, kind);
            EXPECT_EQ(viaImage, direct);
            // Without this check, two untouched buffers would also compare equal to each other.
            EXPECT_NE(viaImage, std::vector<UByte>(viaImage.size(), 0xCD));
        } else {
            EXPECT_EQ(viaImage, std::vector<UByte>(viaImage.size(), 0xCD));
        }
    }
}

} // namespace
