// The compound shape: curve flattening, bounds, closing, edge collapsing and
// point hit tests.
#include "Gmv/Shapes/GMvCompoundShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

UPInt FlattenedVertices(float controlOffset, float tolerance)
{
    GMvCompoundShape s;
    s.SetCurveTolerance(tolerance);
    s.BeginPath(0, -1, -1, 0, 0);
    s.CurveTo(50, controlOffset, 100, 0);
    return s.GetPath(0).VertexCount - 1;
}

void SquarePath(GMvCompoundShape* s, float x, float y, float size, int left, int right)
{
    s->BeginPath(left, right, -1, x, y);
    s->LineTo(x, y + size);
    s->LineTo(x + size, y + size);
    s->LineTo(x + size, y);
    s->LineTo(x, y);
}

}  // namespace

TEST(GMvCompoundShapeTest, CurvesFlattenToTheirTolerance)
{
    GMvCompoundShape s;
    s.SetCurveTolerance(1.0f);
    EXPECT_FLOAT_EQ(s.GetCurveToleranceSq(), 0.0625f);
    // A control point on the chord: one vertex, the anchor.
    s.BeginPath(0, -1, -1, 0, 0);
    s.CurveTo(5, 5, 10, 10);
    ASSERT_EQ(s.GetPath(0).VertexCount, 2u);
    EXPECT_EQ(s.GetVertex(1).x, 10.0f);
    // A quarter of the tolerance from the chord is flat; a little more splits.
    EXPECT_EQ(FlattenedVertices(0.25f, 1.0f), 1u);
    EXPECT_GT(FlattenedVertices(0.26f, 1.0f), 1u);
    // The last vertex is the anchor itself, and finer tolerances add vertices.
    EXPECT_GT(FlattenedVertices(80.0f, 0.1f), FlattenedVertices(80.0f, 1.0f));
}

TEST(GMvCompoundShapeTest, HostileCurvesStayBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float cx, cy, ax, ay; };
    const Case cases[] = {
        {nan, 1, 2, 2}, {inf, 0, 10, 0}, {0, 1e38f, 1e38f, 0}, {-3e38f, 3e38f, 3e38f, -3e38f}, {1, 1, nan, nan},
    };
    for (const Case& c : cases) {
        GMvCompoundShape s;
        s.SetCurveTolerance(1e-6f);
        s.BeginPath(0, -1, -1, 0, 0);
        s.CurveTo(c.cx, c.cy, c.ax, c.ay);
        EXPECT_LE(s.GetPath(0).VertexCount, (1u << GMvCompoundShape::MaxCurveDepth) + 1);
        EXPECT_GE(s.GetPath(0).VertexCount, 2u);
    }
    // A zero tolerance and a vast curve: the depth limit ends the subdivision.
    GMvCompoundShape z;
    z.SetCurveTolerance(0);
    z.BeginPath(0, -1, -1, 0, 0);
    z.CurveTo(5e7f, 1e8f, 1e8f, 0);
    EXPECT_LE(z.GetPath(0).VertexCount, (1u << GMvCompoundShape::MaxCurveDepth) + 1);
    EXPECT_GT(z.GetPath(0).VertexCount, 1u << (GMvCompoundShape::MaxCurveDepth - 2));
}

TEST(GMvCompoundShapeTest, BoundsClosingAndStyleRange)
{
    GMvCompoundShape s;
    float x1, y1, x2, y2;
    s.GetBounds(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 1.0f);
    EXPECT_EQ(x2, 0.0f);

    s.BeginPath(3, -1, 5, 1, 1);
    s.ClosePath();  // one vertex: nothing
    EXPECT_EQ(s.GetPath(0).VertexCount, 1u);
    s.BeginPath(-1, 7, -1, 0, 0);
    s.LineTo(10, 0);
    s.LineTo(0, 0);
    s.ClosePath();  // already back at the start: still repeated
    EXPECT_EQ(s.GetPath(1).VertexCount, 4u);
    EXPECT_EQ(s.GetMinStyle(), 3);
    EXPECT_EQ(s.GetMaxStyle(), 7);  // the line style 5 does not count
    s.GetBounds(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0.0f);
    EXPECT_EQ(x2, 10.0f);

    s.Clear();
    EXPECT_EQ(s.GetPathCount(), 0u);
    EXPECT_EQ(s.GetMinStyle(), 2147483647);
}

TEST(GMvCompoundShapeTest, CollapseShortEdgesKeepsEnds)
{
    GMvCompoundShape s;
    s.BeginPath(0, -1, -1, 0, 0);
    s.LineTo(0.1f, 0.1f);
    s.LineTo(10, 10);
    s.LineTo(19.95f, 20);
    s.LineTo(20, 20);
    s.CollapseShortEdges(0.5f);
    EXPECT_EQ(s.GetVertex(1).x, 0.0f);    // onto the first
    EXPECT_EQ(s.GetVertex(2).x, 10.0f);
    EXPECT_EQ(s.GetVertex(3).x, 20.0f);   // the one before the last moves onto it
    EXPECT_EQ(s.GetVertex(4).x, 20.0f);
}

TEST(GMvCompoundShapeTest, HitTestUnderBothRules)
{
    GMvCompoundShape one;
    SquarePath(&one, 0, 0, 10, 0, -1);
    struct Case { float x, y; bool inside; };
    const Case cases[] = {
        {5, 5, true}, {15, 5, false}, {5, 0, true},   // the edge at the smaller y counts
        {5, 10, false}, {-1, 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(one.HitTest(c.x, c.y, true), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(one.HitTest(c.x, c.y, false), c.inside) << c.x << "," << c.y;
    }

    // Two squares side by side, each with its own fill inside.
    GMvCompoundShape two;
    SquarePath(&two, 0, 0, 10, 0, -1);
    SquarePath(&two, 10, 0, 10, 1, -1);
    EXPECT_TRUE(two.HitTest(15, 5, true));
    EXPECT_TRUE(two.HitTest(15, 5, false));

    // An edge between two fills toggles even-odd twice: it never decides.
    GMvCompoundShape shared;
    shared.BeginPath(1, 0, -1, 0, 0);
    shared.LineTo(0, 10);
    EXPECT_FALSE(shared.HitTest(5, 5, false));
    EXPECT_TRUE(shared.HitTest(5, 5, true));
}
