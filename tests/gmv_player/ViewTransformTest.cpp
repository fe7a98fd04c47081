// The view transform of each scale mode and alignment, and the movie
// root's viewport bookkeeping around it.
#include "Gmv/Player/GMvViewTransform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 550 x 400 pixels in twips at 20 per pixel; every case measures against this rectangle.
const GRectF Movie550x400(0, 0, 11000, 8000);

// The last two constructor arguments repeat width and height.
GViewport Viewport(int width, int height, int left = 0, int top = 0)
{
    return GViewport(width, height, left, top, width, height);
}

}  // namespace

TEST(GMvViewTransformTest, ScaleModes)
{
    struct Case
    {
        const char* name;
        int mode;
        int width, height;
        GRectF visible;
        // In these rows ViewScaleX or ViewScaleY is 0.5 where that axis is drawn twice as large.
        float scaleX, scaleY, offsetX, offsetY, pixelScale;
    };
    // Worked rows: show all in 1100 x 400 fits the height of 400, so a 22000-twip visible width
    // centres the 11000-twip movie with 5500 twips (275 px) on each side. No border fits the width
    // of 1100 = 2 x 550, so PixelScale is 2 and only 200 movie pixels of height show (4000 twips
    // from 2000). Show all in 275 x 400 halves the movie and shows 800 pixels of height starting
    // at -4000 twips.
    const Case cases[] = {
        // Fit to the height with bands of 275 pixels on both sides.
        {"show all, wide", GMvViewTransform::ShowAll, 1100, 400, {-5500, 0, 16500, 8000}, 1, 1, -275, 0, 1},
        // Fit to the width: drawn twice as large and cropped top and bottom.
        {"no border, wide", GMvViewTransform::NoBorder, 1100, 400, {0, 2000, 11000, 6000}, 0.5f, 0.5f, 0, 100, 2},
        {"show all, tall", GMvViewTransform::ShowAll, 275, 400, {0, -4000, 11000, 12000}, 2, 2, 0, -200, 0.5f},
        {"exact fit", GMvViewTransform::ExactFit, 1100, 200, {0, 0, 11000, 8000}, 0.5f, 2, 0, 0, 2},
        {"no scale, centred", GMvViewTransform::NoScale, 1100, 400, {-5500, 0, 16500, 8000}, 1, 1, -275, 0, 1},
    };
    for (const Case& c : cases) {
        GMvViewTransform view;
        view.Mode = c.mode;
        EXPECT_TRUE(view.Update(&Movie550x400, Viewport(c.width, c.height))) << c.name;
        EXPECT_EQ(view.VisibleFrame, c.visible) << c.name;
        EXPECT_FLOAT_EQ(view.ViewScaleX, c.scaleX) << c.name;
        EXPECT_FLOAT_EQ(view.ViewScaleY, c.scaleY) << c.name;
        EXPECT_FLOAT_EQ(view.ViewOffsetX, c.offsetX) << c.name;
        EXPECT_FLOAT_EQ(view.ViewOffsetY, c.offsetY) << c.name;
        EXPECT_FLOAT_EQ(view.PixelScale, c.pixelScale) << c.name;
        // The visible rectangle's corners land on the viewport's corners.
        GPointF tl = view.ViewMatrix.Transform(GPointF(c.visible.Left, c.visible.Top));
        GPointF br = view.ViewMatrix.Transform(GPointF(c.visible.Right, c.visible.Bottom));
        EXPECT_NEAR(tl.x, 0, 1e-3) << c.name;
        EXPECT_NEAR(tl.y, 0, 1e-3) << c.name;
        EXPECT_NEAR(br.x, c.width, 1e-3) << c.name;
        EXPECT_NEAR(br.y, c.height, 1e-3) << c.name;
        // A viewport point and its movie twips agree with the matrix.
        GPointF twips = view.ViewportToTwips(10, 20);
        GPointF back = view.ViewMatrix.Transform(twips);
        EXPECT_NEAR(back.x, 10, 1e-2) << c.name;
        EXPECT_NEAR(back.y, 20, 1e-2) << c.name;
        // Update returns whether anything changed, so repeating it with the same movie and
        // viewport gives false.
        EXPECT_FALSE(view.Update(&Movie550x400, Viewport(c.width, c.height))) << c.name << ": nothing changed";
    }
}

TEST(GMvViewTransformTest, NoScaleAlignments)
{
    // A 1000 x 600 viewport is larger than the 550 x 400 movie.
    struct Case
    {
        int align;
        float left, top;  // twips
    };
    // dx and dy are the movie's size minus the 1000 x 600 viewport's, in twips: -9000 and -4000.
    // Alignment puts the visible frame's left and top at none, half or all of them.
    const float dx = 11000 - 20000, dy = 8000 - 12000;
    const Case cases[] = {
        {GMvViewTransform::Align_Center, dx / 2, dy / 2}, {GMvViewTransform::Align_TopCenter, dx / 2, 0},
        {GMvViewTransform::Align_BottomCenter, dx / 2, dy}, {GMvViewTransform::Align_CenterLeft, 0, dy / 2},
        {GMvViewTransform::Align_CenterRight, dx, dy / 2},  {GMvViewTransform::Align_TopLeft, 0, 0},
        {GMvViewTransform::Align_TopRight, dx, 0},           {GMvViewTransform::Align_BottomLeft, 0, dy},
        {GMvViewTransform::Align_BottomRight, dx, dy},
    };
    for (const Case& c : cases) {
        GMvViewTransform view;
        view.Mode = GMvViewTransform::NoScale;
        view.Align = c.align;
        // The viewport's left 5 and top 7 leave VisibleFrame alone; they appear only in the
        // matrix, as the corner check below shows.
        view.Update(&Movie550x400, Viewport(1000, 600, 5, 7));
        EXPECT_FLOAT_EQ(view.VisibleFrame.Left, c.left) << c.align;
        EXPECT_FLOAT_EQ(view.VisibleFrame.Top, c.top) << c.align;
        EXPECT_FLOAT_EQ(view.VisibleFrame.Width(), 20000) << c.align;
        EXPECT_FLOAT_EQ(view.PixelScale, 1) << c.align;
    }
    // Bottom right: the movie's corner on the viewport's corner.
    GMvViewTransform view;
    view.Mode = GMvViewTransform::NoScale;
    view.Align = GMvViewTransform::Align_BottomRight;
    view.Update(&Movie550x400, Viewport(1000, 600, 5, 7));
    // 11000 and 8000 twips are 550 and 400 px; bottom-right alignment maps them to 1000 + 5 and
    // 600 + 7.
    GPointF corner = view.ViewMatrix.Transform(GPointF(11000, 8000));
    EXPECT_NEAR(corner.x, 1005, 1e-3);
    EXPECT_NEAR(corner.y, 607, 1e-3);
    // Centred positions are whole pixels.
    view.Align = GMvViewTransform::Align_Center;
    // 1001 x 601 gives half-differences of -4510 and -2010 twips (-225.5 and -100.5 px), while the
    // expected -4500 and -2000 are -225 and -100 px.
    view.Update(&Movie550x400, Viewport(1001, 601));
    EXPECT_FLOAT_EQ(view.VisibleFrame.Left, -4500);
    EXPECT_FLOAT_EQ(view.VisibleFrame.Top, -2000);
}

TEST(GMvViewTransformTest, AViewportSideOf0GivesAZeroScaleAndNegativeSidesChangeNothing)
{
    struct Case { int mode; int w, h; float scaleX, scaleY, pixelScale; };
    // ExactFit scales each axis on its own, so a zero side zeros only that axis's scale, while
    // ShowAll zeros both. With 0 x 200, ViewScaleY 2 and PixelScale 0.5 follow the height alone.
    const Case cases[] = {
        {GMvViewTransform::ExactFit, 0, 400, 0, 1, 1},
        {GMvViewTransform::ExactFit, 550, 0, 1, 0, 1},
        {GMvViewTransform::ExactFit, 0, 0, 0, 0, 1},
        {GMvViewTransform::ExactFit, 0, 200, 0, 2, 0.5f},
        {GMvViewTransform::ShowAll, 0, 400, 0, 0, 1},
        {GMvViewTransform::ShowAll, 550, 0, 0, 0, 1},
        // No border fits the width here: scale W / vw, the visible height 0.
        {GMvViewTransform::NoBorder, 550, 0, 1, 1, 1},
    };
    for (const Case& c : cases) {
        GMvViewTransform view;
        view.Mode = c.mode;
        // The transform is first set to a different size, so the Update with a zero side counts as
        // a change and returns true.
        view.Update(&Movie550x400, Viewport(550, 400));
        EXPECT_TRUE(view.Update(&Movie550x400, Viewport(c.w, c.h))) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(view.ViewScaleX, c.scaleX) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(view.ViewScaleY, c.scaleY) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(view.PixelScale, c.pixelScale) << c.mode << " " << c.w << "x" << c.h;
        // A zero side must not make the visible sizes infinite or NaN.
        EXPECT_TRUE(std::isfinite(view.VisibleFrame.Right - view.VisibleFrame.Left));
        EXPECT_TRUE(std::isfinite(view.VisibleFrame.Bottom - view.VisibleFrame.Top));
    }
    GMvViewTransform view;
    view.Mode = GMvViewTransform::ExactFit;
    view.Update(&Movie550x400, Viewport(1100, 800));
    // This snapshot of the 1100 x 800 exact fit is compared after each rejected update.
    const GMvViewTransform before = view;
    for (GViewport vp : {Viewport(-5, 400), Viewport(550, -1)}) {
        // A negative side is rejected: Update returns false, and the visible frame and scales keep
        // their earlier values.
        EXPECT_FALSE(view.Update(&Movie550x400, vp));
        EXPECT_EQ(view.VisibleFrame, before.VisibleFrame);
        EXPECT_FLOAT_EQ(view.ViewScaleX, before.ViewScaleX);
        EXPECT_FLOAT_EQ(view.PixelScale, before.PixelScale);
    }
    const GRectF empty(0, 0, 0, 8000);
    // A movie rectangle of width 0 is rejected too; ViewScaleX stays at 0.5, which is 550 over
    // 1100.
    EXPECT_FALSE(view.Update(&empty, Viewport(550, 400)));
    EXPECT_FLOAT_EQ(view.ViewScaleX, 0.5f);
    // Without a movie: unit scales, the visible rectangle kept.
    view.Update(nullptr, Viewport(100, 100));
    EXPECT_FLOAT_EQ(view.ViewScaleX, 1);
    EXPECT_FLOAT_EQ(view.PixelScale, 1);
    EXPECT_EQ(view.VisibleFrame, before.VisibleFrame);
}
