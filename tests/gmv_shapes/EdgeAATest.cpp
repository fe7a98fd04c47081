// Edge anti-aliasing: the fringe of simple shapes, and over generated shapes
// a coverage that is full inside, absent outside and fades across the edge.
#include "ShapeTestSupport.h"

#include "Gmv/Shapes/GMvEdgeAAGenerator.h"

#include <gtest/gtest.h>

using namespace shapetest;

namespace {

// Copies of the generator's output, so they stay readable after the generator is gone.
struct AAResult
{
    std::vector<GMvEdgeAAGenerator::Vertex> vertices;
    std::vector<GMvEdgeAAGenerator::OutTriangle> triangles;
};

// Fills a compound shape from the test shape, tessellates it (even-odd unless the shape is
// non-zero), runs edge anti-aliasing with the given width and mode, and copies every vertex and
// triangle out; the tests pass negative widths, while a width of 0 gives no triangles.
AAResult Fringe(const Shape& s, float width, GMvEdgeAAGenerator::Mode mode = GMvEdgeAAGenerator::Mode_Fill)
{
    GMvCompoundShape cs;
    s.Fill(&cs);
    GMvTessellator tess;
    tess.EvenOdd = s.nonZero ? 0 : 1;
    tess.Tessellate(cs, 1);
    GMvEdgeAAGenerator aa;
    aa.Init(tess, nullptr, 0);
    aa.Process(width, mode);
    AAResult r;
    for (UPInt i = 0; i < aa.GetVertexCount(); ++i)
        r.vertices.push_back(aa.GetVertex(i));
    for (UPInt i = 0; i < aa.GetTriangleCount(); ++i)
        r.triangles.push_back(aa.GetTriangle(i));
    return r;
}

// Rim vertices carry a negative style and so a coverage of 0; every other vertex is fully covered.
float Coverage(const GMvEdgeAAGenerator::Vertex& v) { return v.Style < 0 ? 0.0f : 1.0f; }

// The triangles covering a point, with the coverage interpolated there.
struct Hit { int count = 0; float coverage = 0; int style = -1; };

// Barycentric test per triangle: for a(0,0), b(1,0), c(0,1) and the point (0.25, 0.25), area 1
// gives wa 0.5, wb 0.25, wc 0.25, all non-negative, so it counts. A point on a shared edge passes
// for both triangles. Coverage and style come from the last triangle that covers the point.
Hit Sample(const AAResult& r, float x, float y)
{
    Hit h;
    for (const auto& t : r.triangles) {
        const auto& a = r.vertices[t.a];
        const auto& b = r.vertices[t.b];
        const auto& c = r.vertices[t.c];
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0)
            continue;
        float wa = ((b.x - x) * (c.y - y) - (b.y - y) * (c.x - x)) / area;
        float wb = ((c.x - x) * (a.y - y) - (c.y - y) * (a.x - x)) / area;
        float wc = 1 - wa - wb;
        if (wa < 0 || wb < 0 || wc < 0)
            continue;
        ++h.count;
        h.coverage = wa * Coverage(a) + wb * Coverage(b) + wc * Coverage(c);
        for (const auto* v : {&a, &b, &c})
            if (v->Style >= 0)
                h.style = v->Style;
    }
    return h;
}

// Distance from the point to the nearest segment of any path, with the projection clamped to the
// segment; a segment of zero length uses its start point.
float DistanceToEdges(const Shape& s, float x, float y)
{
    float best = 1e30f;
    for (const Path& p : s.paths)
        for (size_t i = 1; i < p.pts.size(); ++i) {
            Pt a = p.pts[i - 1], b = p.pts[i];
            float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            float t = len2 > 0 ? std::fmax(0.0f, std::fmin(1.0f, ((x - a.x) * dx + (y - a.y) * dy) / len2)) : 0;
            best = std::fmin(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
        }
    return best;
}

Path Rect(float x, float y, float w, float h, int fill)
{
    return Polygon({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}, fill);
}

}  // namespace

TEST(GMvEdgeAATest, FringeOfASquare)
{
    Shape s;
    s.paths.push_back(Rect(0, 0, 100, 100, 0));
    // A width of 0 makes no fringe at all.
    EXPECT_TRUE(Fringe(s, 0).triangles.empty());

    // At width -1 the fringe runs one unit each side of every edge: rim corners at -1 or 101,
    // inner corners at 1 or 99. Two triangles fill the inside and each of the four edges adds two
    // band triangles, 10 in all.
    AAResult r = Fringe(s, -1.0f);
    int rims = 0, inner = 0;
    std::vector<bool> used(r.vertices.size());
    for (const auto& t : r.triangles)
        used[t.a] = used[t.b] = used[t.c] = true;
    for (size_t i = 0; i < r.vertices.size(); ++i) {
        if (!used[i])
            continue;
        const auto& v = r.vertices[i];
        if (v.Style < 0) {
            ++rims;
            EXPECT_TRUE((v.x == -1 || v.x == 101) && (v.y == -1 || v.y == 101)) << v.x << "," << v.y;
        } else {
            ++inner;
            EXPECT_TRUE((v.x == 1 || v.x == 99) && (v.y == 1 || v.y == 99)) << v.x << "," << v.y;
        }
    }
    EXPECT_EQ(rims, 4);
    EXPECT_EQ(inner, 4);
    EXPECT_EQ(r.triangles.size(), 2u + 8u);
}

TEST(GMvEdgeAATest, StyleBoundariesGetABand)
{
    Shape s;
    s.paths.push_back(Rect(0, 0, 100, 100, 0));
    s.paths.push_back(Rect(100, 0, 100, 100, 1));
    AAResult r = Fringe(s, -1.0f);
    // Across the shared edge the coverage stays full, the style changes.
    Hit left = Sample(r, 98.5f, 50), right = Sample(r, 101.5f, 50), middle = Sample(r, 100.0f, 50.3f);
    EXPECT_EQ(left.style, 0);
    EXPECT_EQ(right.style, 1);
    EXPECT_GE(middle.count, 1);
    EXPECT_FLOAT_EQ(middle.coverage, 1.0f);
    // No gap opens there: every point of the band is covered once.
    for (float x = 98.1f; x < 102; x += 0.37f)
        EXPECT_EQ(Sample(r, x, 50.2f).count, 1) << x;
}

TEST(GMvEdgeAATest, OuterPointsOfCorners)
{
    // A right angle: the outer point is where both offset edges meet.
    Shape square;
    square.paths.push_back(Rect(0, 0, 100, 100, 0));
    AAResult r = Fringe(square, -1.0f);
    bool corner = false;
    for (const auto& v : r.vertices)
        corner |= v.Style < 0 && v.x == -1 && v.y == -1;
    EXPECT_TRUE(corner);

    // A needle: the meeting point would be far away; it stops at ten widths.
    Shape needle;
    // A needle with its tip at the origin; only rim vertices with x < 500, those near the tip,
    // count toward the farthest distance, which should stop at ten widths, 10 units.
    needle.paths.push_back(Polygon({{0, 0}, {1000, 2}, {1000, -2}}, 0));
    r = Fringe(needle, -1.0f);
    float farthest = 0;
    for (const auto& v : r.vertices)
        if (v.Style < 0)
            farthest = std::fmax(farthest, std::hypot(v.x, v.y) * (v.x < 500 ? 1.0f : 0.0f));
    EXPECT_NEAR(farthest, 10.0f, 1e-3);
}

TEST(GMvEdgeAATest, StrokeModeShrinksEachTriangle)
{
    // The inradius (about 0.5) is below the doubled width: a point.
    Shape thin;
    thin.paths.push_back(Polygon({{0, 0}, {100, 1}, {200, 0}}, 0));
    AAResult r = Fringe(thin, -1.0f, GMvEdgeAAGenerator::Mode_Stroke);
    // Its three corners, a rim vertex at each, and the one point.
    EXPECT_EQ(r.vertices.size(), 3u + 3u + 1u);
    for (const auto& t : r.triangles) {
        const auto& a = r.vertices[t.a];
        const auto& b = r.vertices[t.b];
        const auto& c = r.vertices[t.c];
        // Each fully inner triangle has shrunk to nothing, so twice its area stays under 0.01.
        if (a.Style >= 0 && b.Style >= 0 && c.Style >= 0) {
            EXPECT_LT(std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)), 1e-2f);
        }
    }
    // A square's two halves shrink apart; the gap between them is filled.
    Shape wide;
    wide.paths.push_back(Rect(0, 0, 100, 100, 0));
    r = Fringe(wide, -1.0f, GMvEdgeAAGenerator::Mode_Stroke);
    // A sample grid kept more than about 4 units from the square's edges, where each point should
    // be covered once and fully.
    for (float y = 4.13f; y < 96; y += 3.7f)
        for (float x = 4.07f; x < 96; x += 3.3f) {
            Hit h = Sample(r, x, y);
            EXPECT_EQ(h.count, 1) << x << "," << y;
            EXPECT_FLOAT_EQ(h.coverage, 1.0f) << x << "," << y;
        }
}

TEST(GMvEdgeAATest, CoverageOverGeneratedShapes)
{
    // A fixed seed makes the 40 generated shapes the same on every run.
    std::mt19937 rng(11);
    const float w = 1.5f;
    for (int round = 0; round < 40; ++round) {
        Shape s;
        // Rounds alternate the fill rule and cycle through three kinds of shape: a shared-edge
        // grid, nested regular polygons, and a star with a rectangle.
        s.nonZero = round % 2 != 0;
        if (round % 3 == 0) {
            s = SharedEdgeGrid(rng, 3 + round % 4, 600.0f, 3);
        } else if (round % 3 == 1) {
            s.paths.push_back(Polygon(RegularPolygon(300, 300, 280, 5 + round % 7, false), 0));
            s.paths.push_back(Polygon(RegularPolygon(300, 300, 100, 3 + round % 5, round % 2 != 0), 0));
        } else {
            s.paths.push_back(Polygon(Star(300, 300, 280, 7 + 2 * (round % 3), 2), round % 2));
            s.paths.push_back(Rect(50, 50, 200, 150, 2));
        }
        AAResult r = Fringe(s, -w);
        Raster ref(90, 90, -20, -20, 640, 640);
        RasteriseReference(s, &ref);
        int wrong = 0;
        for (int j = 0; j < ref.h; ++j)
            for (int i = 0; i < ref.w; ++i) {
                float x = ref.SampleX(i), y = ref.SampleY(j);
                float d = DistanceToEdges(s, x, y);
                // The reference stores 0 for empty and fill index plus 1 for filled, so the
                // sampled style is compared with style - 1.
                int style = ref.style[size_t(j) * ref.w + i];
                Hit h = Sample(r, x, y);
                // Only points clearly away from any edge are judged: inside, more than three
                // widths off; outside, more than twelve, past any extended corner; nearer points
                // may lie in the fading band.
                if (style && d > 3 * w)
                    wrong += h.count != 1 || h.coverage < 0.999f || h.style != style - 1;
                else if (!style && d > 12 * w)
                    wrong += h.count != 0;
            }
        EXPECT_EQ(wrong, 0) << "shape " << round;
    }
}
