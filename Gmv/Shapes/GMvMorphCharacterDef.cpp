/*
 * Reads a morph shape definition, pairs the paths of its start and end shapes, and builds the
 * in-between shape for a ratio. Read fills the paired style arrays, reads both edge sets into
 * pStart and pEnd, then MatchPaths builds the Paths table with edge counts only. SetRatio writes
 * the interpolated bounds and styles into the embedded Shape and fills every table path with
 * interpolated values. MakeCompoundShape, ComputeBound, the point test and Tessellate all read
 * those values, so they reflect the last ratio set. Display calls SetRatio, then rebuilds its
 * cached mesh set when the ratio, anti-aliasing or grid changes.
 */
#include "Gmv/Shapes/GMvMorphCharacterDef.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvLoadProcess.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Shapes/GMvMeshSet.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvScale9Grid.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Straight-line interpolation: t 0 gives a and t 1 gives b; with a 10, b 30 and t 0.25 the result
// is 15.
float Lerp(float a, float b, float t) { return a + t * (b - a); }

// A count byte of 255 is an escape, and the real count follows as 16 bits: bytes 12 give 12, while
// 255 followed by 300 gives 300.
unsigned ReadCount(GMvStream* in)
{
    unsigned n = in->ReadU8();
    return n == 255 ? in->ReadU16() : n;
}

// Counts cannot promise more styles than there are bytes left in the tag.
unsigned Bounded(GMvStream* in, unsigned n)
{
    // Outside any open tag the count passes unchanged; with 40 promised and 10 bytes left the
    // result is 10.
    unsigned left = in->GetOpenTagCount() ? in->GetTagBytesLeft() : n;
    return n < left ? n : left;
}

// The start and end shape headings are shape messages, under their flag.
void TraceShape(GMvLoadProcess* p, GMvStream* in, const char* text)
{
    if (in->IsVerboseParseShape() && p->GetLog())
        p->GetLog()->LogMessage(GMvLogConstants::Log_ParseShape, "%s", text);
}

}  // namespace

// LastRatio starts at -1, which no ratio from 0 to 1 equals, so the first Display always
// tessellates.
GMvMorphCharacterDef::GMvMorphCharacterDef()
    : pStart(new GMvConstShapeNoStyles()), pEnd(new GMvConstShapeNoStyles()), LastRatio(-1.0f)
{
}

// The mesh set is owned outright, while the two shapes are reference counted and are only
// released.
GMvMorphCharacterDef::~GMvMorphCharacterDef()
{
    delete pMeshSet;
    pStart->Release();
    pEnd->Release();
}

// One type byte is shared by both ends; the data that follows comes as start and end values in the
// stream's order, so both styles always share one type.
void GMvMorphCharacterDef::ReadFillPair(GMvLoadProcess* p, int tagType, GMvFillStyle* start, GMvFillStyle* end)
{
    GMvStream* in = p->GetStream();
    UByte type = in->ReadU8();
    p->LogParse("morph fill style type = 0x%X\n", type);
    start->SetType(type);
    end->SetType(type);
    // Solid fills carry the start colour, then the end colour.
    if (type == GMvFillStyle::Fill_Solid) {
        GColor a, b;
        in->ReadRgba(&a);
        in->ReadRgba(&b);
        start->SetColor(a);
        end->SetColor(b);
        p->LogParse("morph fill style begin color: ");
        in->LogParseColor(a);
        p->LogParse("morph fill style end color: ");
        in->LogParseColor(b);
        return;
    }
    // Gradients carry both matrices, then one count byte, then the records interleaved, with the
    // start record before the end record for each index.
    if (type & GMvFillStyle::FillBit_Gradient) {
        GMatrix2D ma, mb;
        in->ReadMatrix(&ma);
        in->ReadMatrix(&mb);
        UByte b = in->ReadU8();
        bool linearRGB = false;
        unsigned count = b;
        // Here the low four bits are the count and bit 0x10 selects linear RGB, so 0x13 gives
        // three records in linear RGB; otherwise the whole byte is the count.
        if (tagType == 84 || type == GMvFillStyle::Fill_FocalGradient) {
            linearRGB = (b & 0x10) != 0;
            count = b & 0x0F;
        }
        GPtr<GMvGradientData> ga = GPtr<GMvGradientData>::Adopt(new GMvGradientData(type, UInt16(count), linearRGB));
        GPtr<GMvGradientData> gb = GPtr<GMvGradientData>::Adopt(new GMvGradientData(type, UInt16(count), linearRGB));
        // If either gradient could not hold count records, both styles become solid and nothing
        // more is read for this pair.
        if (ga->GetRecordCount() != count || gb->GetRecordCount() != count) {
            start->SetType(GMvFillStyle::Fill_Solid);
            end->SetType(GMvFillStyle::Fill_Solid);
            return;
        }
        for (unsigned i = 0; i < count; ++i) {
            ga->GetRecord(i).Ratio = in->ReadU8();
            in->ReadRgba(&ga->GetRecord(i).Color);
            gb->GetRecord(i).Ratio = in->ReadU8();
            in->ReadRgba(&gb->GetRecord(i).Color);
        }
        p->LogParse("morph fsr: numGradients = %d\n", int(count));
        // The focal ratio is signed 8.8 fixed point, so -128 becomes -0.5.
        if (type == GMvFillStyle::Fill_FocalGradient) {
            ga->SetFocalRatio(float(in->ReadS16()) / 256.0f);
            gb->SetFocalRatio(float(in->ReadS16()) / 256.0f);
        }
        // No image yet: interpolated gradients find theirs at display time.
        start->SetGradientFill(type, ga, GMatrix2D());
        end->SetGradientFill(type, gb, GMatrix2D());
        start->SetMatrix(ma);
        end->SetMatrix(mb);
        return;
    }
    // A bitmap fill has one character id for both ends, resolved once; only the two matrices
    // differ.
    if (type & GMvFillStyle::FillBit_Bitmap) {
        int id = in->ReadU16();
        p->LogParse("morph fsr BitmapChar = %d\n", id);
        GMvResourceHandle h;
        p->GetResourceHandle(&h, id);
        start->SetImageHandle(h);
        end->SetImageHandle(h);
        GMatrix2D ma, mb;
        in->ReadMatrix(&ma);
        in->ReadMatrix(&mb);
        start->SetMatrix(ma);
        end->SetMatrix(mb);
    }
}

// Tag 84 adds separate edge rectangles and a flags byte, which is read and dropped; other tags use
// the shape bounds as the edge bounds.
void GMvMorphCharacterDef::Read(GMvLoadProcess* p, int tagType)
{
    GMvStream* in = p->GetStream();
    GRectF startBounds, endBounds, startEdges, endEdges;
    in->ReadRect(&startBounds);
    in->ReadRect(&endBounds);
    if (tagType == 84) {
        in->ReadRect(&startEdges);
        in->ReadRect(&endEdges);
        in->ReadU8();  // stroke-scaling flags
    } else {
        startEdges = startBounds;
        endEdges = endBounds;
    }
    pStart->SetShapeBounds(startBounds);
    pEnd->SetShapeBounds(endBounds);
    pStart->SetRectBounds(startEdges);
    pEnd->SetRectBounds(endEdges);

    UInt32 offset = in->ReadU32();
    // The offset counts from the byte after the 32-bit field: with the position at 100 and an
    // offset of 50, the end edges begin at 150.
    SInt64 endEdgesAt = SInt64(in->GetPosition()) + offset;

    // Both arrays get the same size, so index i always pairs a start style with its end style.
    unsigned fills = Bounded(in, ReadCount(in));
    StartFills.Resize(fills);
    EndFills.Resize(fills);
    for (unsigned i = 0; i < fills; ++i)
        ReadFillPair(p, tagType, &StartFills[i], &EndFills[i]);

    unsigned lines = Bounded(in, ReadCount(in));
    StartLines.Resize(lines);
    EndLines.Resize(lines);
    for (unsigned i = 0; i < lines; ++i) {
        GMvLineStyle& a = StartLines[i];
        GMvLineStyle& b = EndLines[i];
        // The start width comes before the end width; under tag 84 the flags and the 8.8 miter
        // limit that follow are shared by both ends.
        a.SetWidth(in->ReadU16());
        b.SetWidth(in->ReadU16());
        UInt16 flags = 0;
        if (tagType == 84) {
            flags = in->ReadU16();
            a.SetFlags(flags);
            b.SetFlags(flags);
            if (flags & GMvLineStyle::Line_JoinMiter) {  // join bits 3 included
                float miter = float(in->ReadU16()) / 256.0f;
                a.SetMiterLimit(miter);
                b.SetMiterLimit(miter);
            }
        }
        // Only tag 84 sets flags, so only it can give a line a fill. That fill also supplies a
        // plain colour: the solid colour, or else the first gradient record's colour.
        if (flags & GMvLineStyle::Line_HasFill) {
            GMvFillStyle fa, fb;
            ReadFillPair(p, tagType, &fa, &fb);
            a.SetComplexFill(fa);
            b.SetComplexFill(fb);
            for (auto [line, fill] : {std::pair<GMvLineStyle*, GMvFillStyle*>{&a, &fa}, {&b, &fb}}) {
                if (fill->IsSolid())
                    line->SetColor(fill->GetColor());
                else if (const GMvGradientData* g = fill->GetGradientData())
                    if (g->GetRecordCount())
                        line->SetColor(g->GetRecord(0).Color);
            }
        } else {
            // Without a fill, a line carries a start RGBA colour and then an end RGBA colour.
            GColor ca, cb;
            in->ReadRgba(&ca);
            in->ReadRgba(&cb);
            a.SetColor(ca);
            b.SetColor(cb);
        }
    }

    // The embedded shape's arrays take the style counts and the fill types; their values are
    // written only by SetRatio.
    Shape.GetFillStyleArray().Resize(fills);
    for (unsigned i = 0; i < fills; ++i)
        Shape.GetFillStyleArray()[i].SetType(StartFills[i].GetType());
    Shape.GetLineStyleArray().Resize(lines);

    // Edges that would begin inside the styles: a morph without paths. An
    // offset past the tag leaves the end shape empty.
    if (endEdgesAt < in->GetPosition())
        return;
    // A start offset beyond the open tag is clamped to the tag's end.
    if (in->GetOpenTagCount() && endEdgesAt > in->GetTagEndPosition())
        endEdgesAt = in->GetTagEndPosition();
    TraceShape(p, in, "GMvMorphCharacterDef, first shape:\n");
    // The start shape gets exactly the bytes between here and the end edges.
    unsigned startLength = unsigned(endEdgesAt - in->GetPosition());
    pStart->Read(p, tagType, startLength, false);
    TraceShape(p, in, "GMvMorphCharacterDef, second shape:\n");
    // Seeking to the end edges makes the end shape start at the offset's position wherever the
    // start shape's reading stopped.
    in->SetPosition(int(endEdgesAt));
    pEnd->Read(p, tagType, in->GetTagBytesLeft(), false);
    MatchPaths();
}

// Splits paths so that each table path covers the same edges in both shapes. g and f are the edges
// left in the current start and end paths, and each table path takes the smaller. Start paths of 5
// and 3 edges against one end path of 8 give table paths of 5 and 3. The loop stops at a path with
// no edges, at a failed resize, or when either shape has no path left to supply.
void GMvMorphCharacterDef::MatchPaths()
{
    Paths.Clear();
    // Without both buffers the table stays empty, and SetRatio then interpolates styles and bounds
    // only.
    if (!pStart->GetBuffer() || !pEnd->GetBuffer())
        return;
    GMvSwfPathData::PathsIterator a(pStart->GetBuffer(), 1.0f), b(pEnd->GetBuffer(), 1.0f);
    UInt32 g = 0, f = 0;
    while (!a.IsFinished() || !b.IsFinished()) {
        // Shapes of unequal edge counts stop where either runs out.
        if (g == 0) {
            if (a.IsFinished())
                break;
            g = a.CountEdges();
            a.SkipEdges();
        }
        if (f == 0) {
            if (b.IsFinished())
                break;
            f = b.CountEdges();
            b.SkipEdges();
        }
        UInt32 n = std::min(g, f);
        if (n == 0 || !Paths.Resize(Paths.GetSize() + 1) || !Paths.Back().Edges.Resize(n))
            break;
        g -= n;
        f -= n;
    }
}

// Setting ValidBounds lets the point test and Tessellate use the interpolated bounds.
void GMvMorphCharacterDef::SetRatio(float t)
{
    const GRectF& sb = pStart->GetShapeBounds();
    const GRectF& eb = pEnd->GetShapeBounds();
    Shape.SetShapeBounds(GRectF(Lerp(sb.Left, eb.Left, t), Lerp(sb.Top, eb.Top, t), Lerp(sb.Right, eb.Right, t),
                                Lerp(sb.Bottom, eb.Bottom, t)));
    Shape.SetFlag(GMvShapeBase::Flag_ValidBounds, true);

    GMvFillStyleArray& fills = Shape.GetFillStyleArray();
    for (UPInt i = 0; i < fills.GetSize(); ++i)
        fills[i].SetLerp(StartFills[i], EndFills[i], t);
    GMvLineStyleArray& lines = Shape.GetLineStyleArray();
    // Flags and miter limit come from the start style; the width rounds to the nearest unit, so 20
    // and 41 at t 0.5 give floor(30.5 + 0.5) = 31. A complex fill is interpolated only when both
    // ends have one.
    for (UPInt i = 0; i < lines.GetSize(); ++i) {
        const GMvLineStyle& a = StartLines[i];
        const GMvLineStyle& b = EndLines[i];
        GMvLineStyle& l = lines[i];
        l.SetFlags(a.GetFlags());
        l.SetMiterLimit(a.GetMiterLimit());
        l.SetWidth(UInt16(std::floor(Lerp(float(a.GetWidth()), float(b.GetWidth()), t) + 0.5f)));
        l.SetColor(GColor::Blend(a.GetColor(), b.GetColor(), t));
        if (a.HasComplexFill() && b.HasComplexFill())
            l.GetComplexFill()->SetLerp(*a.GetComplexFillIfAny(), *b.GetComplexFillIfAny(), t);
    }

    if (!Paths.GetSize())
        return;
    // Both shapes are walked together, path by path of the table; a path
    // of one shape may be split over several table paths.
    GMvSwfPathData::PathsIterator sa(pStart->GetBuffer(), 1.0f), sb2(pEnd->GetBuffer(), 1.0f);
    // The edges of each shape are read on across its paths.
    std::optional<GMvSwfPathData::EdgesIterator> ea(std::in_place, sa), eb2(std::in_place, sb2);
    // Reads one edge from a shape, with straight edges turned into curves. When the current edge
    // reader is done and the paths iterator is not, it opens a new reader there; it returns false
    // once that shape has no edges left.
    auto next = [](GMvSwfPathData::PathsIterator& paths, std::optional<GMvSwfPathData::EdgesIterator>& edges,
                   GMvPathEdge* e) {
        if (edges->IsFinished() && !paths.IsFinished())
            edges.emplace(paths);
        if (edges->IsFinished())
            return false;
        edges->GetEdge(e, true);
        return true;
    };
    UInt32 g = 0, f = 0;
    float penAx = 0, penAy = 0, penBx = 0, penBy = 0;
    SInt32 fill0 = 0, fill1 = 0, line = 0;
    for (UPInt i = 0; i < Paths.GetSize(); ++i) {
        Path& path = Paths[i];
        // Fill and line styles, like the pen start, are taken when the start shape's current path
        // is used up, so every table path carries the start shape's styles.
        if (g == 0 && !sa.IsFinished()) {
            g = sa.CountEdges();
            UInt32 f0, f1, ln;
            sa.GetStyles(&f0, &f1, &ln);
            fill0 = SInt32(f0);
            fill1 = SInt32(f1);
            line = SInt32(ln);
            sa.GetMoveXY(&penAx, &penAy);
        }
        if (f == 0 && !sb2.IsFinished()) {
            f = sb2.CountEdges();
            sb2.GetMoveXY(&penBx, &penBy);
        }
        path.Fill0 = fill0;
        path.Fill1 = fill1;
        path.Line = line;
        // The move point of each table path is the interpolated pen of both shapes, which after
        // the first path is the last anchor read.
        path.X = Lerp(penAx, penBx, t);
        path.Y = Lerp(penAy, penBy, t);
        UPInt n = path.Edges.GetSize();
        for (UPInt k = 0; k < n; ++k) {
            GMvPathEdge e0, e1;
            bool has0 = next(sa, ea, &e0), has1 = next(sb2, eb2, &e1);
            // If only one shape has an edge, the other copies it, so the edge stays put at every
            // ratio; if neither has one, a zero edge fills the slot.
            if (!has0 && !has1)
                e0 = e1 = GMvPathEdge{0, 0, 0, 0, true};
            else if (!has0)
                e0 = e1;
            else if (!has1)
                e1 = e0;
            path.Edges[k] = Edge{Lerp(e0.Cx, e1.Cx, t), Lerp(e0.Cy, e1.Cy, t), Lerp(e0.Ax, e1.Ax, t),
                                 Lerp(e0.Ay, e1.Ay, t)};
            // Each pen advances only on a real edge of its own shape.
            if (has0) {
                penAx = e0.Ax;
                penAy = e0.Ay;
            }
            if (has1) {
                penBx = e1.Ax;
                penBy = e1.Ay;
            }
        }
        // The min keeps the counters from wrapping below zero when a table path is longer than the
        // edges left.
        g -= std::min<UInt32>(g, UInt32(n));
        f -= std::min<UInt32>(f, UInt32(n));
    }
}

GRectF GMvMorphCharacterDef::ComputeBound() const
{
    // The rectangle starts inverted, so an empty table returns it with Left above Right.
    GRectF r(1e10f, 1e10f, -1e10f, -1e10f);
    auto include = [&r](float x, float y) {
        r.Left = std::fmin(r.Left, x);
        r.Top = std::fmin(r.Top, y);
        r.Right = std::fmax(r.Right, x);
        r.Bottom = std::fmax(r.Bottom, y);
    };
    for (UPInt i = 0; i < Paths.GetSize(); ++i) {
        const Path& p = Paths[i];
        float x = p.X, y = p.Y;
        include(x, y);
        for (UPInt k = 0; k < p.Edges.GetSize(); ++k) {
            const Edge& e = p.Edges[k];
            // The parameter at which one axis of a quadratic has its turning point is
            // (p1-p0)/(2p1-p0-p2): for 0, 10 and 0 it is 0.5, giving the point 5. A zero
            // denominator yields -1, which is then skipped.
            auto extremum = [](float p0, float p1, float p2) {
                float d = 2 * p1 - p0 - p2;
                return d == 0 ? -1.0f : (p1 - p0) / d;
            };
            // Only turning points strictly inside the curve are added, since the ends are already
            // covered by the start and anchor points.
            for (float t : {extremum(x, e.Cx, e.Ax), extremum(y, e.Cy, e.Ay)})
                if (t > 0 && t < 1)
                    include(Lerp(Lerp(x, e.Cx, t), Lerp(e.Cx, e.Ax, t), t), Lerp(Lerp(y, e.Cy, t), Lerp(e.Cy, e.Ay, t), t));
            include(e.Ax, e.Ay);
            x = e.Ax;
            y = e.Ay;
        }
    }
    return r;
}

void GMvMorphCharacterDef::MakeCompoundShape(GMvCompoundShape* shape, float tolerance) const
{
    shape->Clear();
    shape->SetCurveTolerance(tolerance);
    // Non-zero fill is off, so filling follows the even-odd rule.
    shape->SetNonZeroFill(false);
    UPInt fills = StartFills.GetSize(), lines = StartLines.GetSize();
    // The shapes' rule: a style past the morph's styles is none.
    auto index = [](SInt32 v, UPInt count) { return GMvShapeBase::PathStyleIndex(UInt32(v), count, true); };
    for (UPInt i = 0; i < Paths.GetSize(); ++i) {
        const Path& p = Paths[i];
        // Each table path becomes one compound path, and every edge is a curve, since SetRatio
        // stores straight edges with a midpoint control.
        shape->BeginPath(index(p.Fill0, fills), index(p.Fill1, fills), index(p.Line, lines), p.X, p.Y);
        for (UPInt k = 0; k < p.Edges.GetSize(); ++k)
            shape->CurveTo(p.Edges[k].Cx, p.Edges[k].Cy, p.Edges[k].Ax, p.Edges[k].Ay);
    }
}

bool GMvMorphCharacterDef::DefPointTestLocal(const GPointF& point, bool testShape,
                                             const GMvScale9GridInfo* scale9) const
{
    // Before the first ratio the path table holds no values: nothing is hit.
    if (!(Shape.GetFlags() & GMvShapeBase::Flag_ValidBounds))
        return false;
    // With a grid, the bounds are compared in the grid-transformed space, so the point must
    // already be in that space.
    GRectF b = Shape.GetShapeBounds();
    if (scale9)
        b = scale9->TransformRect(b);
    if (!(point.x >= b.Left && point.x <= b.Right && point.y >= b.Top && point.y <= b.Bottom))
        return false;
    if (!testShape)
        return true;
    GMvCompoundShape shape;
    // The hit shape is built with a curve tolerance of 10 and then has its vertices moved through
    // the grid.
    MakeCompoundShape(&shape, 10);
    if (scale9)
        for (UPInt i = 0; i < shape.GetVertexCount(); ++i)
            scale9->TransformPoint(&shape.GetVertex(i).x, &shape.GetVertex(i).y);
    return shape.HitTest(point.x, point.y, false);
}

void GMvMorphCharacterDef::Tessellate(GMvMeshSet* set, float tolerance, const GMvDisplayParams& params,
                                      GMvScale9GridInfo* scale9)
{
    GMvCompoundShape layer;
    MakeCompoundShape(&layer, tolerance);
    const GRectF& b = Shape.GetShapeBounds();
    bool valid = (Shape.GetFlags() & GMvShapeBase::Flag_ValidBounds) != 0;
    float extent = Shape.GetMaxStrokeExtent();
    // The quantization box is the interpolated bounds; with a grid, the transformed bounds replace
    // it.
    if (valid)
        set->SetQuantization(b.Left, b.Top, b.Right, b.Bottom, extent);
    if (scale9) {
        scale9->Prepare();
        if (valid) {
            GRectF r = scale9->TransformRect(b);
            set->SetQuantization(r.Left, r.Top, r.Right, r.Bottom, extent);
        }
    }
    UPInt fillCount = 0;
    const GMvFillStyle* fills = Shape.GetFillStyles(&fillCount);
    // Fills come from the embedded shape, so they are the ones SetRatio interpolated last.
    GMvShapeBase::AddLayer(set, layer, fills, fillCount, true, params, scale9);
    // Style matrices are computed and handed to the mesh set only when the grid holds style
    // records.
    if (scale9 && scale9->GetStyleRecords().GetSize()) {
        scale9->ComputeStyleMatrices();
        set->SetScale9FillMatrices(*scale9);
    }
}

void GMvMorphCharacterDef::Display(GMvDisplayParams& params, float ratio, bool hasClipDepth,
                                   GMvScale9GridInfo* scale9)
{
    GMvDisplayContext* context = params.pContext;
    if (!context || !context->GetRenderer())
        return;
    // The ratio is applied on every call, even when the mesh set is then reused.
    SetRatio(ratio);
    float m = params.Matrix.GetMaxScale();
    // The negated test also rejects a NaN scale as well as one near zero.
    if (!(std::fabs(m) >= 1e-6f))
        return;
    // The pixel size is in shape units: a scale of 2 and a PixelScale of 1 give 20 / 2 = 10. A
    // PixelScale of zero or below counts as 1.
    float pixel = 20.0f / m / (context->PixelScale > 0 ? context->PixelScale : 1.0f);
    const GMvRenderConfig* config = context->pRenderConfig;
    UInt32 flags = config ? config->GetRenderFlags() : 0, caps = config ? config->GetRendererCapBits() : 0;
    // Edge anti-aliasing needs both the render flag and the Gouraud capability, and it is off
    // while clipping or drawing a mask.
    bool aa = (flags & GMvRenderConfig::RF_EdgeAA) && (caps & GRenderer::Cap_FillGouraud) && !hasClipDepth &&
              context->MaskDrawingDepth == 0;
    if (scale9)
        scale9->Prepare();
    bool rebuild = !pMeshSet || pMeshSet->IsAABuilt() != aa || (scale9 && !pMeshSet->MatchesScale9Key(*scale9)) ||
                   ratio != LastRatio;
    // The style pointers go into params before tessellating, because Tessellate receives the same
    // params.
    params.pFills = Shape.GetFillStyles(&params.FillCount);
    params.pLines = Shape.GetLineStyles(&params.LineCount);
    if (rebuild) {
        delete pMeshSet;
        LastRatio = ratio;
        // The curve tolerance is three quarters of a pixel, so a pixel of 10 gives 7.5.
        pMeshSet = new GMvMeshSet(pixel, 0.75f * pixel, hasClipDepth, true);
        Tessellate(pMeshSet, pMeshSet->GetCurveTolerance(), params, scale9);
        if (scale9)
            pMeshSet->SetScale9Key(*scale9);
    }
    pMeshSet->Display(params, scale9 != nullptr);
}
