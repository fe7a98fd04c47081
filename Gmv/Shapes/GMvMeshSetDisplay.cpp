// Drawing a mesh set: its batches of fill meshes, its strokes (made or made
// again for the current screen geometry) and its nine-slice bitmaps.
#include "Gmv/Shapes/GMvMeshSet.h"

#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvEdgeAAGenerator.h"
#include "Gmv/Shapes/GMvFillStyle.h"
#include "Gmv/Shapes/GMvStroker.h"
#include "Gmv/Shapes/GMvStrokerAA.h"
#include "Gmv/Shapes/GMvTessellator.h"

#include <cmath>

namespace {

// Used only to turn the rotation by a quarter turn in the two one-axis stroke scalings.
const float Pi = 3.14159265f;

// Keeps the top and second bytes and swaps the lowest with the third, so 0x11223344 becomes
// 0x11443322, the byte order in which stroke vertex colours are written.
UInt32 VertexColor(UInt32 argb)
{
    return (argb & 0xFF00FF00u) | ((argb & 0xFF) << 16) | ((argb >> 16) & 0xFF);
}

// The negated test catches both NaN and values at or below -32768, and v != v then tells them
// apart: -40000 gives -32768, 50000 gives 32767, NaN gives 0.
float Clamp16(float v)
{
    if (!(v > -32768.0f))
        return v != v ? 0.0f : -32768.0f;
    return v > 32767.0f ? 32767.0f : v;
}

// Any join other than bevel or miter, including an unknown value, becomes a round join.
SInt32 StrokerJoin(unsigned join)
{
    return join == GMvLineStyle::Line_JoinBevel ? GMvStroker::Join_Bevel
           : join == GMvLineStyle::Line_JoinMiter ? GMvStroker::Join_Miter
                                                   : GMvStroker::Join_Round;
}

// A cap of none becomes a butt cap, and any cap other than none or square becomes round.
SInt32 StrokerCap(unsigned cap)
{
    return cap == GMvLineStyle::Line_CapNone ? GMvStroker::Cap_Butt
           : cap == GMvLineStyle::Line_CapSquare ? GMvStroker::Cap_Square
                                                  : GMvStroker::Cap_Round;
}

// Keeps the matrix's 2x2 part and zeroes its translation, so polyline points are rotated and
// scaled in place but not moved.
GMatrix2D LinearPart(const GMatrix2D& m)
{
    return GMatrix2D(m.M[0][0], m.M[0][1], 0, m.M[1][0], m.M[1][1], 0);
}

// Whether a stroke is drawn with edge anti-aliasing: asked for, Gouraud
// fills, textured ones for a complex line fill, and a stroke not marked
// plain. Factor colours the renderer cannot take in XY16iCF32 vertices turn
// it off on a renderer with pixel-shader features and are dropped on
// others. Decided once per draw, and the stroke is built by that decision.
bool StrokeAntiAliasing(const GMvRenderConfig* config, bool noAA, bool complexFill, bool* factorColors)
{
    // With no configuration both masks are zero, so the result is false and a requested factor
    // colour is cleared, since the pixel-shader bit is also zero.
    UInt32 flags = config ? config->GetRenderFlags() : 0;
    UInt32 caps = config ? config->GetRendererCapBits() : 0;
    bool aa = (flags & GMvRenderConfig::RF_EdgeAA) && (caps & GRenderer::Cap_FillGouraud) && !noAA;
    if (complexFill && !(caps & GRenderer::Cap_FillGouraudTex))
        aa = false;
    bool cf32 = config && (config->GetVertexFormats() & (1u << GRenderer::Vertex_XY16iCF32));
    if (*factorColors && !cf32) {
        if (caps & GRenderer::Cap_PixelShaders)
            aa = false;
        else
            *factorColors = false;
    }
    return aa;
}

}  // namespace

void GMvMeshSet::Display(const GMvDisplayParams& params, bool scale9)
{
    // Nothing is drawn without a context and its renderer, and DrawMesh and DrawStroke later rely
    // on both being present.
    GMvDisplayContext* context = params.pContext;
    GRenderer* renderer = context ? context->GetRenderer() : nullptr;
    if (!renderer)
        return;
    GMatrix2D m = params.Matrix;
    // Prepending the inverse scale maps the quantised 16-bit coordinates back to shape units
    // before the display matrix applies.
    m.Prepend(GMatrix2D::Scaling(InverseScale, InverseScale));
    renderer->SetCxform(params.Cxform);
    // A colour transform whose alpha multiplier is just under 1 still counts as opaque, and only
    // below 0.997 does the set count as translucent.
    bool translucent = params.BlendMode > 2 || params.Cxform.M[GCxform::A][GCxform::Mult] < 0.997f;
    // Factor colours are needed either when the set was marked for them or when the transform adds
    // to alpha.
    bool factorColors = Factors || params.Cxform.M[GCxform::A][GCxform::Add] > 0;

    // The shared vertex array and the unshifted matrix are sent again after each bitmap batch and
    // after strokes, because strokes send their own vertices and a shifted matrix.
    bool sendVertices = true;
    // The two counters run across batches: each batch takes its MeshCount meshes and StrokeCount
    // strokes in order from the flat arrays, so the batch counts must add up to those arrays'
    // sizes.
    UPInt mesh = 0, stroke = 0;
    for (UPInt b = 0; b < Batches.GetSize(); ++b) {
        const Batch& batch = Batches[b];
        if (batch.Scale9Image >= 0) {
            const GMvScale9ImageRecord& image = Scale9Images[batch.Scale9Image];
            // A bitmap is drawn only when it has slices and its fill style is within the fills
            // passed in, and the texture comes from that fill at the image's own inverse scale.
            if (image.Count && image.FillStyle >= 0 && UPInt(image.FillStyle) < params.FillCount) {
                GRenderer::FillTexture texture;
                if (params.pFills[image.FillStyle].GetTextureInfo(&texture, context, image.InverseScale, nullptr))
                    renderer->DrawBitmaps(image.Bitmaps, int(image.Count), 0, int(image.Count), texture.pTexture, m);
            }
            sendVertices = true;
            continue;
        }
        if (sendVertices) {
            // An empty array clears the renderer's vertex data, so no other set's vertices are
            // left in place.
            if (Vertices.GetCount())
                Vertices.SendToRenderer(renderer, &Cache);
            else
                renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
            renderer->SetMatrix(m);
            sendVertices = false;
        }
        for (UInt32 i = 0; i < batch.MeshCount; ++i)
            DrawMesh(Meshes[mesh++], batch, params);
        if (batch.StrokeCount) {
            // Strokes draw with a copy of the matrix whose translation is moved on both axes by 5
            // divided by the pixel scale, or by 5 when that scale is not positive; a pixel scale
            // of 2 gives a shift of 2.5.
            GMatrix2D ms = m;
            float shift = 5.0f / (context->PixelScale > 0 ? context->PixelScale : 1.0f);
            ms.M[0][2] += shift;
            ms.M[1][2] += shift;
            for (UInt32 i = 0; i < batch.StrokeCount; ++i) {
                renderer->SetMatrix(ms);
                DrawStroke(*Strokes[stroke++], params, ms, factorColors, translucent, scale9);
            }
            // The strokes replaced the vertex data and the matrix, so the next fill batch must
            // resend them.
            sendVertices = true;
        }
    }
    // Clearing both leaves the renderer holding no vertex or index data from this set once drawing
    // ends.
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None);
}

void GMvMeshSet::DrawMesh(const GMvMesh& mesh, const Batch& batch, const GMvDisplayParams& params)
{
    // Meshes with no indices, such as a tessellation that produced no triangles, are skipped.
    if (!mesh.Indices.GetSize())
        return;
    GMvDisplayContext* context = params.pContext;
    GRenderer* renderer = context->GetRenderer();
    // A negative style cast to UPInt is huge, so it gets no scale-9 matrix, as does any style past
    // the matrices set.
    auto region = [this](SInt32 style) {
        return UPInt(style) < Scale9FillMatrices.GetSize() ? &Scale9FillMatrices[style] : nullptr;
    };
    // Anti-aliased meshes that are not flat take a Gouraud fill with up to three textures, one for
    // each of the mesh's styles, and a slot stays null when its style is out of range or has no
    // texture.
    if (AABuilt && !mesh.Flat) {
        GRenderer::FillTexture textures[3];
        const GRenderer::FillTexture* used[3] = {nullptr, nullptr, nullptr};
        for (UInt32 k = 0; k < mesh.StyleCount && k < 3; ++k) {
            SInt32 style = mesh.Styles[k];
            if (style >= 0 && UPInt(style) < params.FillCount &&
                params.pFills[style].GetTextureInfo(&textures[k], context, InverseScale, region(style)))
                used[k] = &textures[k];
        }
        renderer->FillStyleGouraud(GRenderer::GouraudFillType(mesh.GouraudType), used[0], used[1], used[2]);
    } else if (params.FillCount) {
        // A fill without its picture draws nothing (the renderer's fill is
        // still another shape's).
        SInt32 style = mesh.Styles[0];
        // Only the mesh's first style is applied, and a style that is negative or out of range
        // leaves the renderer's current fill unchanged.
        if (style >= 0 && UPInt(style) < params.FillCount &&
            !params.pFills[style].Apply(context, InverseScale, region(style)))
            return;
    }
    // SetIndexData takes a writable cache, so the const is cast away to pass the mesh's own Cache.
    GMvMesh& m = const_cast<GMvMesh&>(mesh);
    renderer->SetIndexData(mesh.Indices.GetDataPtr(), int(mesh.Indices.GetSize()), GRenderer::Index_16, &m.Cache);
    // The call passes the batch's first vertex and its vertex count, and the triangle count is the
    // index count divided by three.
    renderer->DrawIndexedTriangles(int(batch.FirstVertex), 0, int(batch.VertexCount), 0,
                                   int(mesh.Indices.GetSize() / 3));
}

void GMvMeshSet::DrawStroke(Stroke& stroke, const GMvDisplayParams& params, const GMatrix2D& m, bool factorColors,
                            bool translucent, bool scale9)
{
    // A stroke whose style is unset or past the line styles passed in draws nothing.
    if (stroke.LineStyle < 0 || UPInt(stroke.LineStyle) >= params.LineCount)
        return;
    const GMvLineStyle& style = params.pLines[stroke.LineStyle];
    GMvDisplayContext* context = params.pContext;
    GRenderer* renderer = context->GetRenderer();
    const GMvRenderConfig* config = context->pRenderConfig;
    UInt32 flags = config ? config->GetRenderFlags() : 0;
    float w = float(style.GetWidth());
    float ps = context->PixelScale > 0 ? context->PixelScale : 1.0f;

    // Hairlines: one pixel whatever the scale.
    if ((flags & GMvRenderConfig::RF_StrokeMask) == GMvRenderConfig::RF_StrokeHairline || w == 0) {
        // Hairlines use the stored quantised polylines directly, with no mesh. For example,
        // Lengths {6, 2, 4} give a strip of 3 points from point 0, skip the one-point line while
        // still advancing start, then give a strip of 2 points from point 4.
        renderer->LineStyleColor(style.GetColor());
        renderer->SetVertexData(stroke.Coords.GetDataPtr(), int(stroke.Coords.GetSize() / 2), GRenderer::Vertex_XY16i);
        int start = 0;
        for (UInt32 length : stroke.Lengths) {
            int points = int(length / 2);
            if (points > 1)
                renderer->DrawLineStrip(start, points - 1);
            start += points;
        }
        return;
    }

    // The stroke's width on screen, from the display matrix.
    const GMatrix2D& world = params.Matrix;
    // Under a scale-9 grid the stroke is measured at unit scale, whatever the display matrix
    // holds.
    float sx = scale9 ? 1.0f : float(world.GetXScale()), sy = scale9 ? 1.0f : float(world.GetYScale());
    float r = float(world.GetRotation());
    float k, multiplier = 1;
    bool screenAligned = false;
    switch (style.GetFlags() & GMvLineStyle::Line_ScaleMask) {
    case 0:
        // k is the root mean square of the two scales, so sx = sy = 2 gives k = 2. Strokes are
        // screen-aligned when the configuration sets no stroke mode bits or when a scale-9 grid
        // applies.
        k = std::sqrt(sx * sx + sy * sy) * 0.70710677f;
        screenAligned = !((flags & GMvRenderConfig::RF_StrokeMask) && !scale9);
        multiplier = screenAligned ? k : 1;
        break;
    case GMvLineStyle::Line_NoVScale:
        // With no rotation and sx = 3 this gives k = 3 times cos(pi/4) times the square root of 2,
        // which is 3. At a rotation of a quarter turn or more the cosine falls to zero and k ends
        // up floored.
        k = std::hypot(std::cos(r) * sx, std::sin(r) * sy) * std::fmax(std::cos(r + Pi / 4), 0.0f) * 1.4142135f;
        multiplier = k;
        break;
    case GMvLineStyle::Line_NoHScale:
        // Mirrors the case above with the axes swapped, so with no rotation and sy = 2, k = 2.
        k = std::hypot(std::sin(r) * sx, std::cos(r) * sy) * std::fmax(std::cos(r - Pi / 4), 0.0f) * 1.4142135f;
        multiplier = k;
        break;
    default:
        k = std::sqrt(sx * sx + sy * sy) * 0.70710677f;
        break;
    }
    // The floor also catches NaN, and it keeps the divisions by k below and in BuildStroke finite.
    if (!(k > 1e-6f))
        k = 1e-6f;
    const GMvFillStyle* complexFill = style.GetComplexFillIfAny();
    bool opaque = complexFill ? !(complexFill->GetFlags() & GMvFillStyle::Flag_NeedsBlend)
                              : style.GetColor().GetAlpha() == 255;
    bool direct = !translucent && opaque;
    float screenWidth = w * k * ps;
    float threshold = config ? config->GetStrokerAAWidth() : 1.2f;
    // Narrow strokes are always built directly. With the default threshold of 1.2 the limit is 24,
    // so w = 10, k = 1 and a pixel scale of 2 give 20, which is direct.
    if (screenWidth <= 20 * threshold)
        direct = true;
    // Strokes that are not screen-aligned are widened to at least 20 in screen terms: k = 0.5 and
    // a pixel scale of 1 give w = 40.
    if (!screenAligned && screenWidth < 20)
        w = 20 / (k * ps);
    w *= multiplier;

    bool aa = StrokeAntiAliasing(config, stroke.NoAA, complexFill != nullptr, &factorColors);

    // The tolerance for a matching scale grows with the quantisation scale.
    float e = Scale * 7.8125e-6f;
    // A mesh built non-direct also serves a direct draw, but not the reverse. A mesh built without
    // factor colours is rebuilt once they are needed, and a width drift under 4 keeps the old
    // mesh.
    bool reuse = stroke.HasMesh && screenAligned == stroke.CachedScreenAligned &&
                 (!stroke.CachedDirect || stroke.CachedDirect == direct) && aa == stroke.CachedAA &&
                 (!factorColors || stroke.CachedFactors) && std::fabs(w - stroke.CachedWidth) < 4;
    // Screen-aligned meshes also need the same y scale and the same x scale or its mirror.
    if (reuse && screenAligned)
        reuse = std::fabs(sy - stroke.CachedYScale) < e &&
                (std::fabs(sx - stroke.CachedXScale) < e || std::fabs(sx + stroke.CachedXScale) < e);
    if (!reuse) {
        // Factor colours matter only for the anti-aliased vertex formats, so they are passed only
        // with aa, while the cache keeps the unmasked flag.
        BuildStroke(stroke, style, params, w, k, screenAligned, direct, aa, factorColors && aa);
        stroke.CachedWidth = w;
        stroke.CachedXScale = sx;
        stroke.CachedYScale = sy;
        stroke.CachedFactors = factorColors;
        stroke.CachedDirect = direct;
        stroke.CachedAA = aa;
        stroke.CachedScreenAligned = screenAligned;
        stroke.HasMesh = true;
    }

    // The cache fields above are set even when the build left the stroke empty, so a stroke too
    // large for a mesh is not rebuilt every frame while its geometry holds.
    if (!stroke.pVertices || !stroke.pVertices->GetCount() || !stroke.Mesh.Indices.GetSize())
        return;
    stroke.pVertices->SendToRenderer(renderer, &stroke.Cache);
    // Textured strokes use a Gouraud texture fill when built anti-aliased, and otherwise the
    // fill's Apply, which skips the draw when it fails. Solid strokes use a Gouraud colour fill or
    // a flat colour.
    if (complexFill) {
        GRenderer::FillTexture texture;
        if (stroke.AABuilt) {
            bool has = complexFill->GetTextureInfo(&texture, context, InverseScale, nullptr);
            renderer->FillStyleGouraud(GRenderer::GouraudFillType(stroke.Mesh.GouraudType), has ? &texture : nullptr);
        } else if (!complexFill->Apply(context, InverseScale, nullptr)) {
            return;
        }
    } else if (stroke.AABuilt) {
        renderer->FillStyleGouraud(GRenderer::Gouraud_Color, nullptr);
    } else {
        renderer->FillStyleColor(style.GetColor());
    }
    renderer->SetIndexData(stroke.Mesh.Indices.GetDataPtr(), int(stroke.Mesh.Indices.GetSize()), GRenderer::Index_16,
                           &stroke.Mesh.Cache);
    // The stroke has its own array, so drawing starts at vertex 0 and covers all of it.
    renderer->DrawIndexedTriangles(0, 0, int(stroke.pVertices->GetCount()), 0, int(stroke.Mesh.Indices.GetSize() / 3));
}

void GMvMeshSet::BuildStroke(Stroke& stroke, const GMvLineStyle& style, const GMvDisplayParams& params, float width,
                             float k, bool screenAligned, bool direct, bool aa, bool factorColors)
{
    GMvDisplayContext* context = params.pContext;
    const GMvRenderConfig* config = context->pRenderConfig;
    UInt32 flags = config ? config->GetRenderFlags() : 0;
    float ps = context->PixelScale > 0 ? context->PixelScale : 1.0f;
    const GMvFillStyle* complexFill = style.GetComplexFillIfAny();

    // The old mesh is discarded first, so any early return below leaves the stroke empty and
    // Display then draws nothing for it.
    delete stroke.pVertices;
    stroke.pVertices = nullptr;
    stroke.Mesh = GMvMesh();
    stroke.AABuilt = false;

    // The polylines as paths of one line style, in screen orientation when
    // the stroke is screen-aligned (through the display matrix, so that the
    // widths in quantised units stay right).
    GMatrix2D linear = LinearPart(params.Matrix);
    // The inverse brings screen-oriented output back into quantised shape units.
    GMatrix2D back = linear.GetInverse();
    GMvCompoundShape lines;
    // Coordinates are in quantised units, so the curve tolerance is scaled to match.
    lines.SetCurveTolerance(Scale * CurveTolerance);
    UPInt at = 0;
    // Each polyline becomes one path, and at steps through Coords two values per point.
    for (UInt32 length : stroke.Lengths) {
        for (UInt32 i = 0; i < length / 2; ++i, at += 2) {
            GPointF p(float(stroke.Coords[at]), float(stroke.Coords[at + 1]));
            if (screenAligned)
                p = linear.Transform(p);
            if (i == 0)
                lines.BeginPath(-1, -1, 0, p.x, p.y);
            else
                lines.LineTo(p.x, p.y);
        }
    }
    float s = Scale;
    UInt32 core = VertexColor(style.GetColor().Raw);
    // Screen-aligned points go back through the inverse and are clamped to 16 bits, while other
    // points are already quantised.
    auto place = [&](float x, float y) {
        if (!screenAligned)
            return GPointF(x, y);
        GPointF q = back.Transform(GPointF(x, y));
        return GPointF(Clamp16(q.x), Clamp16(q.y));
    };

    if (direct) {
        // The fringe is 20 times the scale over the pixel scale, and it is divided by k when the
        // stroke is not screen-aligned: s = 4, a pixel scale of 1 and k = 2 give 40, taken out of
        // the core width below.
        float fringe = aa ? 20 * s / ps / (screenAligned ? 1.0f : k) : 0.0f;
        float coreWidth = std::fmax(s * width - fringe, 0.0f);
        GMvStrokerAA stroker;
        stroker.LineJoin = StrokerJoin(style.GetJoin());
        stroker.StartCap = StrokerCap(style.GetStartCap());
        stroker.EndCap = StrokerCap(style.GetEndCap());
        stroker.MiterLimit = style.GetJoin() == GMvLineStyle::Line_JoinMiter ? style.GetMiterLimit() : 4.0f;
        stroker.LeftWidth = stroker.RightWidth = coreWidth * 0.5f;
        stroker.LeftFringe = stroker.RightFringe = fringe;
        stroker.Tolerance = s * CurveTolerance;
        stroker.GenerateStroke(lines, -1);
        // 65535 or more vertices would not fit 16-bit indices, so the stroke is left empty.
        if (!FitsStrokeMesh(stroker.GetVertexCount()))
            return;
        // Plain strokes carry positions only. Textured or factor-coloured strokes carry colour and
        // factors, and the rest carry colour alone.
        UInt32 format = !aa ? GRenderer::Vertex_XY16i
                            : (factorColors || complexFill) ? GRenderer::Vertex_XY16iCF32 : GRenderer::Vertex_XY16iC32;
        stroke.pVertices = new GMvVertexArray(format);
        for (UPInt i = 0; i < stroker.GetVertexCount(); ++i) {
            const GMvStrokerAA::Vertex& v = stroker.GetVertex(i);
            const GMvVertexInterface* vi;
            void* p = stroke.pVertices->AllocVertex(&vi);
            GPointF q = place(v.x, v.y);
            bool rim = v.tag == -1;
            // In the colour-only format the rim vertices (tag -1) get alpha zero so the edge fades
            // out, while in the factor format the colour stays whole.
            UInt32 color = rim && format == GRenderer::Vertex_XY16iC32 ? (core & 0x00FFFFFFu) : core;
            vi->SetVertex(p, q.x, q.y, color);
            // The factors' top byte is 0 on rim vertices and FF on core ones, and the lower three
            // bytes are FF only for textured strokes.
            vi->SetFactors(p, rim ? (complexFill ? 0x00FFFFFFu : 0u) : (complexFill ? 0xFFFFFFFFu : 0xFF000000u));
        }
        stroke.Mesh.SetStyle(0);
        stroke.Mesh.GouraudType = complexFill ? GRenderer::Gouraud_1Texture : GRenderer::Gouraud_Color;
        for (UPInt i = 0; i < stroker.GetTriangleCount(); ++i) {
            const GMvStrokerAA::Triangle& t = stroker.GetTriangle(i);
            stroke.Mesh.Indices.PushBack(UInt16(t.i0));
            stroke.Mesh.Indices.PushBack(UInt16(t.i1));
            stroke.Mesh.Indices.PushBack(UInt16(t.i2));
        }
        // A direct mesh built without a fringe is drawn with a flat fill, not a Gouraud one.
        stroke.AABuilt = aa;
    } else {
        // Here the fringe is negative and narrows the outline before the edge generator adds it
        // back. With s = 4, a pixel scale of 1, screen-aligned and width 30, full = 120 - 80 = 40,
        // never below 1.
        float fringe = aa ? -10 * s / ps / (screenAligned ? 1.0f : k) : 0.0f;
        float full = s * width;
        if (aa)
            full = std::fmax(full + 2 * fringe, 1.0f);
        GMvCompoundShape outline;
        outline.SetCurveTolerance(s * CurveTolerance);
        GMvStroker stroker;
        stroker.Width = stroker.AbsWidth = full * 0.5f;
        stroker.LineJoin = StrokerJoin(style.GetJoin());
        stroker.StartCap = StrokerCap(style.GetStartCap());
        stroker.EndCap = StrokerCap(style.GetEndCap());
        stroker.MiterLimit = style.GetJoin() == GMvLineStyle::Line_JoinMiter ? style.GetMiterLimit() : 4.0f;
        stroker.GenerateStroke(lines, -1, &outline, true);
        // Non-zero filling, together with EvenOdd = 0, fills the overlaps of a self-crossing
        // stroke only once.
        outline.SetNonZeroFill(true);
        GMvTessellator tess;
        tess.EvenOdd = 0;
        tess.OptimizeTriangles = tess.QualityTriangulation = tess.ExtraOptimization =
            (flags & GMvRenderConfig::RF_StrokeHinting) ? 1 : 0;
        tess.Tessellate(outline, 1);
        // A tessellation of 65535 vertices or more leaves the stroke empty, as the direct path
        // does.
        if (tess.GetVertexCount() >= MaxVertices)
            return;
        if (aa) {
            GMvFillStyle solid;
            solid.SetColor(style.GetColor());
            GMvEdgeAAGenerator edges;
            edges.Init(tess, complexFill ? complexFill : &solid, 1);
            // A textured line: the rim takes the texture too, at coverage 0,
            // and the core the texture at full coverage.
            if (complexFill)
                edges.FactorBase = 0x00FFFFFFu;
            edges.Process(fringe, GMvEdgeAAGenerator::Mode_Stroke);
            // Anti-aliased output too large for 16-bit indices is dropped, and AABuilt stays false
            // so the plain mesh below is built from the same tessellation.
            if (FitsStrokeMesh(edges.GetVertexCount())) {
                UInt32 format = (factorColors || complexFill) ? GRenderer::Vertex_XY16iCF32 : GRenderer::Vertex_XY16iC32;
                stroke.pVertices = new GMvVertexArray(format);
                stroke.Mesh.SetStyle(0);
                stroke.Mesh.GouraudType = complexFill ? GRenderer::Gouraud_1Texture : GRenderer::Gouraud_Color;
                if (screenAligned)
                    edges.EmitSingleMeshTransformed(stroke.pVertices, &stroke.Mesh, back);
                else
                    edges.EmitSingleMesh(stroke.pVertices, &stroke.Mesh, 1.0f);
                stroke.AABuilt = true;
            }
        }
        if (!stroke.AABuilt) {
            stroke.pVertices = new GMvVertexArray(GRenderer::Vertex_XY16i);
            const GMvVertexInterface* vi = stroke.pVertices->GetInterface();
            for (UPInt i = 0; i < tess.GetVertexCount(); ++i) {
                GPointF q = place(tess.GetVertex(i).x, tess.GetVertex(i).y);
                void* p = stroke.pVertices->AllocVertex(&vi);
                vi->SetVertexXY(p, q.x, q.y);
            }
            stroke.Mesh.SetStyle(0);
            // Each piece is triangulated in turn, and its triangles index the tessellator's single
            // vertex list written above.
            for (UPInt piece = 0; piece < tess.GetPieceCount(); ++piece) {
                tess.TriangulatePiece(piece);
                for (UPInt t = 0; t < tess.GetTriangleCount(); ++t) {
                    const GMvTessellator::Triangle& tri = tess.GetTriangle(t);
                    stroke.Mesh.Indices.PushBack(UInt16(tri.a));
                    stroke.Mesh.Indices.PushBack(UInt16(tri.b));
                    stroke.Mesh.Indices.PushBack(UInt16(tri.c));
                }
            }
        }
    }
    // Triangles are counted only when a mesh is rebuilt, not on each draw, and the early returns
    // above skip the count.
    if (context->pStats)
        context->pStats->Triangles += UInt32(stroke.Mesh.GetTriangleCount());
}
