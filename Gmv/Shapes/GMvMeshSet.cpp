// Building a mesh set: quantisation, fill meshes (anti-aliased or plain),
// stroke records and batches, and the scale-9 records.
#include "Gmv/Shapes/GMvMeshSet.h"

#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvDisplayContext.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvEdgeAAGenerator.h"
#include "Gmv/Shapes/GMvFillStyle.h"
#include "Gmv/Shapes/GMvTessellator.h"

#include <cmath>
#include <cstring>

namespace {

SInt16 To16(float v) { return GSaturate<SInt16>(v); }

// A layer with more input vertices is not tessellated at all, its strokes neither: refusing it up
// front bounds the time a hostile shape can take. Most such layers would pass the 16-bit vertex
// limit after tessellation anyway; those that would fit have points that mostly coincide or lie
// on paths that fill nothing (strokes only).
const UPInt MaxInputVertices = 4 * GMvMeshSet::MaxVertices;

}  // namespace

GMvMeshSet::GMvMeshSet(float pixelSize, float curveTolerance, bool noAA, bool strokeHinting)
    : PixelSize(pixelSize), CurveTolerance(curveTolerance), NoAA(noAA), StrokeHinting(strokeHinting)
{
}

GMvMeshSet::~GMvMeshSet()
{
    for (Stroke* s : Strokes) {
        delete s->pVertices;
        delete s;
    }
}

void GMvMeshSet::SetQuantization(float x0, float y0, float x1, float y1, float strokeExtent)
{
    float a = std::fmax(std::fmax(std::fabs(x0), std::fabs(y0)), std::fmax(std::fabs(x1), std::fabs(y1)));
    if (!(a >= 0.01f) || !std::isfinite(a)) {
        Scale = InverseScale = 1;
        return;
    }
    float margin = std::fmax(2000.0f, 2 * strokeExtent + 70);
    Scale = 32766.0f / (a + margin);
    InverseScale = 1.0f / Scale;
}

void GMvMeshSet::AddTessellation(GMvCompoundShape& shape, const GMvFillStyle* fills, UPInt fillCount,
                                 GMvTessellationStats* stats, const GMvRenderConfig* config)
{
    Batch batch;
    batch.FirstVertex = Vertices.GetCount();
    UPInt meshesBefore = Meshes.GetSize(), strokesBefore = Strokes.GetSize();

    GMvTessellator tess;
    tess.EvenOdd = shape.IsNonZeroFill() ? 0 : 1;
    tess.ChooseSweepAxis = 1;
    tess.OptimizeTriangles = tess.QualityTriangulation = tess.ExtraOptimization = StrokeHinting ? 1 : 0;
    // A layer too large for 16-bit indices adds nothing, its strokes neither.
    // The set is marked overflowed, so that the shape keeps it under either
    // anti-aliasing setting instead of tessellating the layer at each display.
    if (shape.GetVertexCount() > MaxInputVertices) {
        Overflow = true;
        return;
    }
    tess.Tessellate(shape, 1);
    if (tess.GetVertexCount() >= MaxVertices) {
        Overflow = true;
        return;
    }
    tess.SortPiecesByStyle();
    if (!AddAntiAliasedFills(tess, fills, fillCount, stats, config))
        AddPlainFills(tess, stats);
    AddStrokes(shape);

    batch.MeshCount = UInt32(Meshes.GetSize() - meshesBefore);
    batch.StrokeCount = UInt32(Strokes.GetSize() - strokesBefore);
    batch.VertexCount = Vertices.GetCount() - batch.FirstVertex;
    Batches.PushBack(batch);
}

bool GMvMeshSet::AddAntiAliasedFills(GMvTessellator& tess, const GMvFillStyle* fills, UPInt fillCount,
                                     GMvTessellationStats* stats, const GMvRenderConfig* config)
{
    if (!config || NoAA)
        return false;
    UInt32 flags = config->GetRenderFlags(), caps = config->GetRendererCapBits();
    bool cf32 = (config->GetVertexFormats() & (1u << GRenderer::Vertex_XY16iCF32)) != 0;
    if (!(flags & GMvRenderConfig::RF_EdgeAA) || !(caps & GRenderer::Cap_FillGouraud))
        return false;
    if (Factors && (caps & GRenderer::Cap_PixelShaders) && !cf32)
        return false;
    // Vertices without colours (an earlier layer stayed plain) take no
    // anti-aliased layer.
    if (Vertices.GetFormat() == GRenderer::Vertex_XY16i)
        return false;
    bool textured = false;
    for (UPInt i = 0; i < fillCount; ++i)
        textured |= fills[i].GetType() != 0;
    // Textured layers the renderer cannot fringe stay plain (a drawn shape
    // asks for anti-aliasing whatever its fills). The set is marked
    // overflowed, so that it still serves the shape that asked, its strokes
    // anti-aliased, instead of being tessellated again at each display.
    if (textured && !(caps & GRenderer::Cap_FillGouraudTex)) {
        Overflow = true;
        return false;
    }
    // Nothing to fringe (a layer of strokes only): the set is anti-aliased
    // all the same, so that it stays usable for the shape that asked.
    if (!tess.GetPieceCount()) {
        AABuilt = true;
        return true;
    }

    GMvEdgeAAGenerator aa;
    aa.Init(tess, fills, fillCount);
    aa.Process(-0.5f * PixelSize, GMvEdgeAAGenerator::Mode_Fill);
    if (Vertices.GetCount() + aa.GetVertexCount() >= MaxVertices) {
        Overflow = true;
        return false;
    }
    UInt32 format = Vertices.GetFormat();
    if (format == GRenderer::Vertex_None) {
        format = GRenderer::Vertex_XY16iC32;
        if (cf32 && (Factors || textured)) {
            format = GRenderer::Vertex_XY16iCF32;
            Factors = true;
        }
    }
    GMvVertexArray added(format);
    UPInt meshesBefore = Meshes.GetSize();
    if (aa.HasTexturedStyles() && format == GRenderer::Vertex_XY16iCF32) {
        aa.EmitMeshes(&added, &Meshes, Scale);
    } else {
        Meshes.Resize(Meshes.GetSize() + 1);
        GMvMesh& m = Meshes.Back();
        m.StyleCount = 1;
        aa.EmitSingleMesh(&added, &m, Scale);
    }
    if (Vertices.GetCount() + added.GetCount() >= MaxVertices || added.GetFormat() == GRenderer::Vertex_None) {
        Meshes.Resize(meshesBefore);
        Overflow = true;
        return false;
    }
    if (stats)
        for (UPInt i = meshesBefore; i < Meshes.GetSize(); ++i)
            stats->Triangles += UInt32(Meshes[i].GetTriangleCount());
    if (Vertices.GetFormat() == GRenderer::Vertex_None)
        Vertices.SetFormat(format);
    Vertices.Append(added);
    AABuilt = true;
    return true;
}

void GMvMeshSet::AddPlainFills(GMvTessellator& tess, GMvTessellationStats* stats)
{
    if (Vertices.GetFormat() == GRenderer::Vertex_None)
        Vertices.SetFormat(GRenderer::Vertex_XY16i);
    UInt32 first = Vertices.GetCount();
    UPInt n = tess.GetVertexCount();
    Vertices.Resize(UInt32(first + n));
    if (Vertices.GetCount() != first + n)
        return;
    const GMvVertexInterface* vi = Vertices.GetInterface();
    for (UPInt i = 0; i < n; ++i) {
        const GMvTessellator::Point& p = tess.GetVertex(i);
        void* v = Vertices.GetVertex(UInt32(first + i));
        vi->SetVertex(v, p.x * Scale, p.y * Scale, 0);
        vi->SetFactors(v, 0);
    }
    // In a set whose earlier layers are anti-aliased (a layer over the
    // vertex limit) the plain meshes draw in their styles, not from colours.
    const bool flat = AABuilt;
    SInt32 lastStyle = -2;
    UPInt meshesBefore = Meshes.GetSize();
    for (UPInt piece = 0; piece < tess.GetPieceCount(); ++piece) {
        SInt32 style = tess.GetPieceStyle(piece) - 1;
        if (style != lastStyle || Meshes.GetSize() == meshesBefore) {
            Meshes.Resize(Meshes.GetSize() + 1);
            Meshes.Back().SetStyle(style);
            Meshes.Back().Flat = flat;
            lastStyle = style;
        }
        tess.TriangulatePiece(piece);
        garray<UInt16>& out = Meshes.Back().Indices;
        for (UPInt t = 0; t < tess.GetTriangleCount(); ++t) {
            const GMvTessellator::Triangle& tri = tess.GetTriangle(t);
            out.PushBack(UInt16(tri.a));
            out.PushBack(UInt16(tri.b));
            out.PushBack(UInt16(tri.c));
        }
        if (stats)
            stats->Triangles += UInt32(tess.GetTriangleCount());
    }
}

void GMvMeshSet::AddStrokes(const GMvCompoundShape& shape)
{
    UPInt paths = shape.GetPathCount();
    garray<UByte> taken;
    taken.Resize(paths);
    auto addPolyline = [this, &shape](Stroke* stroke, const GMvCompoundPath& path) {
        stroke->Lengths.PushBack(path.VertexCount * 2);
        for (UInt32 v = 0; v < path.VertexCount; ++v) {
            const GMvCompoundVertex& p = shape.GetPathVertex(path, v);
            stroke->Coords.PushBack(To16(p.x * Scale));
            stroke->Coords.PushBack(To16(p.y * Scale));
        }
    };
    for (UPInt i = 0; i < paths; ++i) {
        const GMvCompoundPath& path = shape.GetPath(i);
        if (taken[i] || path.LineStyle < 0 || path.VertexCount <= 1)
            continue;
        Stroke* stroke = new Stroke();
        stroke->LineStyle = path.LineStyle;
        stroke->NoAA = NoAA;
        addPolyline(stroke, path);
        for (UPInt j = i + 1; j < paths; ++j) {
            const GMvCompoundPath& later = shape.GetPath(j);
            if (later.LineStyle != path.LineStyle)
                continue;
            taken[j] = 1;
            if (later.VertexCount > 1)
                addPolyline(stroke, later);
        }
        Strokes.PushBack(stroke);
    }
}

void GMvMeshSet::AddScale9Image(const GMvScale9ImageRecord& image)
{
    Scale9Images.PushBack(image);
    Batch batch;
    batch.Scale9Image = SInt32(Scale9Images.GetSize() - 1);
    Batches.PushBack(batch);
    AABuilt = !NoAA;
}

void GMvMeshSet::SetScale9FillMatrices(const GMvScale9GridInfo& info)
{
    const garray<GMvScale9GridInfo::StyleRecord>& records = info.GetStyleRecords();
    Scale9FillMatrices.Resize(records.GetSize());
    for (UPInt i = 0; i < records.GetSize(); ++i)
        Scale9FillMatrices[i] = records[i].Matrix;
}

void GMvMeshSet::SetScale9Key(const GMvScale9GridInfo& info)
{
    info.GetKey(Scale9Key);
    HasScale9Key = true;
}

bool GMvMeshSet::MatchesScale9Key(const GMvScale9GridInfo& info) const
{
    if (!HasScale9Key)
        return false;
    float key[GMvScale9GridInfo::KeySize];
    info.GetKey(key);
    return std::memcmp(key, Scale9Key, sizeof(key)) == 0;
}
