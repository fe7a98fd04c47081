// The drawing context: paths, sub-shapes and styles as the drawing API
// builds them.
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvDrawingContext.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Tally of what a walk over a shape's packed paths meets: the paths themselves and the separators
// that stand between sub-shapes.
struct Counts
{
    int paths = 0, separators = 0;
};

// Steps the paths iterator at scale 1.0 until it reports finished, counting each stop as a
// separator or a path; a shape with nothing packed gives zero of both.
Counts Walk(const GMvShapeWithStyles& shape)
{
    Counts c;
    GMvPathData::PathsIterator it(shape.GetPaths(), 1.0f);
    while (!it.IsFinished()) {
        if (it.IsSeparator())
            ++c.separators;
        else
            ++c.paths;
        it.NextPath();
    }
    return c;
}

}  // namespace

TEST(GMvDrawingContextTest, PathsAndSubShapes)
{
    // Adopt takes over the new object's reference, so the GPtr alone releases it.
    GPtr<GMvDrawingContext> dc = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
    // Moving twice packs nothing.
    dc->MoveTo(0, 0);
    // With only MoveTo calls and no edge, NewPath has nothing to pack and returns false.
    EXPECT_FALSE(dc->NewPath(false));
    dc->MoveTo(10, 10);
    EXPECT_FALSE(dc->NewPath(false));

    // A filled path left open is closed back to its start.
    dc->NewPath(true);
    dc->BeginSolidFill(0xFFFF0000);
    dc->MoveTo(0, 0);
    dc->LineTo(100, 0);
    dc->LineTo(100, 100);
    dc->LineTo(0, 100);
    // The fill is left open at (0, 100); packing closes it, so the four corners plus the repeated
    // start make the 5 vertices checked below.
    EXPECT_TRUE(dc->NewPath(true));
    GMvCompoundShape cs;
    // The packed data is turned into a compound shape so its vertices and fill indices can be
    // read.
    dc->GetShape()->MakeCompoundShape(&cs, 1);
    ASSERT_EQ(cs.GetPathCount(), 1u);
    EXPECT_EQ(cs.GetPath(0).VertexCount, 5u);
    EXPECT_EQ(cs.GetPath(0).LeftFill, 0);

    // A second fill with drawing: a second sub-shape, above the first.
    dc->BeginSolidFill(0xFF00FF00);
    dc->MoveTo(50, 50);
    dc->LineTo(150, 50);
    dc->LineTo(150, 150);
    dc->NewPath(true);
    // Two paths with one separator: the second BeginSolidFill started a second sub-shape rather
    // than extending the first.
    Counts c = Walk(*dc->GetShape());
    EXPECT_EQ(c.paths, 2);
    EXPECT_EQ(c.separators, 1);
    // (120, 100) lies inside the green triangle (50,50)-(150,50)-(150,150), since there y = 100 is
    // below the diagonal y = x = 120; (120, 10) is above both fills.
    EXPECT_TRUE(dc->PointTest(GPointF(120, 100), true));
    EXPECT_FALSE(dc->PointTest(GPointF(120, 10), true));
    GRectF b = dc->GetBounds();
    EXPECT_EQ(b.Right, 150.0f);

    dc->Clear();
    EXPECT_EQ(Walk(*dc->GetShape()).paths, 0);
}

TEST(GMvDrawingContextTest, LineStyles)
{
    GPtr<GMvDrawingContext> dc = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
    EXPECT_TRUE(dc->NoLineStyle());
    // The width 2.9 is stored truncated to 2, as the next check shows.
    dc->SetLineStyle(2.9f, 0xFF000000, false, 0, 0x40, 0x20, 3);
    const GMvLineStyleArray& lines = dc->GetShape()->GetLineStyleArray();
    ASSERT_EQ(lines.GetSize(), 1u);
    EXPECT_EQ(lines[0].GetWidth(), 2);  // truncated
    EXPECT_EQ(lines[0].GetStartCap(), unsigned(GMvLineStyle::Line_CapNone));
    EXPECT_EQ(lines[0].GetEndCap(), unsigned(GMvLineStyle::Line_CapNone));
    EXPECT_EQ(lines[0].GetJoin(), unsigned(GMvLineStyle::Line_JoinMiter));
    // SameLineStyle compares every argument, so changing only the last one, 3 to 4, makes it
    // differ.
    EXPECT_TRUE(dc->SameLineStyle(2.9f, 0xFF000000, false, 0, 0x40, 0x20, 3));
    EXPECT_FALSE(dc->SameLineStyle(2.9f, 0xFF000000, false, 0, 0x40, 0x20, 4));
    EXPECT_FALSE(dc->NoLineStyle());

    // A line gradient before any edge changes that line style in place;
    // after an edge it changes a copy, so the edges keep the plain style.
    dc->GetCurrentLineFill()->SetType(GMvFillStyle::Fill_LinearGradient);
    // No edge uses the style yet, so the gradient is set on it in place and the array still holds
    // one style.
    EXPECT_EQ(lines.GetSize(), 1u);
    EXPECT_TRUE(lines[0].HasComplexFill());
    dc->MoveTo(0, 0);
    dc->LineTo(10, 0);
    // After an edge, setting the fill pushes a second style and the first keeps its plain fill.
    dc->GetCurrentLineFill()->SetType(GMvFillStyle::Fill_RadialGradient);
    ASSERT_EQ(lines.GetSize(), 2u);
    EXPECT_EQ(lines[1].GetComplexFillIfAny()->GetType(), GMvFillStyle::Fill_RadialGradient);

    dc->SetNoLine();
    EXPECT_TRUE(dc->NoLineStyle());
}

TEST(GMvDrawingContextTest, CoordinatesBecomeWholeTwips)
{
    GPtr<GMvDrawingContext> dc = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext());
    dc->BeginSolidFill(0xFF000000);
    // Coordinates truncate toward zero: 10.7 gives 10 and -10.7 gives -10.
    dc->MoveTo(10.7f, -10.7f);
    dc->LineTo(std::numeric_limits<float>::quiet_NaN(), 1e30f);
    dc->CurveTo(-1e30f, std::numeric_limits<float>::infinity(), 5, 5);
    dc->NewPath(false);
    GMvCompoundShape cs;
    dc->GetShape()->MakeCompoundShape(&cs, 1000);
    ASSERT_EQ(cs.GetPathCount(), 1u);
    EXPECT_EQ(cs.GetVertex(0).x, 10.0f);
    EXPECT_EQ(cs.GetVertex(0).y, -10.0f);
    // A huge value is clamped: 1e30 becomes 1 << 29.
    EXPECT_EQ(cs.GetVertex(1).x, 0.0f);  // not a number: 0
    EXPECT_EQ(cs.GetVertex(1).y, float(1 << 29));
}
