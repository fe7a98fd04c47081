/*
 * Checks 2D matrix composition, inversion, measures, bounds, interpolation, formatting and
 * validity. It also covers HSV and HSI colour conversion, blending and formatting, and colour
 * transforms with clamping and concatenation. Each test builds fresh values and states its
 * expected numbers directly.
 */
#include "Gmv/Kernel/GColor.h"
#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMatrix2D.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(GMatrix2D, AppendAndPrependOrder)
{
    // Appended: (1,1) scales to (2,2), then moves to (12,2). Prepended: it moves to (11,1), then
    // scales to (22,2).
    GMatrix2D scale = GMatrix2D::Scaling(2, 2), move = GMatrix2D::Translation(10, 0);
    GMatrix2D appended = scale;
    appended.Append(move); // scale first, then move
    GPointF p = appended.Transform(GPointF(1, 1));
    EXPECT_FLOAT_EQ(12, p.x);
    EXPECT_FLOAT_EQ(2, p.y);
    GMatrix2D prepended = scale;
    prepended.Prepend(move); // move first, then scale
    p = prepended.Transform(GPointF(1, 1));
    EXPECT_FLOAT_EQ(22, p.x);
    EXPECT_FLOAT_EQ(2, p.y);
}

TEST(GMatrix2D, InverseAndSingularMatrices)
{
    GMatrix2D m(2, 1, 5, -1, 3, 7);
    GMatrix2D inv;
    inv.SetInverse(m);
    GPointF back;
    inv.Transform(&back, m.Transform(GPointF(3, -4)));
    EXPECT_NEAR(3, back.x, 1e-5);
    EXPECT_NEAR(-4, back.y, 1e-5);
    m.TransformByInverse(&back, m.Transform(GPointF(1, 2)));
    EXPECT_NEAR(1, back.x, 1e-5);

    // A matrix with a zero linear part is expected to invert to an identity linear part with the
    // translation negated, (-5, -7); inverting that in place gives back (5, 7).
    GMatrix2D singular(0, 0, 5, 0, 0, 7);
    inv.SetInverse(singular);
    EXPECT_EQ(GMatrix2D(1, 0, -5, 0, 1, -7), inv);
    inv.SetInverse(inv); // in place
    EXPECT_EQ(GMatrix2D(1, 0, 5, 0, 1, 7), inv);
}

TEST(GMatrix2D, MeasuresBoundsAndFormatting)
{
    const double pi = 3.14159265358979;
    GMatrix2D r((float)std::cos(pi / 2), -(float)std::sin(pi / 2), 0, (float)std::sin(pi / 2), (float)std::cos(pi / 2), 0);
    EXPECT_NEAR(pi / 2, r.GetRotation(), 1e-6);
    EXPECT_NEAR(1, r.GetXScale(), 1e-6);
    GMatrix2D s = GMatrix2D::Scaling(3, -2);
    EXPECT_TRUE(s.DoesFlip());
    EXPECT_FLOAT_EQ(3, s.GetMaxScale());
    GRectF box;
    // A quarter turn maps (x, y) to (-y, x), so the 10 by 20 box spans x from -20 to 0 and y from
    // 0 to 10.
    r.EncloseTransform(&box, GRectF(0, 0, 10, 20));
    EXPECT_NEAR(-20, box.Left, 1e-4);
    EXPECT_NEAR(10, box.Bottom, 1e-4);
    GMatrix2D lerp;
    lerp.SetLerp(GMatrix2D(), GMatrix2D::Translation(10, 20), 0.25f);
    EXPECT_FLOAT_EQ(2.5f, lerp.GetX());
    EXPECT_FLOAT_EQ(5.0f, lerp.GetY());

    char buf[512];
    // The expected text shows translations printed at one twentieth: 200 and 400 become 10 and 20.
    GMatrix2D::Translation(200, 400).Format(buf);
    EXPECT_EQ("| 1.0000 0.0000 10.0000 |\n| 0.0000 1.0000 20.0000 |\n", std::string(buf));

    EXPECT_TRUE(GMatrix2D::Identity.IsValid());
    GMatrix2D bad(1, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1, 0);
    EXPECT_FALSE(bad.IsValid());
    GMatrix2D inf(1, 0, std::numeric_limits<float>::infinity(), 0, 1, 0);
    EXPECT_FALSE(inf.IsValid());
}

TEST(GMatrix2D, ParallelogramMapping)
{
    GPointF dest[3] = {GPointF(10, 10), GPointF(30, 10), GPointF(40, 50)};
    GMatrix2D m;
    // The unit square's corners (0,0), (1,0) and (1,1) must land on the three destination points
    // in that order.
    m.SetRectToParallelogram(0, 0, 1, 1, dest);
    GPointF p = m.Transform(GPointF(0, 0));
    EXPECT_NEAR(10, p.x, 1e-4);
    p = m.Transform(GPointF(1, 0));
    EXPECT_NEAR(30, p.x, 1e-4);
    EXPECT_NEAR(10, p.y, 1e-4);
    p = m.Transform(GPointF(1, 1));
    EXPECT_NEAR(40, p.x, 1e-4);
    EXPECT_NEAR(50, p.y, 1e-4);
}

TEST(GColor, HsvTable)
{
    // Colours start with alpha 0x7F, so each case also checks that SetHSV keeps alpha. Hue 360
    // wraps to red, zero saturation gives a grey of value V, and the negative hue also expects a
    // grey of V.
    struct Case { int H, S, V; UInt32 Rgb; } cases[] = {
        {0, 255, 255, 0xFF0000}, {120, 255, 255, 0x00FF00}, {240, 255, 255, 0x0000FF},
        {360, 255, 255, 0xFF0000}, {60, 255, 255, 0xFFFF00}, {0, 0, 128, 0x808080}, {-5, 255, 90, 0x5A5A5A},
        {30, 255, 255, 0xFF8000},
    };
    for (const Case& c : cases) {
        GColor color(0x7F000000u);
        color.SetHSV(c.H, c.S, c.V);
        EXPECT_EQ(c.Rgb | 0x7F000000u, color.Raw) << c.H << "," << c.S << "," << c.V;
    }
    int h, s, v;
    GColor(255, 128, 0).GetHSV(&h, &s, &v);
    EXPECT_EQ(30, h);
    EXPECT_EQ(255, s);
    EXPECT_EQ(255, v);
    GColor(0, 0, 255).GetHSV(&h, &s, &v);
    EXPECT_EQ(240, h);
    GColor(255, 0, 128).GetHSV(&h, &s, &v);
    EXPECT_EQ(330, h);
    // The float overload gives hue as a fraction of a turn, green at 1/3, and SetHSV with the same
    // floats must give back pure green.
    float fh, fs, fv;
    GColor(0, 255, 0).GetHSV(&fh, &fs, &fv);
    EXPECT_NEAR(1.0 / 3, fh, 1e-6);
    GColor f;
    f.SetHSV(fh, fs, fv);
    EXPECT_EQ(GColor(0, 255, 0).Raw, f.Raw);
}

TEST(GColor, HsiRoundTripsAndBlend)
{
    for (UInt32 rgb : {0xC83214u, 0x10E080u, 0x4060A0u}) {
        GColor c(rgb | 0xFF000000u);
        float h, s, i;
        c.GetHSI(&h, &s, &i);
        GColor back;
        back.SetHSI(h, s, i);
        EXPECT_NEAR(c.GetRed(), back.GetRed(), 1);
        EXPECT_NEAR(c.GetGreen(), back.GetGreen(), 1);
        EXPECT_NEAR(c.GetBlue(), back.GetBlue(), 1);
    }
    // Halfway between 0 and 255 is 127.5, and the expected 0x80 per channel shows it rounds up.
    GColor mid = GColor::Blend(GColor(0, 0, 0, 0), GColor(255, 255, 255, 255), 0.5f);
    EXPECT_EQ(0x80808080u, mid.Raw);
    char buf[512];
    GColor(1, 2, 3, 4).Format(buf);
    EXPECT_STREQ("RGBA: 1 2 3 4\n", buf);
}

TEST(GCxform, TransformClampsAndConcatenateComposes)
{
    GCxform x;
    EXPECT_TRUE(x.IsIdentity());
    // Index 0 of a channel row is its multiplier and index 1 its offset: 200 * 2 + 10 = 410 clamps
    // to 255, 10 * 2 + 10 = 30, and a -300 offset clamps to 0.
    x.M[GCxform::R][0] = 2;
    x.M[GCxform::R][1] = 10;
    EXPECT_EQ(255, x.Transform(GColor(200, 0, 0)).GetRed());
    EXPECT_EQ(30, x.Transform(GColor(10, 0, 0)).GetRed());
    x.M[GCxform::G][1] = -300;
    EXPECT_EQ(0, x.Transform(GColor(0, 200, 0)).GetGreen());
    x.M[GCxform::B][0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(255, x.Transform(GColor(0, 0, 9)).GetBlue());

    GCxform outer, inner;
    outer.M[GCxform::R][0] = 0.5f;
    outer.M[GCxform::R][1] = 20;
    inner.M[GCxform::R][0] = 2;
    inner.M[GCxform::R][1] = 10;
    GCxform combined = outer;
    combined.Concatenate(inner); // inner first, then outer
    for (int red : {0, 50, 100}) {
        GColor viaBoth = outer.Transform(inner.Transform(GColor((UByte)red, 0, 0)));
        EXPECT_EQ(viaBoth.GetRed(), combined.Transform(GColor((UByte)red, 0, 0)).GetRed());
    }
    // Outer after inner gives multiplier 0.5 * 2 = 1 and offset 0.5 * 10 + 20 = 25; red 50 becomes
    // 110 then 75 either way.
    EXPECT_FLOAT_EQ(1.0f, combined.M[GCxform::R][0]);
    EXPECT_FLOAT_EQ(25.0f, combined.M[GCxform::R][1]);
    EXPECT_TRUE(GCxform::Identity.IsIdentity());
}

} // namespace
