// Property tests of the tessellator over generated shapes: the triangles of
// every piece must give each sample point the same style as a scanline
// rasteriser that works from the shape's edges alone, cover no sample twice,
// stay inside the shape's bounds and share one winding.
#include "ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace shapetest;

namespace {

struct Check
{
    int samples = 0, wrongStyle = 0, overlaps = 0;
};

Check Compare(const Shape& s, const TessResult& t)
{
    float x1, y1, x2, y2;
    s.Bounds(&x1, &y1, &x2, &y2);
    float mx = (x2 - x1) * 0.05f + 1, my = (y2 - y1) * 0.05f + 1;
    Raster ref(160, 160, x1 - mx, y1 - my, x2 + mx, y2 + my);
    Raster got(160, 160, x1 - mx, y1 - my, x2 + mx, y2 + my);
    RasteriseReference(s, &ref);
    RasteriseTriangles(t, &got);
    Check c;
    c.samples = ref.w * ref.h;
    for (size_t k = 0; k < ref.style.size(); ++k) {
        if (ref.style[k] != got.style[k])
            ++c.wrongStyle;
        if (got.cover[k] > 1)
            ++c.overlaps;
    }
    return c;
}

// Every piece is a y-monotone polygon in the sweep's frame: its vertex list
// runs top to bottom, and each of its two sides is present.
void ExpectMonotonePieces(const Shape& s, const GMvTessellator& tess)
{
    GPodVector<UInt32> list;
    for (UPInt p = 0; p < tess.GetPieceCount(); ++p) {
        tess.GetPieceVertices(p, &list);
        if (list.GetSize() == 0)
            continue;
        bool left = false, right = false;
        float lastY = -1e30f;
        for (UPInt i = 0; i < list.GetSize(); ++i) {
            const GMvTessellator::Point& v = tess.GetVertex(list[i] & GMvTessellator::VertexMask);
            // The output is rotated back; the sweep ran along the rotated y.
            float y = tess.Rotated ? v.x : v.y;
            ASSERT_GE(y, lastY) << s.name << ": piece " << p << " goes up at its vertex " << i;
            lastY = y;
            (list[i] & GMvTessellator::LeftSideFlag ? left : right) = true;
        }
        EXPECT_TRUE(list.GetSize() < 3 || (left && right)) << s.name << ": piece " << p << " has one side only";
    }
}

void ExpectMatches(const Shape& s, GMvTessellator& tess)
{
    TessResult t = Tessellate(s, tess);
    ASSERT_FALSE(tess.WasAborted()) << s.name;
    ExpectMonotonePieces(s, tess);
    Check c = Compare(s, t);
    // Samples within a hair of an edge may fall either way after the
    // tessellator snaps near-equal coordinates together.
    EXPECT_LE(c.wrongStyle, c.samples / 500 + 2) << s.name;
    EXPECT_LE(c.overlaps, c.samples / 1000 + 2) << s.name;
    float x1, y1, x2, y2;
    s.Bounds(&x1, &y1, &x2, &y2);
    float ex = (x2 - x1) * 1e-4f + 1e-3f, ey = (y2 - y1) * 1e-4f + 1e-3f;
    for (const TessResult::Tri& tri : t.tris) {
        for (const Pt& p : {tri.a, tri.b, tri.c}) {
            ASSERT_TRUE(p.x >= x1 - ex && p.x <= x2 + ex && p.y >= y1 - ey && p.y <= y2 + ey)
                << s.name << ": vertex (" << p.x << ", " << p.y << ") outside the bounds";
        }
        ASSERT_LE(tri.orient, 1e-3f * (x2 - x1 + y2 - y1)) << s.name << ": a triangle of the other winding";
    }
    // Neighbouring triangles share whole edges (no vertex of one lies inside
    // an edge of the other): an edge without its reverse twin must border
    // unfilled space.
    std::set<std::pair<UInt32, UInt32>> edges;
    for (const TessResult::Tri& tri : t.tris)
        for (int k = 0; k < 3; ++k)
            edges.insert({tri.v[k], tri.v[(k + 1) % 3]});
    float scale = (x2 - x1) + (y2 - y1);
    int openEdges = 0, strayEdges = 0;
    for (const TessResult::Tri& tri : t.tris) {
        if (std::fabs(tri.orient) < 1e-6f * scale * scale)
            continue;
        const Pt p[3] = {tri.a, tri.b, tri.c};
        for (int k = 0; k < 3; ++k) {
            if (edges.count({tri.v[(k + 1) % 3], tri.v[k]}))
                continue;
            ++openEdges;
            Pt a = p[k], b = p[(k + 1) % 3], c = p[(k + 2) % 3];
            float len = std::hypot(b.x - a.x, b.y - a.y);
            if (len < 1e-4f * scale)
                continue;
            // A point just across the edge, away from the third vertex.
            float nx = -(b.y - a.y) / len, ny = (b.x - a.x) / len;
            float mx = (a.x + b.x) * 0.5f, my = (a.y + b.y) * 0.5f;
            if ((c.x - mx) * nx + (c.y - my) * ny > 0)
                nx = -nx, ny = -ny;
            float d = 2e-5f * scale;
            if (ReferenceStyleAt(s, mx + nx * d, my + ny * d) != 0)
                ++strayEdges;
        }
    }
    // Two crossings computed a hair apart may leave one split vertex.
    EXPECT_LE(strayEdges, 2 + openEdges / 200) << s.name << ": edges not shared with their neighbours";
}

}  // namespace

TEST(GMvTessellatorPropertyTest, RandomSelfIntersectingPolygonsUnderBothRules)
{
    std::mt19937 rng(1234);
    GMvTessellator tess;
    for (int round = 0; round < 300; ++round) {
        Shape s;
        s.nonZero = round % 2 != 0;
        s.paths.push_back(Polygon(RandomPoints(rng, 3 + round % 12, 1000.0f), 0));
        s.name = "random polygon " + std::to_string(round);
        ExpectMatches(s, tess);
    }
}

TEST(GMvTessellatorPropertyTest, StarsOfEveryDensity)
{
    GMvTessellator tess;
    for (int points = 5; points <= 23; points += 2)
        for (int step = 2; step < points / 2 + 1; ++step)
            for (int rule = 0; rule < 2; ++rule) {
                Shape s;
                s.nonZero = rule != 0;
                s.paths.push_back(Polygon(Star(500, 500, 450, points, step), 0));
                s.name = "star " + std::to_string(points) + "/" + std::to_string(step);
                ExpectMatches(s, tess);
            }
}

TEST(GMvTessellatorPropertyTest, HolesDrawnEitherWay)
{
    std::mt19937 rng(99);
    GMvTessellator tess;
    std::uniform_real_distribution<float> r(20, 120);
    for (int round = 0; round < 120; ++round) {
        Shape s;
        s.nonZero = round % 2 != 0;
        bool reversed = (round / 2) % 2 != 0;
        s.paths.push_back(Polygon(RegularPolygon(500, 500, 480, 5 + round % 9, false), 0));
        for (int h = 0; h < 4; ++h) {
            float cx = 250 + 500 * (h % 2), cy = 250 + 500 * (h / 2);
            s.paths.push_back(Polygon(RegularPolygon(cx, cy, r(rng), 3 + (round + h) % 7, reversed), 0));
        }
        s.name = "holes " + std::to_string(round);
        ExpectMatches(s, tess);
    }
}

TEST(GMvTessellatorPropertyTest, SharedEdgesBetweenStyles)
{
    std::mt19937 rng(7);
    GMvTessellator tess;
    for (int round = 0; round < 60; ++round) {
        Shape s = SharedEdgeGrid(rng, 2 + round % 9, 900.0f, 1 + round % 5);
        s.nonZero = round % 2 != 0;
        s.name = "grid " + std::to_string(round);
        ExpectMatches(s, tess);
    }
}

TEST(GMvTessellatorPropertyTest, OverlappingFillsOfSeveralStyles)
{
    std::mt19937 rng(4321);
    GMvTessellator tess;
    for (int round = 0; round < 150; ++round) {
        Shape s;
        s.nonZero = round % 2 != 0;
        int count = 2 + round % 4;
        for (int k = 0; k < count; ++k)
            s.paths.push_back(Polygon(RandomPoints(rng, 3 + (round + k) % 6, 1000.0f), k % 3));
        s.name = "overlaps " + std::to_string(round);
        ExpectMatches(s, tess);
    }
}

TEST(GMvTessellatorPropertyTest, ManyVerticesAlongBothAxes)
{
    // Tall stripes get the sweep rotated; wide ones do not: both must match.
    std::mt19937 rng(5);
    GMvTessellator tess;
    for (int round = 0; round < 20; ++round) {
        Shape s;
        s.nonZero = round % 2 != 0;
        bool tall = round % 4 < 2;
        for (int k = 0; k < 30; ++k) {
            float a = 30.0f * k, b = a + 20, lo = 0, hi = 900 + float(k % 7) * 10;
            std::vector<Pt> q = tall ? std::vector<Pt>{{a, lo}, {b, lo}, {b, hi}, {a, hi}}
                                     : std::vector<Pt>{{lo, a}, {hi, a}, {hi, b}, {lo, b}};
            s.paths.push_back(Polygon(q, k % 2));
        }
        s.paths.push_back(Polygon(RandomPoints(rng, 12, 900.0f), 2));
        s.name = std::string(tall ? "tall" : "wide") + " stripes " + std::to_string(round);
        ExpectMatches(s, tess);
    }
}
