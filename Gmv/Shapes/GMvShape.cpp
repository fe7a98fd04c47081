// What a shape computes from its paths: bounds, compound shapes, hashes,
// equality, point hit tests and the virtual path walk.
#include "Gmv/Shapes/GMvShape.h"

#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvScale9Grid.h"
#include "Gmv/Shapes/GMvStroker.h"

#include <cmath>
#include <memory>
#include <optional>
#include <cstring>
#include <vector>

namespace {

// The hash step: bytes from the last to the first, h = byte ^ (h * 33).
UInt32 HashBytes(UInt32 h, const void* data, UPInt size)
{
    const UByte* p = static_cast<const UByte*>(data);
    // Counting i down with i-- > 0 visits size - 1 down to 0 and runs no step when size is 0.
    for (UPInt i = size; i-- > 0;)
        h = p[i] ^ (h * 33);
    return h;
}

// This hashes v's bytes as stored, so a float's 0 and -0 hash apart and the result follows the
// platform's byte order.
template <class T>
UInt32 HashValue(UInt32 h, T v)
{
    return HashBytes(h, &v, sizeof(v));
}

struct BoundsVisitor
{
    // The box starts inverted so the first point sets each side; a shape with no paths keeps Left
    // > Right.
    GRectF r{1e10f, 1e10f, -1e10f, -1e10f};
    float x = 0, y = 0;

    void Include(float px, float py)
    {
        r.Left = std::fmin(r.Left, px);
        r.Top = std::fmin(r.Top, py);
        r.Right = std::fmax(r.Right, px);
        r.Bottom = std::fmax(r.Bottom, py);
    }
    void NewLayer() {}
    // The start point counts toward the bounds, and x, y track the pen for the next curve's
    // extremum math.
    bool BeginPath(UInt32, UInt32, UInt32, float px, float py)
    {
        Include(px, py);
        x = px;
        y = py;
        return true;
    }
    void Edge(const GMvPathEdge& e)
    {
        if (e.Curve) {
            // The curve's extremum on each axis, when it lies inside.
            auto extremum = [](float p0, float p1, float p2) {
                // A quadratic's derivative is zero at t = (p1 - p0) / (2 p1 - p0 - p2); d = 0
                // gives -1, which the range test rejects. Example: x 0, Cx 10, Ax 0 give t = 0.5
                // and the point 5, so the box reaches 5 and not the control point's 10.
                float d = 2 * p1 - p0 - p2;
                return d == 0 ? -1.0f : (p1 - p0) / d;
            };
            for (float t : {extremum(x, e.Cx, e.Ax), extremum(y, e.Cy, e.Ay)}) {
                if (t > 0 && t < 1) {
                    auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
                    Include(lerp(lerp(x, e.Cx, t), lerp(e.Cx, e.Ax, t), t), lerp(lerp(y, e.Cy, t), lerp(e.Cy, e.Ay, t), t));
                }
            }
        }
        Include(e.Ax, e.Ay);
        x = e.Ax;
        y = e.Ay;
    }
    void EndPath() {}
};

// Each 1-based style becomes a compound-shape index through PathStyleIndex with the style counts,
// and edges are forwarded unchanged.
struct CompoundVisitor
{
    GMvCompoundShape* cs;
    UPInt fillCount, lineCount;
    bool hasStyles;

    void NewLayer() {}
    bool BeginPath(UInt32 f0, UInt32 f1, UInt32 line, float x, float y)
    {
        cs->BeginPath(GMvShapeBase::PathStyleIndex(f0, fillCount, hasStyles),
                      GMvShapeBase::PathStyleIndex(f1, fillCount, hasStyles),
                      GMvShapeBase::PathStyleIndex(line, lineCount, hasStyles), x, y);
        return true;
    }
    void Edge(const GMvPathEdge& e)
    {
        if (e.Curve)
            cs->CurveTo(e.Cx, e.Cy, e.Ax, e.Ay);
        else
            cs->LineTo(e.Ax, e.Ay);
    }
    void EndPath() {}
};

GMvShapeBase::PathRecord PathRecordOf(UInt32 f0, UInt32 f1, UInt32 line, float x, float y)
{
    return GMvShapeBase::PathRecord{GMvShapeBase::PathRecord::Kind_Path, x, y, 0, 0, SInt32(f0), SInt32(f1),
                                    SInt32(line), false};
}

GMvShapeBase::PathRecord EdgeRecordOf(const GMvPathEdge& e)
{
    // Lines get zero control coordinates, so two equal lines compare equal whatever GetEdge leaves
    // in Cx and Cy; the anchor goes in X2 and Y2.
    return GMvShapeBase::PathRecord{GMvShapeBase::PathRecord::Kind_Edge, e.Curve ? e.Cx : 0, e.Curve ? e.Cy : 0,
                                    e.Ax, e.Ay, 0, 0, 0, e.Curve};
}

GMvShapeBase::PathRecord KindRecord(GMvShapeBase::PathRecord::Kind kind)
{
    return GMvShapeBase::PathRecord{kind, 0, 0, 0, 0, 0, 0, 0, false};
}

// The virtual path walks: each ends with one Done record, and gives the
// edges of the path it stands in one by one, then its EndPath record.
class PathsIteratorBase : public GMvShapeBase::PathsIterator
{
protected:
    // The Done record is yielded once; later calls return false, so a finished walk stays
    // finished.
    bool Finish(GMvShapeBase::PathRecord* record)
    {
        if (Done)
            return false;
        Done = true;
        *record = KindRecord(GMvShapeBase::PathRecord::Kind_Done);
        return true;
    }
    // The next edge of the path, or false when the path has none left.
    template <class EdgesIterator>
    static bool NextEdge(EdgesIterator& edges, GMvShapeBase::PathRecord* record)
    {
        if (edges.IsFinished())
            return false;
        GMvPathEdge e;
        edges.GetEdge(&e, false);
        *record = EdgeRecordOf(e);
        return true;
    }

private:
    bool Done = false;
};

// The virtual path walk over packed paths: records are decoded as they are
// asked for (sub-shape separators are passed over).
class PackedPathsIterator : public PathsIteratorBase
{
public:
    PackedPathsIterator(const GMvPathData& data, float scale) : Paths(data, scale) {}
    bool Next(GMvShapeBase::PathRecord* record) override
    {
        // Edges is engaged while inside a path: each call yields one edge record, and then one
        // EndPath record, before the next path starts.
        if (Edges) {
            if (NextEdge(*Edges, record))
                return true;
            // EndPath reads the edge iterator's position to step past the record, so it must run
            // before Edges is reset.
            Paths.EndPath(*Edges);
            Edges.reset();
            *record = KindRecord(GMvShapeBase::PathRecord::Kind_EndPath);
            return true;
        }
        while (Paths.IsSeparator())
            Paths.NextPath();
        if (Paths.IsFinished())
            return Finish(record);
        UInt32 f0, f1, line;
        Paths.GetStyles(&f0, &f1, &line);
        // The edge iterator is built at the current record after the styles are read, and the
        // start point is then taken from it.
        Edges.emplace(Paths);
        float x, y;
        Edges->GetMoveXY(&x, &y);
        *record = PathRecordOf(f0, f1, line, x, y);
        return true;
    }

private:
    GMvPathData::PathsIterator Paths;
    std::optional<GMvPathData::EdgesIterator> Edges;
};

// The same over SWF-coded paths.
class SwfPathsIterator : public PathsIteratorBase
{
public:
    SwfPathsIterator(const UByte* buffer, float scale) : Paths(buffer, scale) {}
    SwfPathsIterator(const SwfPathsIterator&) = delete;  // Edges refers to Paths
    bool Next(GMvShapeBase::PathRecord* record) override
    {
        if (Edges) {
            if (NextEdge(*Edges, record))
                return true;
            Edges.reset();
            *record = KindRecord(GMvShapeBase::PathRecord::Kind_EndPath);
            return true;
        }
        if (Paths.IsFinished())
            return Finish(record);
        UInt32 f0, f1, line;
        Paths.GetStyles(&f0, &f1, &line);
        float x, y;
        Paths.GetMoveXY(&x, &y);
        *record = PathRecordOf(f0, f1, line, x, y);
        Edges.emplace(Paths);
        return true;
    }

private:
    GMvSwfPathData::PathsIterator Paths;
    std::optional<GMvSwfPathData::EdgesIterator> Edges;
};

// An iterator over no paths (a SWF shape whose buffer is missing).
class EmptyPathsIterator : public PathsIteratorBase
{
public:
    bool Next(GMvShapeBase::PathRecord* record) override { return Finish(record); }
};

}  // namespace

// This returns a new object that the caller owns, which IsEqualGeometry holds in unique_ptr.
// Without packed paths, the data pointer is read as a SWF buffer, and a null one yields only Done.
GMvShapeBase::PathsIterator* GMvShapeBase::GetPathsIterator() const
{
    if (HasPackedPaths())
        return new PackedPathsIterator(*static_cast<const GMvPathData*>(GetPathDataPtr()), GetCoordinateScale());
    const UByte* buffer = static_cast<const UByte*>(GetPathDataPtr());
    if (!buffer)
        return new EmptyPathsIterator();
    return new SwfPathsIterator(buffer, GetCoordinateScale());
}

GRectF GMvShapeBase::ComputeBound() const
{
    BoundsVisitor v;
    Walk(v, false);
    return v.r;
}

void GMvShapeBase::MakeCompoundShape(GMvCompoundShape* shape, float tolerance) const
{
    shape->Clear();
    shape->SetCurveTolerance(tolerance);
    shape->SetNonZeroFill((Flags & Flag_NonZeroFill) != 0);
    CompoundVisitor v = {shape, 0, 0, (Flags & Flag_HasStyles) != 0};
    // Only the counts are wanted here; the returned style pointers are dropped.
    GetFillStyles(&v.fillCount);
    GetLineStyles(&v.lineCount);
    Walk(v, false);
}

UInt32 GMvShapeBase::ComputeGeometryHash() const
{
    if (!HasPackedPaths()) {
        const UByte* buffer = static_cast<const UByte*>(GetPathDataPtr());
        // SWF-coded data is hashed as raw bytes from seed 0, and a null buffer hashes to 0. This
        // value is computed differently from the walk hash that packed shapes get.
        return buffer ? HashBytes(0, buffer, GMvSwfPathData::GetLength(buffer)) : 0;
    }
    return ComputeWalkHash();
}

UInt32 GMvShapeBase::ComputeWalkHash() const
{
    UInt32 shapes, paths;
    GetPathCounts(&shapes, &paths);
    // The hash is seeded with 5381, then the shape and path counts, so stores differing only in
    // separators hash apart. Each path then adds its styles, its scaled start point and its raw
    // integer deltas.
    UInt32 h = 5381;
    h = HashValue(h, shapes);
    h = HashValue(h, paths);
    if (HasPackedPaths()) {
        GMvPathData::PathsIterator it(*static_cast<const GMvPathData*>(GetPathDataPtr()), GetCoordinateScale());
        for (; !it.IsFinished();) {
            if (it.IsSeparator()) {
                it.NextPath();
                continue;
            }
            UInt32 f0, f1, line;
            it.GetStyles(&f0, &f1, &line);
            GMvPathData::EdgesIterator edges(it);
            float x, y;
            edges.GetMoveXY(&x, &y);
            h = HashValue(h, SInt32(f0));
            h = HashValue(h, SInt32(f1));
            h = HashValue(h, SInt32(line));
            h = HashValue(h, x);
            h = HashValue(h, y);
            while (!edges.IsFinished()) {
                SInt32 v[4];
                int count;
                // count is 2 for a line and 4 for a curve, so 8 or 16 bytes join the hash.
                edges.GetRawEdge(v, &count);
                h = HashBytes(h, v, sizeof(SInt32) * count);
            }
            // All the edges were read, so EndPath can step past the path.
            it.EndPath(edges);
        }
        return h;
    }
    // SWF-coded: the same over the decoded records.
    const UByte* buffer = static_cast<const UByte*>(GetPathDataPtr());
    // Without a buffer, the hash covers only the counts.
    if (!buffer)
        return h;
    GMvSwfPathData::PathsIterator it(buffer, GetCoordinateScale());
    while (!it.IsFinished()) {
        UInt32 f0, f1, line;
        it.GetStyles(&f0, &f1, &line);
        float x, y;
        it.GetMoveXY(&x, &y);
        h = HashValue(h, SInt32(f0));
        h = HashValue(h, SInt32(f1));
        h = HashValue(h, SInt32(line));
        h = HashValue(h, x);
        h = HashValue(h, y);
        GMvSwfPathData::EdgesIterator edges(it);
        while (!edges.IsFinished()) {
            SInt32 v[4];
            int count;
            edges.GetRawEdge(v, &count);
            h = HashBytes(h, v, sizeof(SInt32) * count);
        }
    }
    return h;
}

bool GMvShapeBase::IsEqualGeometry(const GMvShapeBase& other) const
{
    // Two SWF-coded shapes compare by their bytes; both null are equal, while one null is not.
    if (!HasPackedPaths() && !other.HasPackedPaths()) {
        const UByte* a = static_cast<const UByte*>(GetPathDataPtr());
        const UByte* b = static_cast<const UByte*>(other.GetPathDataPtr());
        if (!a || !b)
            return a == b;
        UInt32 la = GMvSwfPathData::GetLength(a), lb = GMvSwfPathData::GetLength(b);
        return la == lb && std::memcmp(a, b, la) == 0;
    }
    UInt32 sa, pa, sb, pb;
    GetPathCounts(&sa, &pa);
    other.GetPathCounts(&sb, &pb);
    // The counts decide early only when both shapes are packed; mixed forms go straight to the
    // walk.
    if (HasPackedPaths() && other.HasPackedPaths() && (sa != sb || pa != pb))
        return false;
    // Structurally, through both walks in step (also across the two forms).
    std::unique_ptr<PathsIterator> a(GetPathsIterator()), b(other.GetPathsIterator());
    PathRecord x, y;
    for (;;) {
        // Both walks must end together, and once both return false every record has matched.
        bool more = a->Next(&x);
        if (more != b->Next(&y))
            return false;
        if (!more)
            return true;
        // Float fields compare with !=, so a NaN coordinate never matches, and coordinates compare
        // after each shape's own scale.
        if (x.Type != y.Type || x.X1 != y.X1 || x.Y1 != y.Y1 || x.X2 != y.X2 || x.Y2 != y.Y2 || x.Fill0 != y.Fill0 ||
            x.Fill1 != y.Fill1 || x.Line != y.Line || x.Curve != y.Curve)
            return false;
    }
}

// ---- point hit test

namespace {

struct Pt
{
    float x, y;
};

// Whether the edge from a to b passes strictly to the -x side of the point,
// with a the end of smaller y.
bool LineCounts(Pt a, Pt b, float x, float y)
{
    // The test is half-open in y, so a vertex shared by two edges toggles once. Example: a = (0,
    // 0), b = (0, 10) and the point (5, 5) give 10 * 5 - 0 = 50 > 0, so the edge counts.
    return a.y <= y && y < b.y && (b.y - a.y) * (x - b.x) - (b.x - a.x) * (y - b.y) > 0;
}

bool SideLeft(Pt p, Pt q, float x, float y)
{
    // Ordering the ends by y makes a positive cross product mean the point is on the +x side of
    // the line.
    if (p.y > q.y)
        std::swap(p, q);
    return (q.y - p.y) * (x - q.x) - (q.x - p.x) * (y - q.y) > 0;
}

// A curve monotone in y, its ends ordered by y.
bool MonotoneCurveCounts(Pt a, Pt c, Pt b, float x, float y)
{
    if (!(a.y <= y && y < b.y))
        return false;
    // The curve lies in the triangle a, c, b: a point right of all three lines is right of the
    // curve at its y, and a point right of none is left of it.
    int left = SideLeft(a, b, x, y) + SideLeft(a, c, x, y) + SideLeft(c, b, x, y);
    if (left == 3)
        return true;
    if (left == 0)
        return false;
    // Otherwise the code solves q t^2 + 2 (c.y - a.y) t + a.y - y = 0 with the +sqrt root; fmax
    // keeps rounding from giving a negative argument, and with q = 0, y is linear in t. Example: a
    // = (0, 0), c = (10, 5), b = (0, 10) and y = 5 give t = 0.5 and cx = 5, so x = 6 counts and x
    // = 4 does not.
    float q = a.y - 2 * c.y + b.y;
    float t;
    if (q != 0)
        t = (a.y - c.y + std::sqrt(std::fmax(0.0f, c.y * c.y - a.y * b.y + y * q))) / q;
    else
        t = b.y != a.y ? (y - a.y) / (b.y - a.y) : -1;
    float cx = (1 - t) * (1 - t) * a.x + 2 * t * (1 - t) * c.x + t * t * b.x;
    return x > cx;
}

bool CurveCounts(Pt a, Pt c, Pt b, float x, float y)
{
    if (a.y > b.y)
        std::swap(a, b);
    // When c.y lies outside the ends' range, the denominator 2 c.y - a.y - b.y below cannot be
    // zero.
    if (a.y <= c.y && c.y <= b.y)
        return MonotoneCurveCounts(a, c, b, x, y);
    // Split at the extremum in y; each half is monotone.
    float t = (c.y - a.y) / (2 * c.y - a.y - b.y);
    // This is a de Casteljau split at t: ac and cb are the new controls, and m is the curve point.
    Pt ac = {a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t};
    Pt cb = {c.x + (b.x - c.x) * t, c.y + (b.y - c.y) * t};
    Pt m = {ac.x + (cb.x - ac.x) * t, ac.y + (cb.y - ac.y) * t};
    auto half = [x, y](Pt p, Pt ctl, Pt q) {
        if (p.y > q.y)
            std::swap(p, q);
        return MonotoneCurveCounts(p, ctl, q, x, y);
    };
    // Each crossing toggles, so the two halves combine by exclusive or.
    return half(a, ac, m) != half(m, cb, b);
}

struct HitVisitor
{
    float x, y;
    const GMvScale9GridInfo* scale9;
    bool testStrokes;
    GMvCompoundShape* strokes;
    UPInt lineCount;
    // Fills past the shape's fill styles are no fill, as in what is drawn.
    UPInt fillCount;
    bool hasStyles;
    // inside toggles per crossing within the current layer, while hit keeps whether the point lay
    // inside any closed layer.
    bool inside = false, hit = false;
    bool counting = false, stroking = false;
    Pt pen{0, 0};

    Pt Map(float px, float py) const
    {
        // Path points are moved through the grid but the tested point is not, so the test runs in
        // the distorted space.
        if (scale9)
            scale9->TransformPoint(&px, &py);
        return Pt{px, py};
    }
    void NewLayer()
    {
        // A separator closes a layer: its parity is folded into hit, and the next layer counts
        // afresh.
        hit |= inside;
        inside = false;
    }
    bool BeginPath(UInt32 f0, UInt32 f1, UInt32 line, float px, float py)
    {
        // Only a line index in 1..lineCount strokes, which keeps the later lines[] lookup in
        // range.
        stroking = testStrokes && line != 0 && line <= lineCount;
        // A path bounds a filled area only when exactly one side has a fill; with two fills or
        // none it leaves the parity alone.
        counting = (GMvShapeBase::PathStyleIndex(f0, fillCount, hasStyles) >= 0) !=
                   (GMvShapeBase::PathStyleIndex(f1, fillCount, hasStyles) >= 0);
        if (!stroking && !counting)
            return false;
        pen = Map(px, py);
        if (stroking)
            strokes->BeginPath(-1, -1, SInt32(line) - 1, pen.x, pen.y);
        return true;
    }
    void Edge(const GMvPathEdge& e)
    {
        Pt to = Map(e.Ax, e.Ay);
        if (e.Curve) {
            Pt c = Map(e.Cx, e.Cy);
            if (counting && CurveCounts(pen, c, to, x, y))
                inside = !inside;
            if (stroking)
                strokes->CurveTo(c.x, c.y, to.x, to.y);
        } else {
            Pt a = pen, b = to;
            if (a.y > b.y)
                std::swap(a, b);
            if (counting && LineCounts(a, b, x, y))
                inside = !inside;
            if (stroking)
                strokes->LineTo(to.x, to.y);
        }
        // pen keeps the mapped point, so the next edge starts where this one ended in distorted
        // space.
        pen = to;
    }
    void EndPath() {}
};

}  // namespace

bool GMvShapeBase::DefPointTestLocal(const GPointF& point, bool testShape, const GMvScale9GridInfo* scale9) const
{
    // Cached bounds are used when flagged valid, else the walk's; under a grid, the box moves as
    // TransformRect moves it.
    GRectF b = (Flags & Flag_ValidBounds) ? Bounds : ComputeBound();
    if (scale9)
        b = scale9->TransformRect(b);
    if (!(point.x >= b.Left && point.x <= b.Right && point.y >= b.Top && point.y <= b.Bottom))
        return false;
    if (!testShape)
        return true;

    UPInt lineCount = 0, fillCount = 0;
    const GMvLineStyle* lines = GetLineStyles(&lineCount);
    GetFillStyles(&fillCount);
    const bool hasStyles = (Flags & Flag_HasStyles) != 0;
    GMvCompoundShape strokes;
    strokes.SetCurveTolerance(20);
    // Strokes are gathered only for styled shapes that have line styles.
    HitVisitor v = {point.x, point.y, scale9, hasStyles && lineCount, &strokes, lineCount, fillCount, hasStyles};
    Walk(v, false);
    // inside covers the last layer, which no separator closes.
    if (v.hit || v.inside)
        return true;
    if (!strokes.GetPathCount())
        return false;

    GMvCompoundShape outline;
    outline.SetCurveTolerance(20);
    GMvStroker stroker;
    for (UPInt i = 0; i < strokes.GetPathCount(); ++i) {
        const GMvCompoundPath& path = strokes.GetPath(i);
        const GMvLineStyle& style = lines[path.LineStyle];
        outline.Clear();
        float half = std::fmax(float(style.GetWidth()), 20.0f) * 0.5f;
        stroker.Width = stroker.AbsWidth = half;
        stroker.MiterLimit = 4;
        switch (style.GetJoin()) {
        case GMvLineStyle::Line_JoinBevel:
            stroker.LineJoin = GMvStroker::Join_Bevel;
            break;
        case GMvLineStyle::Line_JoinMiter:
            stroker.LineJoin = GMvStroker::Join_Miter;
            stroker.MiterLimit = style.GetMiterLimit();
            break;
        default:
            stroker.LineJoin = GMvStroker::Join_Round;
            break;
        }
        // None maps to butt caps, Square to square caps and anything else to round caps; the miter
        // limit stays 4 unless the join is miter.
        auto cap = [](unsigned c) {
            return c == GMvLineStyle::Line_CapNone ? GMvStroker::Cap_Butt
                   : c == GMvLineStyle::Line_CapSquare ? GMvStroker::Cap_Square
                                                       : GMvStroker::Cap_Round;
        };
        stroker.StartCap = cap(style.GetStartCap());
        stroker.EndCap = cap(style.GetEndCap());
        // Each stroked path becomes an outline tested on its own, and the first hit ends the test.
        stroker.StrokePath(strokes, path, &outline, true);
        if (outline.HitTest(point.x, point.y, true))
            return true;
    }
    return false;
}

// ---- styled and SWF-coded shapes

GMvShapeWithStyles::GMvShapeWithStyles(UInt16 pageSize) : GMvShapeNoStyles(pageSize)
{
    Flags = Flag_HasStyles | Flag_Scale9List;
}

const GMvFillStyle* GMvShapeWithStyles::GetFillStyles(UPInt* count) const
{
    *count = FillStyles.GetSize();
    // The count is always written, and an empty list returns null.
    return *count ? FillStyles.GetDataPtr() : nullptr;
}

const GMvLineStyle* GMvShapeWithStyles::GetLineStyles(UPInt* count) const
{
    *count = LineStyles.GetSize();
    return *count ? LineStyles.GetDataPtr() : nullptr;
}

void GMvShapeWithStyles::SetToImage(GMvImageResource* image, bool smoothing)
{
    // With no image or no image info, the size stays 0 and the rectangle is empty.
    UInt32 w = 0, h = 0;
    if (image && image->GetImageInfo()) {
        w = image->GetImageInfo()->GetWidth();
        h = image->GetImageInfo()->GetHeight();
    }
    FillStyles.Resize(1);
    FillStyles[0].SetImageFill(smoothing ? GMvFillStyle::Fill_ClippedBitmap : GMvFillStyle::Fill_ClippedBitmapNearest,
                               image, GMatrix2D());
    // The fill's matrix maps image pixels to twips.
    Flags |= Flag_TexturedFill | Flag_ValidBounds | Flag_Image;
    // Pixels become twips at 20 per pixel, so a 64 by 32 image gives 1280 by 640.
    SInt32 tw = SInt32(w * 20), th = SInt32(h * 20);
    Bounds = GRectF(0, 0, float(tw), float(th));
    RectBounds = Bounds;
    MaxStrokeExtent = 0;
    // Small pages suit this single short path; SetDefaultPageSize does nothing once the allocator
    // holds a page.
    Allocator.SetDefaultPageSize(32);
    GMvPathPacker packer;
    packer.SetFill0(0);
    // Fill1 is 1-based, so it names FillStyles[0], and a Fill0 of 0 is no fill.
    packer.SetFill1(1);
    packer.SetMoveTo(0, 0);
    // The relative edges visit (tw, 0), (tw, th) and (0, th), then return to the start.
    packer.LineTo(tw, 0);
    packer.LineTo(0, th);
    packer.LineTo(-tw, 0);
    packer.LineTo(0, -th);
    packer.PackPath(&Allocator, &Paths);
}

void GMvConstShapeNoStyles::GetPathCounts(UInt32* shapeCount, UInt32* pathCount) const
{
    // No buffer means no shapes and no paths.
    if (!pBuffer) {
        *shapeCount = *pathCount = 0;
        return;
    }
    GMvSwfPathData::GetCounts(pBuffer, shapeCount, pathCount);
}

GMvConstShapeWithStyles::GMvConstShapeWithStyles()
{
    Flags = Flag_HasStyles | Flag_Scale9List;
}

GMvConstShapeWithStyles::~GMvConstShapeWithStyles()
{
    // Both arrays are owned here and released with delete[], which accepts null.
    delete[] pFills;
    delete[] pLines;
}
