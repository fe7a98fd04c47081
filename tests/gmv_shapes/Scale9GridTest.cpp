// The scale-9 grid: its nine regions under stretching and squeezing, the
// region a point falls in, and the matrices of gradient and bitmap fills.
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvFillStyle.h"
#include "Gmv/Shapes/GMvScale9Grid.h"

#include <gtest/gtest.h>

namespace {

const GRectF Grid(10, 10, 90, 90);
const GRectF Bounds(0, 0, 100, 100);

// Where a point of the owner lands in its parent's coordinates.
GPointF Parent(const GMvScale9GridInfo& info, const GMatrix2D& s, float x, float y)
{
    info.TransformPoint(&x, &y);
    return s.Transform(GPointF(x, y));
}

}  // namespace

TEST(GMvScale9GridTest, CornersKeepTheirSizeEdgesStretchOneWay)
{
    GMatrix2D s = GMatrix2D::Scaling(3, 1);
    GMvScale9GridInfo info(Grid, s, GMatrix2D(), 1, Bounds);
    info.Prepare();
    struct Case { float x, y, px, py; };
    const Case cases[] = {
        {0, 0, 0, 0},       {10, 10, 10, 10},  // the top-left corner region keeps its 10 units
        {5, 5, 5, 5},       {95, 50, 295, 50}, // the right column: 10 units at the far end
        {100, 100, 300, 100}, {50, 5, 150, 5}, // the top edge stretches along x only
        {50, 50, 150, 50},
    };
    for (const Case& c : cases) {
        GPointF p = Parent(info, s, c.x, c.y);
        EXPECT_NEAR(p.x, c.px, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.py, 1e-3) << c.x << "," << c.y;
    }
    GRectF r = info.TransformRect(Bounds);
    EXPECT_NEAR(r.Right, 100, 1e-3);  // back in the owner's coordinates
}

TEST(GMvScale9GridTest, SqueezedColumnsShareTheWidth)
{
    GMatrix2D s = GMatrix2D::Scaling(0.1f, 1);
    GMvScale9GridInfo info(Grid, s, GMatrix2D(), 1, Bounds);
    info.Prepare();
    // Each fixed column would need the whole width: both shrink to
    // 1 / 2.05 of it and the centre keeps a sliver.
    float left = Parent(info, s, 10, 50).x, right = Parent(info, s, 90, 50).x;
    EXPECT_NEAR(left, 10 / 2.05f, 1e-3);
    EXPECT_NEAR(right, 10 - 10 / 2.05f, 1e-3);
    EXPECT_GT(right, left);
}

TEST(GMvScale9GridTest, RegionsOfPoints)
{
    GMvScale9GridInfo info(Grid, GMatrix2D(), GMatrix2D(), 1, Bounds);
    info.Prepare();
    struct Case { float x, y; int region; };
    const Case cases[] = {
        {50, 50, 4}, {10, 50, 4},  // on the left edge: still the centre column
        {5, 50, 3},  {95, 50, 5}, {50, 5, 1}, {50, 95, 7}, {5, 5, 0}, {95, 5, 2}, {5, 95, 6}, {95, 95, 8},
    };
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        EXPECT_EQ(info.TransformPoint(&x, &y), c.region) << c.x << "," << c.y;
        EXPECT_NEAR(x, c.x, 1e-4);  // an unscaled owner moves nothing
    }

    // Bounds inside the grid: the outer rectangle lies 0.1 outside it.
    GMvScale9GridInfo inside(Grid, GMatrix2D::Scaling(2, 2), GMatrix2D(), 1, GRectF(20, 20, 80, 80));
    inside.Prepare();
    float x = 9.95f, y = 50;
    EXPECT_EQ(inside.TransformPoint(&x, &y), 3);
}

TEST(GMvScale9GridTest, FillMatricesFollowTheDistortion)
{
    GMvFillStyle fills[2];
    fills[1].SetType(GMvFillStyle::Fill_LinearGradient);
    GMvCompoundShape shape;
    shape.BeginPath(0, -1, -1, 0, 0);  // a solid fill: no record
    shape.LineTo(100, 0);
    shape.BeginPath(1, -1, -1, 0, 0);
    shape.LineTo(100, 0);
    shape.LineTo(100, 100);
    GMatrix2D s = GMatrix2D::Scaling(3, 1);
    GMvScale9GridInfo info(Grid, s, GMatrix2D(), 1, Bounds);
    info.Prepare();
    info.ComputeStyleBounds(shape, fills, 2);
    info.ComputeStyleMatrices();
    ASSERT_EQ(info.GetStyleRecords().GetSize(), 2u);
    EXPECT_TRUE(info.GetStyleRecords()[0].IsEmpty());
    const GMvScale9GridInfo::StyleRecord& r = info.GetStyleRecords()[1];
    EXPECT_FALSE(r.IsEmpty());
    // The box's corners land where the grid puts them.
    GPointF corner = r.Matrix.Transform(GPointF(100, 100));
    float x = 100, y = 100;
    info.TransformPoint(&x, &y);
    EXPECT_NEAR(corner.x, x, 1e-3);
    EXPECT_NEAR(corner.y, y, 1e-3);
}
