// The tessellator on small shapes whose pieces and vertices are known, its
// axis choice, the triangulation of single pieces, and bad input.
#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace shapetest;

namespace {

Path Square(float x, float y, float size, int fill, bool clockwise = true)
{
    std::vector<Pt> pts = {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
    if (!clockwise)
        std::reverse(pts.begin(), pts.end());
    return Polygon(pts, fill);
}

double StyleArea(const TessResult& r, int style)
{
    double area = 0;
    for (const TessResult::Tri& t : r.tris)
        if (t.style == style)
            area += std::fabs(t.orient) * 0.5;
    return area;
}

}  // namespace

TEST(GMvTessellatorTest, PiecesOfSimpleShapes)
{
    GMvTessellator t;
    Shape square;
    square.paths.push_back(Square(0, 0, 10, 0));
    TessResult r = Tessellate(square, t);
    EXPECT_EQ(r.vertexCount, 4u);
    ASSERT_EQ(r.pieceCount, 1u);
    EXPECT_EQ(t.GetPieceStyle(0), 1);
    EXPECT_DOUBLE_EQ(StyleArea(r, 1), 100.0);

    // Overlapping fills: the higher index covers the overlap.
    Shape overlap;
    overlap.paths.push_back(Square(0, 0, 10, 0));
    overlap.paths.push_back(Square(5, 5, 10, 1));
    r = Tessellate(overlap, t);
    EXPECT_NEAR(StyleArea(r, 2), 100.0, 1e-3);
    EXPECT_NEAR(StyleArea(r, 1), 75.0, 1e-3);

    // A bow-tie: a vertex at the crossing, one piece on either side of it.
    Shape bowTie;
    bowTie.paths.push_back(Polygon({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 0));
    r = Tessellate(bowTie, t);
    EXPECT_EQ(r.pieceCount, 2u);
    bool crossing = false;
    for (UPInt i = 0; i < t.GetVertexCount(); ++i)
        crossing |= t.GetVertex(i).x == 5.0f && t.GetVertex(i).y == 5.0f;
    EXPECT_TRUE(crossing);
    EXPECT_NEAR(StyleArea(r, 1), 50.0, 1e-3);

    // Equal fills on both sides draw nothing.
    Shape line;
    Path p = Square(0, 0, 10, 0);
    p.right = 0;
    line.paths.push_back(p);
    r = Tessellate(line, t);
    EXPECT_EQ(r.vertexCount, 0u);
    EXPECT_EQ(r.pieceCount, 0u);
}

TEST(GMvTessellatorTest, FillRulesDecideInnerSquares)
{
    struct Case { bool nonZero, innerClockwise; double area; };
    const Case cases[] = {
        {false, true, 300.0},  // even-odd: a hole whatever the direction
        {false, false, 300.0},
        {true, true, 400.0},   // non-zero, same direction: filled
        {true, false, 300.0},  // non-zero, opposite direction: a hole
    };
    GMvTessellator t;
    for (const Case& c : cases) {
        Shape s;
        s.nonZero = c.nonZero;
        s.paths.push_back(Square(0, 0, 20, 0));
        s.paths.push_back(Square(5, 5, 10, 0, c.innerClockwise));
        EXPECT_NEAR(StyleArea(Tessellate(s, t), 1), c.area, 1e-3) << c.nonZero << c.innerClockwise;
    }
}

TEST(GMvTessellatorTest, SplitsAndMergesUseDiagonalsToExistingVertices)
{
    // Where a gap splits (a notch or hole from above) or merges (from
    // below), its pieces are joined to earlier or later vertices by
    // diagonals: no vertex is added on the sides the split or merge passes.
    // The contours after the first are holes (fill 0, even-odd) or islands
    // of the second style (fill 1); where the outer contour has vertices on
    // the scanline of a split or merge, the gap's own vertices there are
    // taken off and put back around the diagonal.
    using Contours = std::vector<std::vector<Pt>>;
    struct Case { const char* name; Contours contours; int innerFill; double area1, area2; };
    const Contours frame = {{{0, 0}, {0, 40}, {40, 40}, {40, 0}}};
    auto with = [](Contours c, const Contours& more) {
        c.insert(c.end(), more.begin(), more.end());
        return c;
    };
    const Contours ringed = {{{0, 0}, {0, 5}, {0, 15}, {0, 20}, {20, 20}, {20, 15}, {20, 5}, {20, 0}},
                             {{5, 5}, {5, 15}, {15, 15}, {15, 5}}};
    const Case cases[] = {
        {"hole", {{{0, 0}, {0, 20}, {20, 20}, {20, 0}}, {{5, 5}, {5, 15}, {15, 15}, {15, 5}}}, 0, 300.0, 0},
        {"diamond hole", {{{0, 0}, {0, 20}, {20, 20}, {20, 0}}, {{10, 4}, {4, 10}, {10, 16}, {16, 10}}}, 0, 328.0, 0},
        {"notch from below", {{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}}}, 0, 700.0, 0},
        {"notch from above", {{{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 0}, {30, 0}, {30, 30}, {0, 30}}}, 0, 700.0, 0},
        {"hole level with the sides' vertices", ringed, 0, 300.0, 0},
        {"island level with the sides' vertices", ringed, 1, 300.0, 100.0},
        {"notch level with a side's vertex",
         {{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 10}}}, 0, 700.0, 0},
        // A merge still pending when the gap below it splits.
        {"one hole over two", with(frame, {{{10, 5}, {10, 10}, {30, 10}, {30, 5}}, {{5, 15}, {5, 20}, {15, 20}, {15, 15}},
                                            {{25, 15}, {25, 20}, {35, 20}, {35, 15}}}), 0, 1400.0, 0},
        {"two holes over one", with(frame, {{{5, 5}, {5, 10}, {15, 10}, {15, 5}}, {{25, 5}, {25, 10}, {35, 10}, {35, 5}},
                                            {{10, 15}, {10, 20}, {30, 20}, {30, 15}}}), 0, 1400.0, 0},
        {"two islands over three", with(frame, {{{5, 5}, {5, 10}, {15, 10}, {15, 5}}, {{25, 5}, {25, 10}, {35, 10}, {35, 5}},
                                                {{2, 15}, {2, 20}, {8, 20}, {8, 15}}, {{12, 15}, {12, 20}, {28, 20}, {28, 15}},
                                                {{32, 15}, {32, 20}, {38, 20}, {38, 15}}}), 1, 1360.0, 240.0},
    };
    GMvTessellator t;
    for (const Case& c : cases) {
        Shape s;
        size_t vertices = 0;
        for (const std::vector<Pt>& contour : c.contours) {
            s.paths.push_back(Polygon(contour, vertices ? c.innerFill : 0));
            vertices += contour.size();
        }
        TessResult r = Tessellate(s, t);
        EXPECT_EQ(r.vertexCount, vertices) << c.name;
        EXPECT_NEAR(StyleArea(r, 1), c.area1, 1e-3) << c.name;
        EXPECT_NEAR(StyleArea(r, 2), c.area2, 1e-3) << c.name;
        for (const TessResult::Tri& tri : r.tris)
            EXPECT_LE(tri.orient, 0.0f) << c.name;
    }
}

TEST(GMvTessellatorTest, NearlyEqualYShareAScanline)
{
    GMvTessellator t;
    Shape s;
    s.paths.push_back(Polygon({{0, 0}, {0, 1000}, {500, 1000.000001f}, {1000, 1000}, {1000, 0}}, 0));
    TessResult r = Tessellate(s, t);
    for (UPInt i = 0; i < t.GetVertexCount(); ++i)
        EXPECT_TRUE(t.GetVertex(i).y == 0.0f || t.GetVertex(i).y == 1000.0f);
    EXPECT_NEAR(StyleArea(r, 1), 1e6, 1.0);
}

TEST(GMvTessellatorTest, SweepAxisFollowsTheEdges)
{
    struct Case { int stripes; bool tall; bool rotated; };
    const Case cases[] = {
        {17, true, true},    // 68 vertices of tall stripes
        {17, false, false},  // the same laid down
        {16, true, false},   // exactly 64 vertices: never rotated
    };
    for (const Case& c : cases) {
        Shape s;
        for (int k = 0; k < c.stripes; ++k) {
            float a = 30.0f * k, b = a + 10;
            std::vector<Pt> q = c.tall ? std::vector<Pt>{{a, 0}, {a, 1000}, {b, 1000}, {b, 0}}
                                       : std::vector<Pt>{{0, a}, {1000, a}, {1000, b}, {0, b}};
            Path p;
            p.pts = q;  // four vertices a stripe, left open
            s.paths.push_back(p);
        }
        GMvTessellator t;
        TessResult r = Tessellate(s, t);
        EXPECT_EQ(t.Rotated != 0, c.rotated) << c.stripes << c.tall;
        // Whatever the axis, the output is in the shape's own coordinates.
        for (UPInt i = 0; i < t.GetVertexCount(); ++i) {
            const GMvTessellator::Point& v = t.GetVertex(i);
            EXPECT_TRUE(v.x >= 0 && v.x <= 1000 && v.y >= 0 && v.y <= 1000) << v.x << "," << v.y;
        }
    }
}

TEST(GMvTessellatorTest, TriangulationOfOnePiece)
{
    // A convex quadrilateral: two triangles over its shorter diagonal.
    Shape quad;
    quad.paths.push_back(Polygon({{0, 0}, {2, 10}, {100, 12}, {98, 1}}, 0));
    GMvTessellator t;
    TessResult r = Tessellate(quad, t);
    ASSERT_EQ(r.pieceCount, 1u);
    ASSERT_EQ(r.tris.size(), 2u);
    auto has = [](const TessResult::Tri& tri, float x, float y) {
        return (tri.a.x == x && tri.a.y == y) || (tri.b.x == x && tri.b.y == y) || (tri.c.x == x && tri.c.y == y);
    };
    // The diagonal (0,0)-(100,12) is longer than (2,10)-(98,1): both triangles hold the short one.
    for (const TessResult::Tri& tri : r.tris)
        EXPECT_TRUE(has(tri, 2, 10) && has(tri, 98, 1));

    // A convex heptagon whose two chains end on one bottom vertex: the zig-zag
    // ring holds that vertex twice (R, then L from its last entry), so the
    // farthest pair is (43,11)-(68,86) and the triangles zig-zag between
    // them instead of fanning out of (88,64).
    Shape hepta;
    hepta.paths.push_back(Polygon({{88, 64}, {68, 86}, {18, 74}, {12, 62}, {29, 16}, {43, 11}, {86, 33}}, 0));
    TessResult z = Tessellate(hepta, t);
    ASSERT_EQ(z.pieceCount, 1u);
    const Pt zigzag[][3] = {{{88, 64}, {68, 86}, {86, 33}}, {{86, 33}, {68, 86}, {43, 11}}, {{43, 11}, {68, 86}, {18, 74}},
                            {{43, 11}, {18, 74}, {12, 62}}, {{43, 11}, {12, 62}, {29, 16}}};
    ASSERT_EQ(z.tris.size(), 5u);
    for (const auto& want : zigzag) {
        int found = 0;
        for (const TessResult::Tri& tri : z.tris)
            found += has(tri, want[0].x, want[0].y) && has(tri, want[1].x, want[1].y) && has(tri, want[2].x, want[2].y);
        EXPECT_EQ(found, 1) << want[0].x << "," << want[0].y << " " << want[1].x << "," << want[1].y << " " << want[2].x
                            << "," << want[2].y;
    }

    // Without either refinement the result is still a triangulation of the piece.
    GMvTessellator plain;
    plain.OptimizeTriangles = 0;
    plain.QualityTriangulation = 0;
    Shape star;
    star.paths.push_back(Polygon(RegularPolygon(0, 0, 100, 12, true), 0));
    TessResult a = Tessellate(star, plain);
    TessResult b = Tessellate(star, t);
    EXPECT_NEAR(StyleArea(a, 1), StyleArea(b, 1), 1e-2);
    EXPECT_EQ(a.tris.size(), b.tris.size());

    // A single triangle stays one triangle with either method.
    Shape tri;
    tri.paths.push_back(Polygon({{0, 0}, {5, 10}, {10, 0}}, 0));
    EXPECT_EQ(Tessellate(tri, plain).tris.size(), 1u);
    EXPECT_EQ(Tessellate(tri, t).tris.size(), 1u);
}

TEST(GMvTessellatorTest, BadInputGivesSomethingOrNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GMvTessellator t;
    // Paths with a coordinate that is not finite are left out; the rest draws.
    Shape s;
    s.paths.push_back(Polygon({{0, 0}, {nan, 10}, {10, 10}}, 0));
    s.paths.push_back(Polygon({{0, 0}, {inf, 10}, {10, -inf}}, 1));
    s.paths.push_back(Square(0, 0, 10, 2));
    EXPECT_NEAR(StyleArea(Tessellate(s, t), 3), 100.0, 1e-3);

    // Huge, repeated, collinear and zero-area paths.
    Shape odd;
    odd.paths.push_back(Polygon({{-3e38f, -3e38f}, {3e38f, -3e38f}, {3e38f, 3e38f}}, 0));
    odd.paths.push_back(Polygon({{5, 5}, {5, 5}, {5, 5}, {5, 5}}, 1));
    odd.paths.push_back(Polygon({{0, 0}, {10, 10}, {20, 20}}, 1));
    TessResult r = Tessellate(odd, t);
    for (const TessResult::Tri& tri : r.tris)
        for (const Pt& p : {tri.a, tri.b, tri.c})
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    // Huge style indices count as no fill instead of sizing tables by them.
    GMvCompoundShape cs;
    cs.BeginPath(0x7FFFFFF0, -1, -1, 0, 0);
    cs.LineTo(0, 10);
    cs.LineTo(10, 10);
    cs.LineTo(0, 0);
    t.Tessellate(cs, 1);
    EXPECT_EQ(t.GetPieceCount(), 0u);
}

TEST(GMvTessellatorTest, WorkIsBoundedByTheEdgeCount)
{
    // A path whose every edge crosses almost every other: quadratic crossings.
    std::vector<Pt> zigzag;
    for (int i = 0; i < 3000; ++i)
        zigzag.push_back({float(i % 2 ? 1000 : 0) + i * 0.01f, float((i * 7919) % 1000)});
    Shape s;
    s.paths.push_back(Polygon(zigzag, 0));
    GMvTessellator t;
    Tessellate(s, t);
    EXPECT_TRUE(t.WasAborted());
    EXPECT_EQ(t.GetPieceCount(), 0u);
    EXPECT_EQ(t.GetVertexCount(), 0u);

    // A shape of ordinary size and many crossings is within the limit.
    Shape star;
    star.paths.push_back(Polygon(Star(500, 500, 450, 101, 50), 0));
    Tessellate(star, t);
    EXPECT_FALSE(t.WasAborted());
    EXPECT_GT(t.GetPieceCount(), 0u);
}
