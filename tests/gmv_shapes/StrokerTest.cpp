// The plain and the anti-aliased stroker: their special cases, and the area
// a stroke covers compared with the distance to its centre line.
#include "ShapeTestSupport.h"

#include "Gmv/Shapes/GMvStroker.h"
#include "Gmv/Shapes/GMvStrokerAA.h"

#include <gtest/gtest.h>

#include <array>

using namespace shapetest;

namespace {

void AddLine(GMvCompoundShape* s, const std::vector<Pt>& pts, int lineStyle = 0)
{
    s->BeginPath(-1, -1, lineStyle, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        s->LineTo(pts[i].x, pts[i].y);
}

// Strokes the paths of one line style with a signed half width.
void Stroke(const GMvCompoundShape& src, GMvCompoundShape* out, bool twoSided, float width, int join, int cap,
            int lineStyle = -1)
{
    GMvStroker st;
    st.Width = width;
    st.AbsWidth = std::fabs(width);
    st.LineJoin = join;
    st.StartCap = st.EndCap = cap;
    st.GenerateStroke(src, lineStyle, out, twoSided);
}

UInt32 PathVertices(const GMvCompoundShape& s, UPInt path)
{
    return s.GetPath(path).VertexCount;
}

float DistanceToPolyline(const std::vector<Pt>& pts, float x, float y)
{
    float best = 1e30f;
    for (size_t i = 1; i < pts.size(); ++i) {
        Pt a = pts[i - 1], b = pts[i];
        float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        float t = len2 > 0 ? std::fmax(0.0f, std::fmin(1.0f, ((x - a.x) * dx + (y - a.y) * dy) / len2)) : 0;
        best = std::fmin(best, std::hypot(a.x + t * dx - x, a.y + t * dy - y));
    }
    return best;
}

bool InsideTriangle(const Pt& a, const Pt& b, const Pt& c, float x, float y)
{
    auto e = [](Pt p, Pt q, float px, float py) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
    float e0 = e(a, b, x, y), e1 = e(b, c, x, y), e2 = e(c, a, x, y);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
}

std::vector<Pt> RandomPolyline(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> d(100, 900);
    std::vector<Pt> pts;
    while (int(pts.size()) < n) {
        Pt p = {d(rng), d(rng)};
        if (pts.empty() || std::hypot(p.x - pts.back().x, p.y - pts.back().y) > 60)
            pts.push_back(p);
    }
    return pts;
}

}  // namespace

TEST(GMvStrokerTest, PolylinesThatContinueGetJoinsNotCaps)
{
    GMvCompoundShape src, out;
    AddLine(&src, {{0, 0}, {100, 0}});
    AddLine(&src, {{100.00005f, 0}, {100, 100}});
    AddLine(&src, {{0, 50}, {50, 50}}, 1);  // another line style: left alone
    Stroke(src, &out, true, 5, GMvStroker::Join_Miter, GMvStroker::Cap_Butt, 0);
    ASSERT_EQ(out.GetPathCount(), 1u);
    // Butt caps (2 points each), the corner's miter and its inner point, closed.
    EXPECT_EQ(PathVertices(out, 0), 2u + 1 + 2 + 1 + 1);

    GMvCompoundShape apart, out2;
    AddLine(&apart, {{0, 0}, {100, 0}});
    AddLine(&apart, {{100.1f, 0}, {100, 100}});
    Stroke(apart, &out2, true, 5, GMvStroker::Join_Miter, GMvStroker::Cap_Butt, 0);
    EXPECT_EQ(out2.GetPathCount(), 2u);
}

TEST(GMvStrokerTest, RingsAndOneSidedStrokes)
{
    GMvCompoundShape ring;
    AddLine(&ring, {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}});
    GMvCompoundShape two;
    Stroke(ring, &two, true, 5, GMvStroker::Join_Miter, GMvStroker::Cap_Round);
    ASSERT_EQ(two.GetPathCount(), 2u);  // outer and inner contour
    EXPECT_EQ(PathVertices(two, 0), 5u);  // four miters, closed: no cap points
    EXPECT_EQ(PathVertices(two, 1), 5u);

    GMvCompoundShape none;
    Stroke(ring, &none, false, 0, GMvStroker::Join_Miter, GMvStroker::Cap_Round);
    EXPECT_EQ(none.GetPathCount(), 0u);

    // One-sided: an open path becomes a ring, and the sign picks the side:
    // one sign grows the triangle, the other shrinks it.
    GMvCompoundShape open;
    AddLine(&open, {{0, 0}, {0, 100}, {100, 100}});
    float spans[2];
    for (int k = 0; k < 2; ++k) {
        GMvCompoundShape out;
        Stroke(open, &out, false, k ? -5.0f : 5.0f, GMvStroker::Join_Miter, GMvStroker::Cap_Round);
        ASSERT_EQ(out.GetPathCount(), 1u);
        EXPECT_EQ(PathVertices(out, 0), 4u);  // a triangle ring, closed
        float x1, y1, x2, y2;
        out.GetBounds(&x1, &y1, &x2, &y2);
        spans[k] = x2 - x1;
    }
    EXPECT_TRUE((spans[0] > 100 && spans[1] < 100) || (spans[0] < 100 && spans[1] > 100));
}

TEST(GMvStrokerTest, JoinAndCapGeometry)
{
    // Three collinear points: one point a side at the middle, whatever the join.
    for (int join = 0; join <= 4; ++join) {
        GMvCompoundShape src, out;
        AddLine(&src, {{0, 0}, {50, 0}, {100, 0}});
        Stroke(src, &out, true, 5, join, GMvStroker::Cap_Butt);
        EXPECT_EQ(PathVertices(out, 0), 2u + 1 + 2 + 1 + 1) << join;
    }

    // Turning straight back with a miter beyond its limit: the two limit points.
    GMvCompoundShape back, out;
    AddLine(&back, {{0, 0}, {100, 0}, {50, 0}});
    Stroke(back, &out, true, 5, GMvStroker::Join_Miter, GMvStroker::Cap_Butt);
    float x1, y1, x2, y2;
    out.GetBounds(&x1, &y1, &x2, &y2);
    EXPECT_NEAR(x2, 100 + 5 * 4, 0.01);  // limit x width beyond the turn

    // A round cap at half width 1 and tolerance 1: two points between its ends.
    GMvCompoundShape line, capped;
    capped.SetCurveTolerance(1);
    AddLine(&line, {{0, 0}, {100, 0}});
    Stroke(line, &capped, true, 1, GMvStroker::Join_Round, GMvStroker::Cap_Round);
    EXPECT_EQ(PathVertices(capped, 0), 2u * (2 + 2) + 1);

    // A round join whose bevel is shallower than tolerance / 8: one point.
    GMvCompoundShape gentle, joined;
    joined.SetCurveTolerance(8);
    AddLine(&gentle, {{0, 0}, {100, 0}, {200, 1}});
    Stroke(gentle, &joined, true, 5, GMvStroker::Join_Round, GMvStroker::Cap_Butt);
    EXPECT_EQ(PathVertices(joined, 0), 2u + 1 + 2 + 1 + 1);
}

TEST(GMvStrokerTest, RoundStrokesCoverTheirWidth)
{
    std::mt19937 rng(31);
    GMvTessellator tess;
    for (int round = 0; round < 40; ++round) {
        std::vector<Pt> pts = RandomPolyline(rng, 2 + round % 6);
        float w = 5.0f + float(round % 4) * 10;
        GMvCompoundShape src, out;
        out.SetCurveTolerance(0.5f);
        AddLine(&src, pts);
        Stroke(src, &out, true, w, GMvStroker::Join_Round, GMvStroker::Cap_Round);
        out.SetNonZeroFill(true);
        tess.EvenOdd = 0;
        tess.Tessellate(out, 1);
        std::vector<std::array<Pt, 3>> tris;
        for (UPInt p = 0; p < tess.GetPieceCount(); ++p) {
            tess.TriangulatePiece(p);
            for (UPInt i = 0; i < tess.GetTriangleCount(); ++i) {
                const GMvTessellator::Triangle& t = tess.GetTriangle(i);
                auto v = [&](UInt32 k) { return Pt{tess.GetVertex(k).x, tess.GetVertex(k).y}; };
                tris.push_back({v(t.a), v(t.b), v(t.c)});
            }
        }
        int wrong = 0;
        for (int j = 0; j < 120; ++j)
            for (int i = 0; i < 120; ++i) {
                float x = 60 + i * 7.0f + 0.37f, y = 60 + j * 7.0f + 0.61f;
                float d = DistanceToPolyline(pts, x, y);
                if (std::fabs(d - w) < 1.0f)
                    continue;  // the arcs are polygons within the tolerance
                bool covered = false;
                for (const auto& t : tris)
                    if (InsideTriangle(t[0], t[1], t[2], x, y)) {
                        covered = true;
                        break;
                    }
                wrong += covered != (d < w);
            }
        EXPECT_EQ(wrong, 0) << "polyline " << round << " of " << pts.size() << " points, half width " << w;
    }
}

bool CoveredByStroke(const GMvStrokerAA& st, float x, float y)
{
    for (UPInt t = 0; t < st.GetTriangleCount(); ++t) {
        const GMvStrokerAA::Triangle& tr = st.GetTriangle(t);
        auto v = [&](SInt32 k) { return Pt{st.GetVertex(k).x, st.GetVertex(k).y}; };
        if (InsideTriangle(v(tr.i0), v(tr.i1), v(tr.i2), x, y))
            return true;
    }
    return false;
}

TEST(GMvStrokerAATest, CoreAndFringeCoverTheirWidths)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        // The second half has segments shorter than the stroke is wide.
        std::vector<Pt> pts = RandomPolyline(rng, 2 + round % 5);
        if (round >= 30)
            for (size_t i = 1; i < pts.size(); ++i)
                pts[i] = {pts[i - 1].x + (pts[i].x - pts[i - 1].x) * 0.05f, pts[i - 1].y + (pts[i].y - pts[i - 1].y) * 0.05f};
        GMvCompoundShape src;
        AddLine(&src, pts);
        GMvStrokerAA st;
        st.LineJoin = GMvStroker::Join_Round;
        st.LeftWidth = st.RightWidth = 4.0f + float(round % 3) * 6;
        st.LeftFringe = st.RightFringe = 2.0f;
        st.GenerateStroke(src, -1);
        float core = st.LeftWidth, total = st.LeftWidth + st.LeftFringe;
        int wrong = 0;
        for (int j = 0; j < 100; ++j)
            for (int i = 0; i < 100; ++i) {
                float x = 50 + i * 9.0f + 0.37f, y = 50 + j * 9.0f + 0.61f;
                float d = DistanceToPolyline(pts, x, y);
                if (std::fabs(d - core) < 1.0f || std::fabs(d - total) < 1.0f)
                    continue;
                bool covered = CoveredByStroke(st, x, y);
                if (d < core)
                    wrong += !covered;
                else if (d > total)
                    wrong += covered;
            }
        EXPECT_EQ(wrong, 0) << "polyline " << round;
    }
}

TEST(GMvStrokerAATest, SectionsCapsAndRings)
{
    GMvCompoundShape line;
    AddLine(&line, {{0, 0}, {100, 0}, {100, 100}});
    // No solid width and equal tags: one core vertex per section, on the line.
    GMvStrokerAA fringeOnly;
    fringeOnly.StartCap = fringeOnly.EndCap = -1;
    fringeOnly.LineJoin = GMvStroker::Join_Miter;
    fringeOnly.GenerateStroke(line, -1);
    int cores = 0;
    for (UPInt i = 0; i < fringeOnly.GetVertexCount(); ++i)
        cores += fringeOnly.GetVertex(i).tag != -1;
    EXPECT_EQ(cores, 3);
    EXPECT_EQ(fringeOnly.GetVertexCount(), 9u);

    // Caps add geometry only where asked for.
    GMvStrokerAA capped;
    capped.EndCap = -1;
    capped.StartCap = GMvStroker::Cap_Butt;
    capped.LineJoin = GMvStroker::Join_Miter;
    capped.GenerateStroke(line, -1);
    EXPECT_EQ(capped.GetVertexCount(), fringeOnly.GetVertexCount() + 3);
    float minX = 0;
    for (UPInt i = 0; i < capped.GetVertexCount(); ++i)
        minX = std::fmin(minX, capped.GetVertex(i).x);
    EXPECT_LT(minX, 0.0f);

    // A ring closes on itself: every section is joined twice, no cap.
    GMvCompoundShape ring;
    AddLine(&ring, {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}});
    GMvStrokerAA st;
    st.LineJoin = GMvStroker::Join_Miter;
    st.LeftWidth = st.RightWidth = 3;
    st.GenerateStroke(ring, -1);
    EXPECT_EQ(st.GetVertexCount(), 4u * 4);
    EXPECT_EQ(st.GetTriangleCount(), 4u * 6);
    // Its first join was waiting for the last cross-section: no placeholder is left.
    for (UPInt t = 0; t < st.GetTriangleCount(); ++t) {
        const GMvStrokerAA::Triangle& tr = st.GetTriangle(t);
        EXPECT_TRUE(tr.i0 >= 0 && tr.i1 >= 0 && tr.i2 >= 0) << t;
    }
}

TEST(GMvStrokerAATest, JoinsOfPathsThatTurnBackOrHardlyTurn)
{
    // A path that turns straight back at (100, 0): its outer side lies far
    // ahead, so a miter join is cut at the limit (4 total widths), a round
    // one rounds it and a bevel ends it at the vertex.
    GMvCompoundShape back;
    AddLine(&back, {{0, 0}, {100, 0}, {20, 0}});
    const float core = 6, total = core + 1;
    struct Case { int join; float coveredUpTo, clearFrom; };
    const Case cases[] = {
        {GMvStroker::Join_Miter, 3 * total, 5 * total},
        {GMvStroker::Join_Round, 0.7f * core, 1.5f * total},
        {GMvStroker::Join_Bevel, -1, 0.5f * total},
    };
    for (const Case& c : cases) {
        GMvStrokerAA st;
        st.LineJoin = c.join;
        st.LeftWidth = st.RightWidth = core;
        st.LeftFringe = st.RightFringe = 1;
        st.Tolerance = 0.5f;
        st.GenerateStroke(back, -1);
        if (c.coveredUpTo > 0) {
            EXPECT_TRUE(CoveredByStroke(st, 100 + c.coveredUpTo, 0.3f)) << c.join;
        }
        EXPECT_FALSE(CoveredByStroke(st, 100 + c.clearFrom, 0.3f)) << c.join;
        EXPECT_TRUE(CoveredByStroke(st, 60, core - 0.5f)) << c.join;
    }

    // A bevel shallower than a sixteenth of the tolerance is no bevel: the
    // sides meet in one cross-section; a deeper one takes a second one that
    // shares the inner side's vertices.
    GMvCompoundShape bend;
    AddLine(&bend, {{0, 0}, {100, 0}, {200, 1}});
    for (float tolerance : {1.0f, 1e-6f}) {
        GMvStrokerAA st;
        st.LineJoin = GMvStroker::Join_Bevel;
        st.StartCap = st.EndCap = -1;
        st.LeftWidth = st.RightWidth = 3;
        st.Tolerance = tolerance;
        st.GenerateStroke(bend, -1);
        EXPECT_EQ(st.GetVertexCount(), tolerance == 1.0f ? 3u * 4 : 3u * 4 + 2) << tolerance;
    }
}
