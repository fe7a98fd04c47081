// The fringe geometry of GMvEdgeAAGenerator.
#include "Gmv/Shapes/GMvEdgeAAGenerator.h"

#include "Gmv/Shapes/GMvFillStyle.h"
#include "Gmv/Shapes/GMvTessellator.h"

#include <algorithm>
#include <cmath>

void GMvEdgeAAGenerator::Clear()
{
    // Releases all working storage. The fill pointer and the EmitMeshes copy chains are left as
    // they are.
    Vertices.ClearAndRelease();
    HalfEdges.ClearAndRelease();
    Triangles.ClearAndRelease();
    OutTriangles.ClearAndRelease();
    Sorted.ClearAndRelease();
    Fan.ClearAndRelease();
    Ring.ClearAndRelease();
}

UInt32 GMvEdgeAAGenerator::AddVertex(float x, float y, SInt32 style)
{
    Vertex v = {x, y, style};
    Vertices.PushBack(v);
    // New vertices get indices after the tessellator's, so triangle V indices stay valid as fringe
    // points are added.
    return UInt32(Vertices.GetSize() - 1);
}

void GMvEdgeAAGenerator::AddOut(UInt32 a, UInt32 b, UInt32 c)
{
    OutTriangle t = {a, b, c};
    OutTriangles.PushBack(t);
}

// Generator vertex i is tessellator vertex i, with style -1 until EmitTriangles tags it. The
// arrays are emptied with Clear, which keeps their capacity; Sorted, Fan and Ring are emptied
// where they are used.
void GMvEdgeAAGenerator::Init(GMvTessellator& tess, const GMvFillStyle* fills, UPInt fillCount)
{
    Vertices.Clear();
    HalfEdges.Clear();
    Triangles.Clear();
    OutTriangles.Clear();
    FactorBase = 0;
    HasTextured = 0;
    pFills = fillCount ? fills : nullptr;
    FillCount = fillCount;
    for (UPInt i = 0, n = tess.GetVertexCount(); i < n; ++i)
        AddVertex(tess.GetVertex(i).x, tess.GetVertex(i).y, -1);
    for (UPInt p = 0, np = tess.GetPieceCount(); p < np; ++p) {
        // Piece style 0 becomes fill -1. Example: piece style 3 is fill 2, and if fills[2] has a
        // nonzero type the word becomes 2 | 0x40000000.
        SInt32 fill = tess.GetPieceStyle(p) - 1;
        SInt32 style = fill;
        if (pFills && fill >= 0 && UPInt(fill) < FillCount && pFills[fill].GetType() != 0)
            style |= TexturedStyle;
        if (style & TexturedStyle)
            HasTextured = 1;
        tess.TriangulatePiece(p);
        for (UPInt i = 0, nt = tess.GetTriangleCount(); i < nt; ++i) {
            const GMvTessellator::Triangle& src = tess.GetTriangle(i);
            // Working corners start at the tessellated ones, with no neighbours, rim points or
            // flags yet.
            Triangle t = {{src.a, src.b, src.c}, {src.a, src.b, src.c}, {-1, -1, -1}, {-1, -1, -1}, {0, 0, 0}, style};
            UInt32 index = UInt32(Triangles.GetSize());
            // If a triangle cannot be stored, the rest of the pieces are skipped.
            if (!Triangles.PushBack(t))
                return;
            for (int k = 0; k < 3; ++k) {
                // Half-edge k runs V[k]→V[k+1] with id tri*4+k; for example, triangle 7 corner 2
                // has id 30. The corner sits in the low two bits, so TriOf and CornerOf invert the
                // id.
                HalfEdge e = {t.V[k], t.V[(k + 1) % 3], EdgeId(index, k)};
                HalfEdges.PushBack(e);
            }
        }
    }
}

void GMvEdgeAAGenerator::BuildAdjacency()
{
    // The neighbour across edge k is the triangle holding the reversed half-edge V[k+1]→V[k].
    // Half-edges are sorted by (From, To), so each lookup is a binary search. An edge with no
    // reversed match is outline (-1); if several triangles share one, lower_bound picks the first
    // in sorted order.
    UPInt n = HalfEdges.GetSize();
    Sorted.Resize(n);
    for (UPInt i = 0; i < n; ++i)
        Sorted[i] = UInt32(i);
    auto less = [this](UInt32 a, UInt32 b) {
        const HalfEdge& ea = HalfEdges[a];
        const HalfEdge& eb = HalfEdges[b];
        return ea.From < eb.From || (ea.From == eb.From && ea.To < eb.To);
    };
    std::sort(Sorted.GetDataPtr(), Sorted.GetDataPtr() + n, less);
    for (UPInt t = 0, nt = Triangles.GetSize(); t < nt; ++t) {
        Triangle& tri = Triangles[t];
        for (int k = 0; k < 3; ++k) {
            UInt32 from = tri.V[(k + 1) % 3], to = tri.V[k];
            UInt32* begin = Sorted.GetDataPtr();
            UInt32* end = begin + n;
            // The comparator ignores the searched value and compares each element against the
            // captured pair.
            UInt32* at = std::lower_bound(begin, end, 0u, [this, from, to](UInt32 e, UInt32) {
                const HalfEdge& h = HalfEdges[e];
                return h.From < from || (h.From == from && h.To < to);
            });
            tri.Nb[k] = (at != end && HalfEdges[*at].From == from && HalfEdges[*at].To == to) ? HalfEdges[*at].Id : -1;
        }
    }
}

// Lists the triangles round the vertex at a corner, two edge ids each
// (entering, leaving); an open fan starts with the outline edge entering the
// vertex and ends with the one leaving it. False when the walk loops.
bool GMvEdgeAAGenerator::WalkFan(UInt32 tri, int corner)
{
    Fan.Clear();
    SInt32 e0 = EdgeId(tri, corner);
    auto listed = [this](SInt32 e) {
        for (UPInt i = 0; i < Fan.GetSize(); ++i)
            if (Fan[i] == e)
                return true;
        return false;
    };
    auto entering = [](SInt32 leaving) { return EdgeId(TriOf(leaving), (CornerOf(leaving) + 2) % 3); };
    auto leavingOf = [](SInt32 entering) { return EdgeId(TriOf(entering), (CornerOf(entering) + 1) % 3); };
    // Edge e leaves the fan vertex, and entering(e) is its triangle's edge that arrives there.
    // Crossing that edge lands on the neighbour's reversed edge, which leaves the vertex again.
    // Meeting e0 closes the fan, -1 reaches the outline, and a repeated edge means the walk loops.
    SInt32 e = e0;
    FanClosed = false;
    for (;;) {
        SInt32 in = entering(e);
        Fan.PushBack(e);
        Fan.PushBack(in);
        SInt32 next = Triangles[TriOf(in)].Nb[CornerOf(in)];
        if (next == e0) {
            FanClosed = true;
            break;
        }
        if (next < 0)
            break;
        if (listed(next)) {
            Fan.Clear();
            return false;
        }
        e = next;
    }
    // Reversing turns the list of (leaving, entering) pairs into (entering, leaving) pairs in the
    // opposite turning order.
    std::reverse(Fan.GetDataPtr(), Fan.GetDataPtr() + Fan.GetSize());
    if (FanClosed)
        return true;
    // An open fan is then continued from the start triangle in the other direction, across its
    // leaving edge, until the other outline edge is reached.
    for (SInt32 in = Triangles[tri].Nb[corner]; in >= 0;) {
        SInt32 out = leavingOf(in);
        if (listed(in) || listed(out)) {
            Fan.Clear();
            return false;
        }
        Fan.PushBack(in);
        Fan.PushBack(out);
        in = Triangles[TriOf(out)].Nb[CornerOf(out)];
    }
    return true;
}

GMvEdgeAAGenerator::Point GMvEdgeAAGenerator::FringePoint(SInt32 entering, SInt32 leaving, float d, float limit) const
{
    // a is the start of the entering edge, v is the fan vertex, and b is the end of the leaving
    // edge. Both edges' lines are offset by d along the normal (v.y−a.y, a.x−v.x)/length, so the
    // sign of d picks the side. Example: a=(0,0), v=(10,0), b=(10,10), d=1 give o1=(0,−1) and
    // o2=(1,0); the lines y=−1 and x=11 meet at (11,−1), about 1.41 from v.
    const Triangle& ti = Triangles[TriOf(entering)];
    const Triangle& to = Triangles[TriOf(leaving)];
    Point a = At(ti.V[CornerOf(entering)]);
    Point v = At(to.V[CornerOf(leaving)]);
    Point b = At(to.V[(CornerOf(leaving) + 1) % 3]);
    float l1 = std::hypot(v.x - a.x, v.y - a.y), l2 = std::hypot(b.x - v.x, b.y - v.y);
    // A zero-length edge has no normal, so the vertex stays where it is.
    if (!(l1 > 0) || !(l2 > 0))
        return v;
    Point o1 = {d * (v.y - a.y) / l1, d * (a.x - v.x) / l1};
    Point o2 = {d * (b.y - v.y) / l2, d * (v.x - b.x) / l2};
    float cross = (v.x - a.x) * (b.y - v.y) - (v.y - a.y) * (b.x - v.x);
    // Nearly parallel edges, or a NaN cross product, have no reliable intersection, so the offset
    // of the longer edge is used instead.
    if (!(std::fabs(cross) >= 0.01f * (l1 + l2))) {
        const Point& o = l1 <= l2 ? o2 : o1;
        return Point{v.x + o.x, v.y + o.y};
    }
    // Intersection of (a + o1, v + o1) with (v + o2, b + o2).
    float px = a.x + o1.x, py = a.y + o1.y;
    float qx = v.x + o2.x, qy = v.y + o2.y;
    float d1x = v.x - a.x, d1y = v.y - a.y, d2x = b.x - v.x, d2y = b.y - v.y;
    float t = ((qx - px) * d2y - (qy - py) * d2x) / cross;
    Point x = {px + d1x * t, py + d1y * t};
    float dist = std::hypot(x.x - v.x, x.y - v.y);
    // A sharp corner would push the intersection far out, so its distance is capped at limit and
    // at the longer edge's length.
    float max = std::fmin(limit, std::fmax(l1, l2));
    if (dist > max) {
        x.x = v.x + (x.x - v.x) * max / dist;
        x.y = v.y + (x.y - v.y) * max / dist;
    }
    return x;
}

void GMvEdgeAAGenerator::KeepInside(UInt32 point, UInt32 tri, int corner)
{
    // a and b are the working positions of the triangle's other two corners. The point moves only
    // when the side test is at least -0.1; it is then placed on the ray from v through p, a
    // quarter of the way back from where that ray crosses a–b. Example: v=(0,0), p=(4,0),
    // a=(2,−1), b=(2,1) give side 4 and a crossing at (2,0) with s=0.5, so p becomes (1.5,0).
    const Triangle& t = Triangles[tri];
    Point v = At(t.V[corner]);
    Point a = At(t.W[(corner + 1) % 3]), b = At(t.W[(corner + 2) % 3]);
    Vertex& p = Vertices[point];
    float side = (a.y - p.y) * (b.x - a.x) - (a.x - p.x) * (b.y - a.y);
    if (!(side >= -0.1f))
        return;
    float dx = p.x - v.x, dy = p.y - v.y, ex = b.x - a.x, ey = b.y - a.y;
    float cross = dx * ey - dy * ex;
    // If the ray is nearly parallel to a–b there is no usable crossing, and the point stays.
    if (!(std::fabs(cross) >= 0.01f * (std::fabs(dx) + std::fabs(dy) + std::fabs(ex) + std::fabs(ey))))
        return;
    float s = ((a.x - v.x) * ey - (a.y - v.y) * ex) / cross;
    float ix = v.x + dx * s, iy = v.y + dy * s;
    p.x = ix + (v.x - ix) * 0.25f;
    p.y = iy + (v.y - iy) * 0.25f;
}

void GMvEdgeAAGenerator::ShrinkTriangle(UInt32 tri, float d)
{
    Triangle& t = Triangles[tri];
    // Replaces all three working corners with new vertices where the offset sides meet; V stays as
    // tessellated.
    Point p[3] = {At(t.V[0]), At(t.V[1]), At(t.V[2])};
    float l01 = std::hypot(p[1].x - p[0].x, p[1].y - p[0].y);
    float l12 = std::hypot(p[2].x - p[1].x, p[2].y - p[1].y);
    float l20 = std::hypot(p[0].x - p[2].x, p[0].y - p[2].y);
    float s = (l01 + l12 + l20) * 0.5f;
    // Heron's formula gives the inradius as r² = (s−a)(s−b)(s−c)/s. A 3-4-5 triangle has s=6 and
    // r²=3·2·1/6=1.
    float r2 = s > 0 ? (s - l12) * (s - l01) * (s - l20) / s : 0;
    float r = r2 > 0 ? std::sqrt(r2) : 0;
    if (!(r >= 0.01f)) {
        // Too thin to shrink: collapse it onto one of its points.
        auto inside = [](Point a, Point b, Point q) {
            float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            float u = len2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : -1;
            return u > 0 && u < 1;
        };
        // The kept point is the one whose projection lies strictly inside the opposite side, which
        // is the middle of a flattened triangle. If none does, p[1] is kept.
        int keep = inside(p[0], p[1], p[2]) ? 2 : inside(p[1], p[2], p[0]) ? 0 : 1;
        UInt32 v = AddVertex(p[keep].x, p[keep].y, -1);
        t.W[0] = t.W[1] = t.W[2] = v;
        return;
    }
    // When the offset reaches the inradius, the three offset sides meet in one point. For
    // p0=(0,0), p1=(4,0), p2=(0,3), that point is the incentre (1,1).
    if (r <= -d) {
        // Shrunk to a point: where the offset sides meet, the incentre.
        float x = (p[0].x * l12 + p[1].x * l20 + p[2].x * l01) / (2 * s);
        float y = (p[0].y * l12 + p[1].y * l20 + p[2].y * l01) / (2 * s);
        UInt32 v = AddVertex(x, y, -1);
        t.W[0] = t.W[1] = t.W[2] = v;
        return;
    }
    // Side k runs from p[k] to p[k+1]; each is moved by d along its normal.
    Point a[3], b[3];
    // r ≥ 0.01 here, so every side has positive length and l is never 0.
    for (int k = 0; k < 3; ++k) {
        Point p0 = p[k], p1 = p[(k + 1) % 3];
        float l = std::hypot(p1.x - p0.x, p1.y - p0.y);
        float ox = d * (p1.y - p0.y) / l, oy = d * (p0.x - p1.x) / l;
        a[k] = Point{p0.x + ox, p0.y + oy};
        b[k] = Point{p1.x + ox, p1.y + oy};
    }
    for (int k = 0; k < 3; ++k) {
        // Corner k lies on sides k-1 and k.
        int s1 = (k + 2) % 3, s2 = k;
        float d1x = b[s1].x - a[s1].x, d1y = b[s1].y - a[s1].y;
        float d2x = b[s2].x - a[s2].x, d2y = b[s2].y - a[s2].y;
        float cross = d1x * d2y - d1y * d2x;
        Point c;
        // Nearly parallel offset sides have no usable intersection, so the average of their four
        // endpoints is used.
        if (!(std::fabs(cross) >= 0.01f)) {
            c.x = (a[s1].x + b[s1].x + a[s2].x + b[s2].x) * 0.25f;
            c.y = (a[s1].y + b[s1].y + a[s2].y + b[s2].y) * 0.25f;
        } else {
            float u = ((a[s2].x - a[s1].x) * d2y - (a[s2].y - a[s1].y) * d2x) / cross;
            c.x = a[s1].x + d1x * u;
            c.y = a[s1].y + d1y * u;
        }
        t.W[k] = AddVertex(c.x, c.y, -1);
    }
}

// Fills the gaps round a vertex: the ring's farthest point is cut off first.
void GMvEdgeAAGenerator::CloseRing(UInt32 center)
{
    // The ring wraps, so the farthest point's neighbours are taken modulo n. Each step emits at
    // most one triangle (prev, far, next), skipping it if corners repeat, then removes that point;
    // n points therefore give at most n−2 triangles.
    Point c = At(center);
    while (Ring.GetSize() > 2) {
        UPInt n = Ring.GetSize(), far = 0;
        float best = -1;
        for (UPInt i = 0; i < n; ++i) {
            Point p = At(Ring[i]);
            float d = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
            if (d > best) {
                best = d;
                far = i;
            }
        }
        UInt32 prev = Ring[(far + n - 1) % n], next = Ring[(far + 1) % n];
        if (prev != Ring[far] && next != Ring[far] && prev != next)
            AddOut(prev, Ring[far], next);
        for (UPInt i = far; i + 1 < n; ++i)
            Ring[i] = Ring[i + 1];
        Ring.Resize(n - 1);
    }
}

void GMvEdgeAAGenerator::Process(float width, Mode mode)
{
    // Adjacency is rebuilt and the output cleared even when no fringe is made. A width of 0 or
    // more, or NaN, leaves no output triangles.
    BuildAdjacency();
    OutTriangles.Clear();
    if (!(width < 0))
        return;
    // Stroke mode doubles the width: -0.5 gives w=1 and limit 10 for strokes, but w=0.5 and limit
    // 5 for fills.
    if (mode == Mode_Stroke)
        width *= 2;
    float w = std::fabs(width), limit = 10 * w;

    for (UPInt ti = 0, nt = Triangles.GetSize(); ti < nt; ++ti) {
        for (int corner = 0; corner < 3; ++corner) {
            // Bit 1 marks a corner that an earlier fan around the same vertex has already handled.
            if (Triangles[ti].Flags[corner] & 1)
                continue;
            UInt32 v = Triangles[ti].V[corner];
            bool walked = WalkFan(UInt32(ti), corner);
            UPInt entries = Fan.GetSize();
            auto triAt = [this](UPInt i) { return TriOf(Fan[2 * i]); };
            auto cornerAt = [this](UPInt i) { return CornerOf(Fan[2 * i + 1]); };
            UPInt count = entries / 2;
            // A vertex on the outline always gets a fringe, and a fan whose walk looped gets none.
            bool fringe = walked && count && !FanClosed;
            if (walked && count && FanClosed) {
                // A closed fan needs a fringe where its first and last
                // triangles differ in style, and also where any two
                // neighbours do: a vertex left in place there would carry
                // one fill's colour into the triangles of the others. The
                // list then starts at such a change, so that no run wraps.
                UPInt change = count;
                for (UPInt i = 0; i < count && change == count; ++i)
                    if (Triangles[triAt(i)].Style != Triangles[triAt((i + count - 1) % count)].Style)
                        change = i;
                if (change < count) {
                    fringe = true;
                    std::rotate(Fan.GetDataPtr(), Fan.GetDataPtr() + 2 * change, Fan.GetDataPtr() + entries);
                }
            }
            if (!fringe) {
                // Nothing moves here; every corner of the fan is done.
                for (UPInt i = 0; i < count; ++i)
                    Triangles[triAt(i)].Flags[cornerAt(i)] |= 1;
                Triangles[ti].Flags[corner] |= 1;
                continue;
            }
            Ring.Clear();
            if (!FanClosed) {
                // Each outline vertex gets one outer rim point, offset by +w from its two outline
                // edges. It is stored as Rim of both end corners so EmitTriangles can build the
                // outline band from it.
                Point o = FringePoint(Fan[0], Fan[entries - 1], w, limit);
                UInt32 outer = AddVertex(o.x, o.y, -1);
                Ring.PushBack(outer);
                Triangles[triAt(0)].Rim[cornerAt(0)] = SInt32(outer);
                Triangles[triAt(count - 1)].Rim[cornerAt(count - 1)] = SInt32(outer);
            }
            if (mode == Mode_Fill) {
                // Each run of consecutive same-style triangles gets one inner point. Example: an
                // open fan with styles A, A, B, B gives two inner points and the ring outer,
                // innerA, innerB.
                for (UPInt first = 0; first < count;) {
                    UPInt last = first;
                    SInt32 style = Triangles[triAt(first)].Style;
                    while (last + 1 < count && Triangles[triAt(last + 1)].Style == style)
                        ++last;
                    Point in = FringePoint(Fan[2 * first], Fan[2 * last + 1], -w, limit);
                    UInt32 inner = AddVertex(in.x, in.y, -1);
                    Ring.PushBack(inner);
                    for (UPInt i = first; i <= last; ++i) {
                        // KeepInside is applied to the same shared point for each triangle of the
                        // run in turn.
                        KeepInside(inner, triAt(i), cornerAt(i));
                        Triangle& t = Triangles[triAt(i)];
                        t.W[cornerAt(i)] = inner;
                        t.Flags[cornerAt(i)] |= 1;
                    }
                    first = last + 1;
                }
            } else {
                for (UPInt i = 0; i < count; ++i) {
                    Triangle& t = Triangles[triAt(i)];
                    int k = cornerAt(i);
                    // ShrinkTriangle replaces all three working corners at once, so a triangle met
                    // again in another fan is not shrunk twice.
                    if (t.W[k] == t.V[k])
                        ShrinkTriangle(triAt(i), -w);
                    Triangle& shrunk = Triangles[triAt(i)];
                    shrunk.Flags[k] |= 1;
                    if (Ring.GetSize() == 0 || Ring[Ring.GetSize() - 1] != shrunk.W[k])
                        Ring.PushBack(shrunk.W[k]);
                }
            }
            Triangles[ti].Flags[corner] |= 1;
            CloseRing(v);
        }
    }
    // Sorting runs only when textured fills exist; EmitMeshes relies on the textured corner coming
    // last.
    EmitTriangles(mode);
    if (HasTextured)
        SortByStyle();
}

void GMvEdgeAAGenerator::EmitTriangles(Mode mode)
{
    for (UPInt ti = 0, nt = Triangles.GetSize(); ti < nt; ++ti) {
        Triangle& t = Triangles[ti];
        // Each triangle is emitted from its working corners unless two of them coincide, and those
        // corners take its style. A corner shared by several triangles keeps the style of the last
        // one.
        if (t.W[0] != t.W[1] && t.W[1] != t.W[2] && t.W[0] != t.W[2])
            AddOut(t.W[0], t.W[1], t.W[2]);
        for (int k = 0; k < 3; ++k)
            Vertices[t.W[k]].Style = t.Style;
    }
    // Bit 2 makes each shared edge produce its band only once: the neighbour's matching edge is
    // marked when the band is emitted.
    for (UPInt ti = 0, nt = Triangles.GetSize(); ti < nt; ++ti) {
        for (int k = 0; k < 3; ++k) {
            Triangle& t = Triangles[ti];
            if (t.Flags[k] & 2)
                continue;
            int k1 = (k + 1) % 3;
            if (t.Nb[k] < 0) {
                // An outline edge gets the quad W[k], W[k1], Rim[k1], Rim[k] as two triangles, but
                // only when both corners got rim points.
                if (t.Rim[k] >= 0 && t.Rim[k1] >= 0) {
                    AddOut(t.W[k], t.W[k1], UInt32(t.Rim[k]));
                    AddOut(UInt32(t.Rim[k]), t.W[k1], UInt32(t.Rim[k1]));
                }
            } else {
                Triangle& n = Triangles[TriOf(t.Nb[k])];
                int nk = CornerOf(t.Nb[k]);
                // The neighbour's edge runs the other way: its corner nk holds t.V[k1].
                UInt32 nAtK = n.W[(nk + 1) % 3], nAtK1 = n.W[nk];
                // A band between different styles; in stroke mode also
                // between triangles that shrank apart, which would leave
                // the stroke's inside open.
                bool apart = mode == Mode_Stroke && (nAtK != t.W[k] || nAtK1 != t.W[k1]);
                if (n.Style != t.Style || apart) {
                    // Each half of the quad between the two working edges is skipped when two of
                    // its corners coincide.
                    if (t.W[k] != t.W[k1] && t.W[k1] != nAtK && t.W[k] != nAtK)
                        AddOut(t.W[k], t.W[k1], nAtK);
                    if (nAtK != t.W[k1] && t.W[k1] != nAtK1 && nAtK != nAtK1)
                        AddOut(nAtK, t.W[k1], nAtK1);
                    n.Flags[nk] |= 2;
                }
            }
            t.Flags[k] |= 2;
        }
    }
}

void GMvEdgeAAGenerator::SortByStyle()
{
    GPodVector<OutTriangle> list;
    // Orders each triangle's corners by ascending style word, which can change its winding. It
    // then sorts the triangles by their three words, so equal style triples end up adjacent, with
    // -1 first and textured words (bit 30 set) last. If the copy cannot be allocated, the order
    // stays as it was.
    UPInt n = OutTriangles.GetSize();
    if (!list.Resize(n))
        return;
    for (UPInt i = 0; i < n; ++i) {
        OutTriangle t = OutTriangles[i];
        UInt32 v[3] = {t.a, t.b, t.c};
        std::sort(v, v + 3, [this](UInt32 a, UInt32 b) { return Vertices[a].Style < Vertices[b].Style; });
        list[i] = OutTriangle{v[0], v[1], v[2]};
    }
    std::sort(list.GetDataPtr(), list.GetDataPtr() + n, [this](const OutTriangle& x, const OutTriangle& y) {
        SInt32 xa = Vertices[x.a].Style, xb = Vertices[x.b].Style, xc = Vertices[x.c].Style;
        SInt32 ya = Vertices[y.a].Style, yb = Vertices[y.b].Style, yc = Vertices[y.c].Style;
        return xa < ya || (xa == ya && (xb < yb || (xb == yb && xc < yc)));
    });
    for (UPInt i = 0; i < n; ++i)
        OutTriangles[i] = list[i];
}
