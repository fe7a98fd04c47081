// Gradients (ramp, image size, image, key) and the style records' copies
// and morph interpolation.
#include "Gmv/Shapes/GMvFillStyle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

GPtr<GMvGradientData> Gradient(UByte type, std::vector<std::pair<int, UInt32>> records, bool linearRGB = false)
{
    // Builds one gradient record per pair, in the order given, with the ratio narrowed to a byte
    // and the colour taken as a raw 32-bit value.
    GPtr<GMvGradientData> g = GPtr<GMvGradientData>::Adopt(new GMvGradientData(type, UInt16(records.size()), linearRGB));
    for (size_t i = 0; i < records.size(); ++i) {
        g->GetRecord(unsigned(i)).Ratio = UByte(records[i].first);
        g->GetRecord(unsigned(i)).Color = GColor(records[i].second);
    }
    return g;
}

// Raw colours with alpha in the top byte, then red, green and blue; the alpha case below depends
// on this layout.
const UInt32 Red = 0xFFFF0000, Blue = 0xFF0000FF, Black = 0xFF000000, White = 0xFFFFFFFF;

}  // namespace

TEST(GMvGradientTest, RampsForEveryRecordLayout)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, UInt32>> records;
        std::vector<std::pair<int, UInt32>> expected;  // entry, colour
    };
    // These expectations put each entry k at the colour one ratio step past k. Red to blue
    // therefore gives entry 0 = 0xFFFE0001 (red 254, blue 1), and entry 254 is already pure blue.
    // Alpha 0 to 255 over ratios 0..2 gives 127.5 at entry 0, which truncates to 0x7F. Where
    // ratios tie or run backwards, the later record wins from its ratio onwards.
    const Case cases[] = {
        {"no records", {}, {{0, Black}, {255, Black}}},
        {"one record", {{128, 0x80112233}}, {{0, 0x80112233}, {255, 0x80112233}}},
        {"red to blue", {{0, Red}, {255, Blue}}, {{0, 0xFFFE0001}, {254, Blue}, {255, Blue}}},
        {"two at ratio 0", {{0, Red}, {0, Blue}}, {{0, Blue}, {128, Blue}, {255, Blue}}},
        {"before the first ratio", {{100, Red}, {200, Blue}}, {{0, Red}, {99, Red}, {199, Blue}, {255, Blue}}},
        {"ratios going back", {{0, Red}, {200, Blue}, {100, White}}, {{199, Blue}, {200, White}, {255, White}}},
        {"alpha truncates", {{0, 0x00FF0000}, {2, 0xFFFF0000}}, {{0, 0x7FFF0000}, {1, 0xFFFF0000}}},
    };
    for (const Case& c : cases) {
        GColor ramp[256];
        Gradient(0x10, c.records)->ComputeRamp(ramp);
        for (const auto& e : c.expected)
            EXPECT_EQ(ramp[e.first].Raw, e.second) << c.name << " at " << e.first;
    }

    // More records than a file can hold still give a ramp ending on the last.
    std::vector<std::pair<int, UInt32>> many;
    // The ratios run 0, 6, ... 234; the last record (i = 39, odd) is red, so every entry from 234
    // to 255 holds red.
    for (int i = 0; i < 40; ++i)
        many.push_back({i * 6, i % 2 ? Red : Blue});
    GColor ramp[256];
    Gradient(0x10, many)->ComputeRamp(ramp);
    EXPECT_EQ(ramp[255].Raw, Red);

    // Linear RGB: the same end points, a brighter middle.
    GColor plain[256], linear[256];
    Gradient(0x10, {{0, Black}, {255, White}})->ComputeRamp(plain);
    Gradient(0x10, {{0, Black}, {255, White}}, true)->ComputeRamp(linear);
    EXPECT_EQ(linear[254].Raw, White);
    // The red channel of the linear-RGB middle entry must beat the plain one by more than 40.
    EXPECT_GT(linear[127].GetRed(), plain[127].GetRed() + 40);
}

TEST(GMvGradientTest, ImageSizesFollowTheSteepestChange)
{
    // Type 0x12 sizes its image by the colour change per ratio. Black to white over all 256 ratios
    // gives 32; over 10 ratios it gives 128, and over one ratio 256. A constant red ramp gives 64.
    EXPECT_EQ(Gradient(0x12, {{0, Black}, {255, White}})->GetImageSize(nullptr), 32u);
    EXPECT_EQ(Gradient(0x12, {{0, Red}, {255, Red}})->GetImageSize(nullptr), 64u);
    EXPECT_EQ(Gradient(0x12, {{0, Black}, {10, White}})->GetImageSize(nullptr), 128u);
    EXPECT_EQ(Gradient(0x12, {{0, Black}, {1, White}})->GetImageSize(nullptr), 256u);
    // An explicit size of 100 is used as given, while a size of 0 falls back to 64.
    GMvGradientParams fixed(100, false), zero(0, false);
    EXPECT_EQ(Gradient(0x12, {{0, Black}, {1, White}})->GetImageSize(&fixed), 100u);
    EXPECT_EQ(Gradient(0x12, {{0, Black}, {1, White}})->GetImageSize(&zero), 64u);
    GPtr<GMvGradientData> focal = Gradient(0x13, {{0, Black}, {255, White}});
    focal->SetFocalRatio(0.9f);
    // A focal ratio of 0.9 must raise the size above the 32 of the same ramp without a focal
    // point.
    EXPECT_GT(focal->GetImageSize(nullptr), 32u);
}

TEST(GMvGradientTest, GradientImages)
{
    // Type 0x10 gives a 256-by-1 strip with four bytes per pixel, one pixel per ramp entry.
    GPtr<GImage> strip = GPtr<GImage>::Adopt(Gradient(0x10, {{0, Red}, {255, Blue}})->CreateGradientImage(nullptr));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->Width, 256u);
    EXPECT_EQ(strip->Height, 1u);
    const UByte* p = strip->GetScanline(0);
    EXPECT_EQ(p[0], 254);  // red, green, blue, alpha
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(p[4 * 255 + 2], 255);

    // Type 0x12 gives a square image: the centre holds the start of the ramp and the corner holds
    // its end.
    GPtr<GImage> disc = GPtr<GImage>::Adopt(Gradient(0x12, {{0, Red}, {255, Blue}})->CreateGradientImage(nullptr));
    ASSERT_TRUE(disc);
    UInt32 n = disc->Width;
    EXPECT_EQ(n, 32u);  // one step per ratio in every channel
    const UByte* centre = disc->GetScanline(n / 2) + 4 * (n / 2);
    const UByte* corner = disc->GetScanline(0);
    EXPECT_GT(centre[0], 240);  // near ratio 0
    EXPECT_EQ(corner[2], 255);  // the border is the last entry
    EXPECT_EQ(corner[0], 0);

    // A focal point moves the start of the ramp off the centre.
    GPtr<GMvGradientData> g = Gradient(0x13, {{0, Red}, {255, Blue}});
    g->SetFocalRatio(-0.5f);
    GPtr<GImage> focal = GPtr<GImage>::Adopt(g->CreateGradientImage(nullptr));
    ASSERT_TRUE(focal);
    n = focal->Width;
    // This is the column of the focal point, measured from the centre by half the radius. For a
    // width of 64 it is 32 − 0.5 × 31 = 16.5, which truncates to 16.
    UInt32 fx = UInt32(float(n / 2) - 0.5f * float(n / 2 - 1));
    EXPECT_GT(focal->GetScanline(n / 2)[4 * fx], centre[0] - 10);
    // Near the right edge, far from the focal point, red has already dropped below half.
    EXPECT_LT(focal->GetScanline(n / 2)[4 * (n - 4)], 128);

    // Type 0x40 is neither strip nor disc and yields no image.
    EXPECT_FALSE(Gradient(0x40, {{0, Red}})->CreateGradientImage(nullptr));
}

TEST(GMvGradientTest, KeysShareEqualGradients)
{
    GPtr<GMvGradientData> a = Gradient(0x12, {{0, Red}, {255, Blue}});
    GPtr<GMvGradientData> b = Gradient(0x12, {{0, Red}, {255, Blue}});
    GPtr<GMvGradientData> c = Gradient(0x13, {{0, Red}, {255, Blue}});
    GPtr<GMvGradientData> d = Gradient(0x13, {{0, Red}, {255, Blue}});
    d->SetFocalRatio(0.25f);
    GMvResourceKey ka = GMvGradientImageResourceKey::CreateKey(a);
    GMvResourceKey kb = GMvGradientImageResourceKey::CreateKey(b);
    // Gradients equal in type and records give keys that compare equal and hash alike.
    EXPECT_TRUE(ka == kb);
    EXPECT_EQ(ka.GetHashCode(), kb.GetHashCode());
    // The focal ratio and the type each enter the key.
    EXPECT_FALSE(GMvGradientImageResourceKey::CreateKey(c) == GMvGradientImageResourceKey::CreateKey(d));
    EXPECT_FALSE(ka == GMvGradientImageResourceKey::CreateKey(c));
}

TEST(GMvStyleTest, MorphInterpolationAndCopies)
{
    GMvFillStyle a, b, mid;
    a.SetColor(GColor(0xFF000000));
    b.SetColor(GColor(0xFFFFFFFF));
    mid.SetLerp(a, b, 0.5f);
    // 0.5 × 255 = 127.5, which rounds up to 128.
    EXPECT_EQ(mid.GetColor().GetRed(), 128);

    GMvFillStyle ga, gb, gm;
    ga.SetGradientFill(0x10, Gradient(0x10, {{10, Red}, {200, Red}}), GMatrix2D());
    gb.SetGradientFill(0x10, Gradient(0x10, {{21, Blue}, {100, Blue}}), GMatrix2D::Scaling(3, 3));
    gm.SetLerp(ga, gb, 0.5f);
    ASSERT_TRUE(gm.GetGradientData());
    // Ratios are interpolated per record: (10 + 21) / 2 = 15.5 and (200 + 100) / 2 = 150. The
    // matrices are interpolated element by element, (1 + 3) / 2 = 2.
    EXPECT_EQ(gm.GetGradientData()->GetRecord(0).Ratio, 16);  // 15.5 rounds up
    EXPECT_EQ(gm.GetGradientData()->GetRecord(1).Ratio, 150);
    EXPECT_FLOAT_EQ(gm.GetMatrix().M[0][0], 2.0f);
    // The morph builds fresh gradient data rather than writing into either source.
    EXPECT_NE(gm.GetGradientData(), ga.GetGradientData());

    // Leaving a gradient type drops the gradient; copies share it.
    GMvFillStyle copy = ga;
    // A copy of a fill style holds the same gradient pointer as the original.
    EXPECT_EQ(copy.GetGradientData(), ga.GetGradientData());
    copy.SetType(GMvFillStyle::Fill_Solid);
    EXPECT_EQ(copy.GetGradientData(), nullptr);

    // A line style owns its complex fill: copies get their own.
    GMvLineStyle line;
    line.GetComplexFill()->SetColor(GColor(Red));
    // Copying a line style gives the copy its own complex fill carrying the same colour.
    GMvLineStyle other = line;
    ASSERT_TRUE(other.HasComplexFill());
    EXPECT_NE(other.GetComplexFillIfAny(), line.GetComplexFillIfAny());
    EXPECT_EQ(other.GetComplexFillIfAny()->GetColor().Raw, Red);
}
