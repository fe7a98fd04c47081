// Test support for vector shapes: shapes written as plain path lists, random
// shape generators, a scanline rasteriser that knows nothing of the
// tessellator, and the rasterisation of tessellated triangles on the same
// sample grid.
#pragma once

#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvTessellator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace shapetest {

struct Pt
{
    float x, y;
};

struct Path
{
    int left = 0, right = -1, line = -1;  // compound-shape style indices
    std::vector<Pt> pts;
};

struct Shape
{
    std::vector<Path> paths;
    bool nonZero = false;
    std::string name;

    void Fill(GMvCompoundShape* cs) const
    {
        cs->Clear();
        cs->SetNonZeroFill(nonZero);
        for (const Path& p : paths) {
            cs->BeginPath(p.left, p.right, p.line, p.pts[0].x, p.pts[0].y);
            for (size_t i = 1; i < p.pts.size(); ++i)
                cs->LineTo(p.pts[i].x, p.pts[i].y);
        }
    }
    void Bounds(float* x1, float* y1, float* x2, float* y2) const
    {
        *x1 = *y1 = 1e30f;
        *x2 = *y2 = -1e30f;
        for (const Path& p : paths)
            for (const Pt& v : p.pts) {
                *x1 = std::min(*x1, v.x);
                *y1 = std::min(*y1, v.y);
                *x2 = std::max(*x2, v.x);
                *y2 = std::max(*y2, v.y);
            }
    }
};

// A grid of sample points over a rectangle, one style per sample (0 none).
struct Raster
{
    int w, h;
    float x0, y0, dx, dy;
    std::vector<int> style;
    std::vector<int> cover;  // how many triangles cover the sample

    Raster(int width, int height, float left, float top, float right, float bottom)
        : w(width), h(height), x0(left), y0(top), dx((right - left) / width), dy((bottom - top) / height),
          style(size_t(width) * height, 0), cover(size_t(width) * height, 0) {}
    // Offsets that keep samples off the shapes' own coordinates.
    float SampleX(int i) const { return x0 + (i + 0.5f + 0.0137f) * dx; }
    float SampleY(int j) const { return y0 + (j + 0.5f + 0.0291f) * dy; }
};

// The style at points from the shape's edges alone: the crossings of a
// horizontal line sorted by x, counted per style under the fill rule; the
// highest style index with a non-zero count wins.
class ReferenceRow
{
public:
    explicit ReferenceRow(const Shape& s) : shape(s)
    {
        for (const Path& p : s.paths)
            maxStyle = std::max(maxStyle, std::max(p.left, p.right) + 1);
        counters.resize(size_t(maxStyle) + 1);
    }
    void Start(float y)
    {
        row.clear();
        for (const Path& p : shape.paths) {
            if (p.left == p.right)
                continue;
            for (size_t i = 1; i < p.pts.size(); ++i) {
                Pt a = p.pts[i - 1], b = p.pts[i];
                if (a.y == b.y || y < std::min(a.y, b.y) || y >= std::max(a.y, b.y))
                    continue;
                float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                row.push_back({x, b.y > a.y ? 1 : -1, p.left + 1, p.right + 1});
            }
        }
        std::sort(row.begin(), row.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        std::fill(counters.begin(), counters.end(), 0);
        next = 0;
    }
    // Points of one row must come in ascending x.
    int StyleAt(float x)
    {
        for (; next < row.size() && row[next].x < x; ++next) {
            const Crossing& c = row[next];
            if (shape.nonZero) {
                counters[c.left] += c.dir;
                counters[c.right] -= c.dir;
            } else {
                counters[c.left] ^= 1;
                counters[c.right] ^= 1;
            }
        }
        for (int k = maxStyle; k >= 1; --k)
            if (counters[k])
                return k;
        return 0;
    }

private:
    struct Crossing { float x; int dir, left, right; };
    const Shape& shape;
    int maxStyle = 0;
    std::vector<int> counters;
    std::vector<Crossing> row;
    size_t next = 0;
};

inline void RasteriseReference(const Shape& s, Raster* r)
{
    ReferenceRow row(s);
    for (int j = 0; j < r->h; ++j) {
        row.Start(r->SampleY(j));
        for (int i = 0; i < r->w; ++i)
            r->style[size_t(j) * r->w + i] = row.StyleAt(r->SampleX(i));
    }
}

inline int ReferenceStyleAt(const Shape& s, float x, float y)
{
    ReferenceRow row(s);
    row.Start(y);
    return row.StyleAt(x);
}

struct TessResult
{
    struct Tri { Pt a, b, c; int style; float orient; UInt32 v[3]; };
    std::vector<Tri> tris;
    size_t vertexCount = 0;
    size_t pieceCount = 0;
};

inline TessResult Tessellate(const Shape& s, GMvTessellator& t)
{
    GMvCompoundShape cs;
    s.Fill(&cs);
    t.EvenOdd = s.nonZero ? 0 : 1;
    t.Tessellate(cs, 1);
    TessResult r;
    r.vertexCount = t.GetVertexCount();
    r.pieceCount = t.GetPieceCount();
    for (UPInt p = 0; p < t.GetPieceCount(); ++p) {
        t.TriangulatePiece(p);
        for (UPInt i = 0; i < t.GetTriangleCount(); ++i) {
            const GMvTessellator::Triangle& tr = t.GetTriangle(i);
            auto pt = [&](UInt32 v) { return Pt{t.GetVertex(v).x, t.GetVertex(v).y}; };
            TessResult::Tri tri = {pt(tr.a), pt(tr.b), pt(tr.c), t.GetPieceStyle(p), 0, {tr.a, tr.b, tr.c}};
            tri.orient = (tri.b.y - tri.a.y) * (tri.c.x - tri.b.x) - (tri.c.y - tri.b.y) * (tri.b.x - tri.a.x);
            r.tris.push_back(tri);
        }
    }
    return r;
}

inline void RasteriseTriangles(const TessResult& t, Raster* r)
{
    for (const TessResult::Tri& tri : t.tris) {
        float x1 = std::min({tri.a.x, tri.b.x, tri.c.x}), x2 = std::max({tri.a.x, tri.b.x, tri.c.x});
        float y1 = std::min({tri.a.y, tri.b.y, tri.c.y}), y2 = std::max({tri.a.y, tri.b.y, tri.c.y});
        int i1 = std::max(0, int(std::floor((x1 - r->x0) / r->dx)) - 1);
        int i2 = std::min(r->w - 1, int(std::ceil((x2 - r->x0) / r->dx)) + 1);
        int j1 = std::max(0, int(std::floor((y1 - r->y0) / r->dy)) - 1);
        int j2 = std::min(r->h - 1, int(std::ceil((y2 - r->y0) / r->dy)) + 1);
        auto edge = [](Pt a, Pt b, float x, float y) { return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x); };
        for (int j = j1; j <= j2; ++j)
            for (int i = i1; i <= i2; ++i) {
                float x = r->SampleX(i), y = r->SampleY(j);
                float e0 = edge(tri.a, tri.b, x, y), e1 = edge(tri.b, tri.c, x, y), e2 = edge(tri.c, tri.a, x, y);
                bool inside = (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
                if (!inside)
                    continue;
                size_t k = size_t(j) * r->w + i;
                r->style[k] = tri.style;
                ++r->cover[k];
            }
    }
}

// ---- generators

inline Path Polygon(const std::vector<Pt>& pts, int fill)
{
    Path p;
    p.left = fill;
    p.pts = pts;
    p.pts.push_back(pts[0]);
    return p;
}

inline std::vector<Pt> RandomPoints(std::mt19937& rng, int n, float size)
{
    std::uniform_real_distribution<float> d(0, size);
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back({d(rng), d(rng)});
    return pts;
}

inline std::vector<Pt> Star(float cx, float cy, float r, int points, int step, float phase = 0.1f)
{
    std::vector<Pt> pts;
    for (int i = 0; i < points; ++i) {
        float a = phase + 6.2831853f * float((i * step) % points) / float(points);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

inline std::vector<Pt> RegularPolygon(float cx, float cy, float r, int n, bool clockwise, float phase = 0.05f)
{
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        float a = phase + 6.2831853f * float(i) / float(n) * (clockwise ? 1.0f : -1.0f);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

// A jittered grid whose cells take random styles; every cell edge is a path
// of its own with the styles of the two cells it separates, as shape records
// store shared edges.
inline Shape SharedEdgeGrid(std::mt19937& rng, int cells, float size, int styles)
{
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::uniform_int_distribution<int> styleOf(-1, styles - 1);
    float step = size / cells;
    std::vector<Pt> grid(size_t(cells + 1) * (cells + 1));
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            bool border = i == 0 || j == 0 || i == cells || j == cells;
            grid[size_t(j) * (cells + 1) + i] = {step * (i + (border ? 0 : jitter(rng))),
                                                 step * (j + (border ? 0 : jitter(rng)))};
        }
    std::vector<int> fill(size_t(cells) * cells);
    for (int& f : fill)
        f = styleOf(rng);
    auto cell = [&](int i, int j) { return (i < 0 || j < 0 || i >= cells || j >= cells) ? -1 : fill[size_t(j) * cells + i]; };
    auto at = [&](int i, int j) { return grid[size_t(j) * (cells + 1) + i]; };
    Shape s;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            // Horizontal edge from (i, j) to (i+1, j): cell above (j-1), below (j).
            if (i < cells && cell(i, j - 1) != cell(i, j)) {
                Path p;
                // An edge running towards +x has its left fill towards -y.
                p.left = cell(i, j - 1);
                p.right = cell(i, j);
                p.pts = {at(i, j), at(i + 1, j)};
                s.paths.push_back(p);
            }
            // Vertical edge from (i, j) to (i, j+1): cell left (i-1), right (i).
            if (j < cells && cell(i - 1, j) != cell(i, j)) {
                Path p;
                p.left = cell(i, j);   // +x side of an edge running towards +y
                p.right = cell(i - 1, j);
                p.pts = {at(i, j), at(i, j + 1)};
                s.paths.push_back(p);
            }
        }
    return s;
}

}  // namespace shapetest
