// The movie player's tessellator against the GLU tessellator on the same
// contours, in one run: the fill areas of the conformance movies' shapes and
// generated shapes (random self-intersecting polygons, stars, polygons with
// holes, flattened curves, overlapping rectangles) under the even-odd and the
// non-zero rule. Both produce every triangle of the filled area. Prints the
// throughput of each in input vertices per processor second and their ratio, for all
// shapes and for the conformance shapes alone.
//   build/bin/gmv_shapes_bench [rounds] [conformance folder]
// (rounds: 20, or QV_BENCH_REPS)
#include "BenchShape.h"
#include "bench/common/PairedRuns.h"

#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvTessellator.h"

#include <GL/glu.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

Contour Polygon(const std::vector<std::pair<float, float>>& pts)
{
    Contour c;
    for (const auto& p : pts) {
        c.xy.push_back(p.first);
        c.xy.push_back(p.second);
    }
    return c;
}

Contour Circle(float cx, float cy, float r, int n, bool reverse)
{
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < n; ++i) {
        float a = 6.2831853f * float(i) / float(n) * (reverse ? -1.0f : 1.0f) + 0.013f;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return Polygon(pts);
}

std::vector<BenchShape> MakeShapes()
{
    std::vector<BenchShape> shapes;
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> coord(0, 10000);
    for (int i = 0; i < 200; ++i) {
        std::vector<std::pair<float, float>> pts;
        for (int k = 0; k < 8 + i % 24; ++k)
            pts.push_back({coord(rng), coord(rng)});
        shapes.push_back({"random polygon", {Polygon(pts)}, i % 2 != 0});
    }
    for (int i = 0; i < 100; ++i) {
        int points = 5 + 2 * (i % 10), step = 2 + i % 3;
        std::vector<std::pair<float, float>> pts;
        for (int k = 0; k < points; ++k) {
            float a = 0.1f + 6.2831853f * float((k * step) % points) / float(points);
            pts.push_back({5000 + 4000 * std::cos(a), 5000 + 4000 * std::sin(a)});
        }
        shapes.push_back({"star", {Polygon(pts)}, i % 2 != 0});
    }
    for (int i = 0; i < 100; ++i) {
        BenchShape s = {"holes", {Circle(5000, 5000, 4800, 64 + i % 64, false)}, i % 2 != 0};
        for (int h = 0; h < 6; ++h)
            s.contours.push_back(Circle(2500 + 2500 * float(h % 3), 3500 + 3000 * float(h / 3), 700, 16 + h * 4, true));
        shapes.push_back(s);
    }
    for (int i = 0; i < 100; ++i) {
        // Glyph-like outlines: many short edges from flattened curves.
        BenchShape s = {"curves", {}, true};
        for (int g = 0; g < 4; ++g)
            s.contours.push_back(Circle(1500 + 2300 * float(g), 5000, 900 + 50 * float(i % 7), 96, false));
        shapes.push_back(s);
    }
    for (int i = 0; i < 50; ++i) {
        BenchShape s = {"rectangles", {}, i % 2 != 0};
        for (int k = 0; k < 40; ++k) {
            float x = coord(rng), y = coord(rng), w = 200 + coord(rng) / 10, h = 200 + coord(rng) / 10;
            s.contours.push_back(Polygon({{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}));
        }
        shapes.push_back(s);
    }
    return shapes;
}

size_t VertexCount(const std::vector<BenchShape>& shapes)
{
    size_t n = 0;
    for (const BenchShape& s : shapes)
        for (const Contour& c : s.contours)
            n += c.xy.size() / 2;
    return n;
}

size_t TessellateOwn(const std::vector<BenchShape>& shapes, GMvTessellator& tess, GMvCompoundShape& cs)
{
    size_t triangles = 0;
    for (const BenchShape& s : shapes) {
        cs.Clear();
        cs.SetNonZeroFill(s.nonZero);
        for (const Contour& c : s.contours) {
            cs.BeginPath(0, -1, -1, float(c.xy[0]), float(c.xy[1]));
            for (size_t i = 2; i < c.xy.size(); i += 2)
                cs.LineTo(float(c.xy[i]), float(c.xy[i + 1]));
            cs.ClosePath();
        }
        tess.EvenOdd = s.nonZero ? 0 : 1;
        tess.Tessellate(cs, 1);
        for (UPInt p = 0; p < tess.GetPieceCount(); ++p) {
            tess.TriangulatePiece(p);
            triangles += tess.GetTriangleCount();
        }
    }
    return triangles;
}

// GLU reports triangles vertex by vertex; intersections come through combine.
struct GluSink
{
    size_t vertices = 0;
    std::vector<double*> combined;
};

void APIENTRY OnBegin(GLenum, void*) {}
void APIENTRY OnVertex(void*, void* data) { ++static_cast<GluSink*>(data)->vertices; }
void APIENTRY OnEnd(void*) {}
void APIENTRY OnEdgeFlag(GLboolean, void*) {}  // forces separate triangles
void APIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    double* v = new double[3]{coords[0], coords[1], coords[2]};
    static_cast<GluSink*>(data)->combined.push_back(v);
    *out = v;
}
void APIENTRY OnError(GLenum, void*) {}

size_t TessellateGlu(std::vector<BenchShape>& shapes, GLUtesselator* tess)
{
    GluSink sink;
    for (BenchShape& s : shapes) {
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, s.nonZero ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
        gluTessBeginPolygon(tess, &sink);
        for (Contour& c : s.contours) {
            gluTessBeginContour(tess);
            for (size_t i = 0; i < c.xy.size(); i += 2) {
                double v[3] = {c.xy[i], c.xy[i + 1], 0};
                gluTessVertex(tess, v, &c.xy[i]);
            }
            gluTessEndContour(tess);
        }
        gluTessEndPolygon(tess);
        for (double* v : sink.combined)
            delete[] v;
        sink.combined.clear();
    }
    return sink.vertices / 3;
}

// The thread's processor time: the machine may be shared, and waiting for
// a core is not the tessellator's.
double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times own and other alternately, round by round, so that a change in the
// machine's load affects both alike.
template <class Own, class Other>
void TimeAlternately(int rounds, Own own, Other other, double* ownSeconds, double* otherSeconds)
{
    *ownSeconds = *otherSeconds = 0;
    for (int r = 0; r < rounds; ++r) {
        double start = CpuSeconds();
        own();
        double middle = CpuSeconds();
        other();
        *ownSeconds += middle - start;
        *otherSeconds += CpuSeconds() - middle;
    }
}

// Both tessellators over the same shapes, timed one after the other.
void Compare(const char* label, std::vector<BenchShape>& shapes, int rounds, GLUtesselator* glu)
{
    if (shapes.empty()) {
        std::printf("%s: no shapes\n", label);
        return;
    }
    // Small sets run more rounds, so that each side works long enough to time.
    rounds = std::max(rounds, int(std::min<size_t>(100000, 1500000 / std::max<size_t>(1, VertexCount(shapes)))));
    GMvTessellator own;
    GMvCompoundShape cs;
    // One warm-up pass each, which also gives the triangle counts.
    size_t ownTriangles = TessellateOwn(shapes, own, cs);
    size_t gluTriangles = TessellateGlu(shapes, glu);
    double ownSeconds = 0, gluSeconds = 0;
    TimeAlternately(
        rounds, [&] { TessellateOwn(shapes, own, cs); }, [&] { TessellateGlu(shapes, glu); }, &ownSeconds,
        &gluSeconds);

    double total = double(VertexCount(shapes)) * rounds;
    std::printf("%s: %zu shapes, %zu input vertices, %d rounds\n", label, shapes.size(), VertexCount(shapes), rounds);
    std::printf("  GMvTessellator:  %10.0f vertices/s  (%zu triangles per round)\n", total / ownSeconds, ownTriangles);
    std::printf("  GLU tessellator: %10.0f vertices/s  (%zu triangles per round)\n", total / gluSeconds, gluTriangles);
    std::printf("  ratio (GMvTessellator / GLU throughput): %.2f\n", gluSeconds / ownSeconds);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : qvbench::repsFromEnvironment(20);
    if (rounds < 1)
        rounds = 1;
    const std::string folder = argc > 2 ? argv[2] : QV_CONFORMANCE_DIR;

    GLUtesselator* glu = gluNewTess();
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(OnBegin));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(OnVertex));
    gluTessCallback(glu, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(OnEnd));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(OnEdgeFlag));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(OnCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(OnError));
    gluTessNormal(glu, 0, 0, 1);

    std::vector<BenchShape> conformance;
    const int movies = AddConformanceShapes(folder, &conformance);
    std::printf("%d conformance movies read from %s\n", movies, folder.c_str());
    Compare("conformance shapes", conformance, rounds, glu);
    std::vector<BenchShape> generated = MakeShapes();
    Compare("generated shapes", generated, rounds, glu);
    std::vector<BenchShape> all = conformance;
    all.insert(all.end(), generated.begin(), generated.end());
    Compare("all shapes", all, rounds, glu);
    gluDeleteTess(glu);
    return 0;
}
