// Shapes on screen: the mesh sets cached per display scale (and per
// character under a scale-9 grid), tessellation of the sub-shapes into them,
// and display.
#include "Gmv/Shapes/GMvShape.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvMeshSet.h"
#include "Gmv/Shapes/GMvScale9Grid.h"

#include <cmath>
#include <cstring>

namespace {

// Gives the raw IEEE-754 bits through memcpy, which avoids an aliasing cast; ScaleKey reads
// exponent bits from them.
UInt32 FloatBits(float v)
{
    UInt32 bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// Walk callbacks that gather one sub-shape into a compound shape and hand it to AddLayer at each
// sub-shape boundary.
struct LayerVisitor
{
    GMvMeshSet* set;
    GMvCompoundShape* layer;
    const GMvFillStyle* fills;
    UPInt fillCount;
    bool hasStyles;
    // The styles the shape is drawn with: its own fills, or the caller's for
    // a shape without styles; its own lines (a caller gives none). A path
    // style past them is none.
    UPInt fillsInUse, lineCount;
    const GMvDisplayParams* params;
    GMvScale9GridInfo* scale9;

    // The layer is cleared after each hand-over so the next sub-shape starts empty. AddLayer
    // ignores empty layers, so a flush with nothing gathered costs nothing.
    void Flush()
    {
        GMvShapeBase::AddLayer(set, *layer, fills, fillCount, hasStyles, *params, scale9);
        layer->Clear();
    }
    void NewLayer() { Flush(); }
    bool BeginPath(UInt32 f0, UInt32 f1, UInt32 line, float x, float y)
    {
        // hasStyles is passed as true even for glyphs, because fillsInUse is then the caller's
        // count: with 2 fills in use, index 2 becomes 1 and index 3 becomes -1 (none).
        layer->BeginPath(GMvShapeBase::PathStyleIndex(f0, fillsInUse, true),
                         GMvShapeBase::PathStyleIndex(f1, fillsInUse, true),
                         GMvShapeBase::PathStyleIndex(line, lineCount, true), x, y);
        // No path is skipped, so every edge reaches the layer.
        return true;
    }
    void Edge(const GMvPathEdge& e)
    {
        if (e.Curve)
            layer->CurveTo(e.Cx, e.Cy, e.Ax, e.Ay);
        else
            layer->LineTo(e.Ax, e.Ay);
    }
    void EndPath() {}
};

}  // namespace

// ClearMeshCache frees only the per-scale sets; the grid sets are freed here.
GMvShapeBase::~GMvShapeBase()
{
    ClearMeshCache();
    for (GMvMeshSet* set : Scale9Sets)
        delete set;
}

// Resetting LastKey to the sentinel makes GetPreTessellated return null and turns off Display's
// fast path.
void GMvShapeBase::ClearMeshCache()
{
    for (GMvMeshSet* set : MeshSets)
        delete set;
    MeshSets.Clear();
    MinKey = 2147483647;
    LastKey = 2147483647;
}

// MeshSets holds one slot per key, starting at MinKey. A key below MinKey grows the array at the
// front. Example: MinKey 5 with 3 slots (keys 5 to 7), then key 3: grow is 2, the array becomes 5
// long, the old entries move to 2..4, slots 0 and 1 are nulled, MinKey becomes 3 and slot 0 is
// returned.
GMvMeshSet*& GMvShapeBase::MeshSlot(SInt32 key)
{
    if (!MeshSets.GetSize()) {
        MinKey = key;
        MeshSets.Resize(1);
    } else if (key < MinKey) {
        UPInt grow = UPInt(MinKey - key);
        UPInt old = MeshSets.GetSize();
        MeshSets.Resize(old + grow);
        // The copy runs from the end, so no entry is overwritten before it has been moved.
        for (UPInt i = old; i-- > 0;)
            MeshSets[i + grow] = MeshSets[i];
        for (UPInt i = 0; i < grow; ++i)
            MeshSets[i] = nullptr;
        MinKey = key;
    } else if (UPInt(key - MinKey) >= MeshSets.GetSize()) {
        MeshSets.Resize(UPInt(key - MinKey) + 1);
    }
    return MeshSets[UPInt(key - MinKey)];
}

// Unlike MeshSlot, a key out of range gives null and never grows the array.
GMvMeshSet* GMvShapeBase::FindMeshSet(SInt32 key) const
{
    if (!MeshSets.GetSize() || key < MinKey || UPInt(key - MinKey) >= MeshSets.GetSize())
        return nullptr;
    return MeshSets[UPInt(key - MinKey)];
}

// With anti-aliasing the key is the exponent byte of (0.841·scale)², so each key spans a factor of
// sqrt(2) in scale. Scale 1 gives 0.707 (exponent 126), while 1.2 gives about 1.018 (exponent
// 127). Without it the key is the top seven exponent bits, which spans a factor of 4: scales from
// 0.5 to under 2 give 63, and from 2 to under 8 give 64.
SInt32 GMvShapeBase::ScaleKey(float scale, bool antiAliased)
{
    if (antiAliased) {
        float v = 0.841f * scale;
        return SInt32((FloatBits(v * v) >> 23) & 0xFF);
    }
    return SInt32((FloatBits(scale) >> 24) & 0x7F);
}

void GMvShapeBase::AddLayer(GMvMeshSet* set, GMvCompoundShape& layer, const GMvFillStyle* fills, UPInt fillCount,
                            bool hasStyles, const GMvDisplayParams& params, GMvScale9GridInfo* scale9)
{
    if (!layer.GetPathCount())
        return;
    // A shape flagged without styles gets no fills here, whatever GetFillStyles returned.
    if (!hasStyles) {
        fills = nullptr;
        fillCount = 0;
    }
    // A clipped bitmap of an image shape, axis-aligned under a plain grid,
    // draws as nine bitmap slices.
    if (hasStyles && scale9 && scale9->IsViewPlain() && layer.GetPathCount() == 1) {
        const GMvCompoundPath& path = layer.GetPath(0);
        // A fill is taken only when exactly one side of the path has one; when both sides or
        // neither side do, fill is -1.
        SInt32 fill = (path.LeftFill >= 0) != (path.RightFill >= 0) ? (path.LeftFill >= 0 ? path.LeftFill : path.RightFill)
                                                                       : -1;
        // The bitmap path is used only for an unstroked path whose fill is in range and is a
        // clipped bitmap, smoothed or nearest.
        if (fill >= 0 && path.LineStyle < 0 && UPInt(fill) < fillCount &&
            (fills[fill].GetType() == GMvFillStyle::Fill_ClippedBitmap ||
             fills[fill].GetType() == GMvFillStyle::Fill_ClippedBitmapNearest)) {
            GRenderer::FillTexture texture;
            if (fills[fill].GetTextureInfo(&texture, params.pContext, 1, nullptr)) {
                GPointF axis;
                GMatrix2D linear = texture.TextureMatrix;
                // The translation is zeroed, so only the linear part maps the unit x axis. A
                // near-zero component of the result counts as axis-aligned; only that axis is
                // checked.
                linear.M[0][2] = linear.M[1][2] = 0;
                axis = linear.Transform(GPointF(1, 0));
                if (std::fabs(axis.x) <= 1e-6f || std::fabs(axis.y) <= 1e-6f) {
                    float x1, y1, x2, y2;
                    layer.GetBounds(&x1, &y1, &x2, &y2);
                    GMvScale9ImageRecord record;
                    // The slices are built from the layer's bounds and stand in for its
                    // tessellation.
                    scale9->MakeImageRecord(&record, GRectF(x1, y1, x2, y2), set->GetScale(), fill);
                    set->AddScale9Image(record);
                    return;
                }
            }
        }
    }
    if (scale9) {
        // Style bounds are taken before the grid moves the vertices.
        scale9->ComputeStyleBounds(layer, fills, fillCount);
        for (UPInt i = 0; i < layer.GetVertexCount(); ++i)
            scale9->TransformPoint(&layer.GetVertex(i).x, &layer.GetVertex(i).y);
    }
    // Edges shorter than a quarter of the set's curve tolerance are collapsed in grid-transformed
    // space.
    layer.CollapseShortEdges(set->GetCurveTolerance() * 0.25f);
    GMvDisplayContext* context = params.pContext;
    // Pre-tessellation has no context, so the config comes from params and no stats are kept.
    set->AddTessellation(layer, fills, fillCount, context ? context->pStats : nullptr,
                         context ? context->pRenderConfig : params.pConfig);
}

void GMvShapeBase::Tessellate(GMvMeshSet* set, float tolerance, const GMvDisplayParams& params,
                              GMvScale9GridInfo* scale9) const
{
    // Display passes the shape's own stroke extent here; PreTessellate passes 100.
    TessellateLayers(set, tolerance, params, scale9, GetMaxStrokeExtent());
}

void GMvShapeBase::TessellateLayers(GMvMeshSet* set, float tolerance, const GMvDisplayParams& params,
                                    GMvScale9GridInfo* scale9, float extent) const
{
    GMvCompoundShape layer;
    layer.SetCurveTolerance(tolerance);
    layer.SetNonZeroFill((Flags & Flag_NonZeroFill) != 0);
    // Quantisation spans the bounds plus the stroke extent; under a grid it is set again from the
    // bounds after the grid's transform, which needs Prepare first.
    if (Flags & Flag_ValidBounds)
        set->SetQuantization(Bounds.Left, Bounds.Top, Bounds.Right, Bounds.Bottom, extent);
    if (scale9) {
        scale9->Prepare();
        if (Flags & Flag_ValidBounds) {
            GRectF r = scale9->TransformRect(Bounds);
            set->SetQuantization(r.Left, r.Top, r.Right, r.Bottom, extent);
        }
    }
    UPInt fillCount = 0, lineCount = 0;
    const GMvFillStyle* fills = GetFillStyles(&fillCount);
    // Only the line count is needed; it bounds the path line indices.
    GetLineStyles(&lineCount);
    const bool hasStyles = (Flags & Flag_HasStyles) != 0;
    const UPInt fillsInUse = FillCountInUse(params);
    // The set records the fill count it was built for; Display rejects a set whose count differs.
    set->SetFillsInUse(fillsInUse);
    LayerVisitor v = {set, &layer, fills, fillCount, hasStyles, fillsInUse, lineCount, &params, scale9};
    Walk(v, false);
    // Walk signals only the boundaries between sub-shapes, so the last sub-shape is handed over
    // here.
    v.Flush();
    // Fill matrices are set only when the grid collected style records.
    if (scale9 && scale9->GetStyleRecords().GetSize()) {
        scale9->ComputeStyleMatrices();
        set->SetScale9FillMatrices(*scale9);
    }
}

UPInt GMvShapeBase::FillCountInUse(const GMvDisplayParams& params) const
{
    UPInt own = 0;
    GetFillStyles(&own);
    // A glyph drawn with 3 caller fills gives 3, however many fills it has of its own.
    return (Flags & Flag_HasStyles) ? own : params.FillCount;
}

void GMvShapeBase::PreTessellate(float scale, const GMvRenderConfig* config)
{
    // The negated test also returns for a NaN scale.
    if (!config || !(scale > 0))
        return;
    UInt32 flags = config->GetRenderFlags(), caps = config->GetRendererCapBits();
    // Anti-aliasing needs the edge-AA flag and Gouraud fills, and textured fills also need
    // textured Gouraud. The mask conditions Display adds are not known here.
    bool aa = (flags & GMvRenderConfig::RF_EdgeAA) && (caps & GRenderer::Cap_FillGouraud) &&
              ((caps & GRenderer::Cap_FillGouraudTex) || !(Flags & Flag_TexturedFill));
    float s = scale * config->GetMaxCurvePixelError();
    SInt32 key = ScaleKey(s, aa);
    // pixelSize is 20 divided by the scale, and the curve tolerance is three quarters of it times
    // the curve error: scale 1 with error 1 gives 20 and 15. Hinting is off.
    float pixelSize = 20.0f / scale;
    GMvMeshSet* set = new GMvMeshSet(pixelSize, pixelSize * 0.75f * config->GetMaxCurvePixelError(), !aa, false);
    GMvDisplayParams params;
    params.pConfig = config;
    TessellateLayers(set, set->GetCurveTolerance(), params, nullptr, 100.0f);
    GMvMeshSet*& slot = MeshSlot(key);
    // Any set already at this key is replaced; LastKey marks the new one for Display's fast path.
    delete slot;
    slot = set;
    LastKey = key;
}

void GMvShapeBase::Display(GMvDisplayParams& params, bool asMask, GMvScale9GridInfo* scale9, const void* character)
{
    GMvDisplayContext* context = params.pContext;
    if (!context || !context->GetRenderer())
        return;
    // A shape without styles of its own (a glyph) keeps the fills the caller gave.
    UPInt fillCount = 0;
    // The shape's own fills replace the caller's. Without either, the count is zeroed.
    if (const GMvFillStyle* fills = GetFillStyles(&fillCount)) {
        params.pFills = fills;
        params.FillCount = fillCount;
    } else if (!params.pFills) {
        params.FillCount = 0;
    }
    // Line styles always come from the shape.
    params.pLines = GetLineStyles(&params.LineCount);
    const GMvRenderConfig* config = context->pRenderConfig;
    UInt32 flags = config ? config->GetRenderFlags() : 0, caps = config ? config->GetRendererCapBits() : 0;
    float curveError = config ? config->GetMaxCurvePixelError() : 1.0f;
    bool drawingMask = context->MaskDrawingDepth > 0;
    bool aa = (flags & GMvRenderConfig::RF_EdgeAA) && (caps & GRenderer::Cap_FillGouraud) &&
              ((caps & GRenderer::Cap_FillGouraudTex) || !(Flags & Flag_TexturedFill)) && !asMask && !drawingMask;
    bool hinting = (flags & GMvRenderConfig::RF_StrokeHinting) != 0;
    const UPInt fillsInUse = FillCountInUse(params);

    // The pre-tessellated set is drawn at any matrix scale and alpha, as long as its anti-aliasing
    // and fill count match and there is no grid.
    if (LastKey != 2147483647 && !scale9) {
        GMvMeshSet* set = FindMeshSet(LastKey);
        if (set && set->IsAABuilt() == aa && set->GetFillsInUse() == fillsInUse) {
            set->Display(params, false);
            return;
        }
    }
    float m = params.Matrix.GetMaxScale();
    // The negated comparison also drops a NaN scale; a degenerate matrix draws nothing.
    if (!(std::fabs(m) >= 1e-6f))
        return;
    float alphaMult = params.Cxform.M[GCxform::A][GCxform::Mult], alphaAdd = params.Cxform.M[GCxform::A][GCxform::Add];
    // A nearly transparent shape is skipped unless a mask is being drawn: with an alpha multiplier
    // of 0.0005 and an offset of 0.5 nothing is drawn.
    if (std::fabs(alphaMult) < 0.001f && std::fabs(alphaAdd) < 1 && !drawingMask)
        return;
    // An additive alpha of 1 or more needs a set built with factors.
    bool factors = std::fabs(alphaAdd) >= 1;
    float s = m * context->PixelScale * curveError;
    SInt32 key = ScaleKey(s, aa);
    // An overflowed set is accepted whatever its anti-aliasing; every other condition must match.
    auto usable = [&](const GMvMeshSet* set) {
        return (!factors || set->UsesFactors()) && (set->IsAABuilt() == aa || set->IsOverflow()) &&
               set->IsStrokeHinting() == hinting && set->GetFillsInUse() == fillsInUse;
    };

    GMvMeshSet* candidate = nullptr;
    bool fromList = (Flags & Flag_Scale9List) && scale9;
    if (fromList) {
        // Drawing from the grid list drops every per-scale set, including the pre-tessellated one.
        ClearMeshCache();
        scale9->Prepare();
        // The loop stops at the first set that either matches the grid or belongs to this
        // character. A match that is not usable is deleted so that it is rebuilt, and at most one
        // set is removed per call.
        for (UPInt i = 0; i < Scale9Sets.GetSize(); ++i) {
            GMvMeshSet* set = Scale9Sets[i];
            if (set->MatchesScale9Key(*scale9)) {
                candidate = set;
                if (!usable(set)) {
                    delete set;
                    Scale9Sets.RemoveAt(i);
                    candidate = nullptr;
                }
                break;
            }
            if (set->GetScale9Owner() == character) {
                // This character's set of another grid situation goes.
                delete set;
                Scale9Sets.RemoveAt(i);
                break;
            }
        }
    } else {
        // A cached set that does not fit the current state is deleted, so a fresh one is built.
        GMvMeshSet*& slot = MeshSlot(key);
        if (slot && !usable(slot)) {
            delete slot;
            slot = nullptr;
        }
        candidate = slot;
    }
    if (!candidate) {
        // Example: a matrix scale of 2 at pixel scale 1 gives a pixel size of 10 and a tolerance
        // of 7.5 times the curve error.
        float pixelSize = 20.0f / (m * context->PixelScale);
        candidate = new GMvMeshSet(pixelSize, pixelSize * 0.75f * curveError, !aa, hinting);
        candidate->SetFactors(factors);
        // Tessellate is virtual, so a subclass's own tessellation builds the set.
        Tessellate(candidate, candidate->GetCurveTolerance(), params, scale9);
        if (fromList) {
            candidate->SetScale9Key(*scale9);
            candidate->SetScale9Owner(character);
            Scale9Sets.PushBack(candidate);
        } else {
            // The slot is looked up again when the new set is stored.
            MeshSlot(key) = candidate;
        }
    }
    // fromList tells the set that it is being drawn as a grid set.
    candidate->Display(params, fromList);
}
