// GMvMeshSet: what one shape (or one morph ratio) looks like at one range of
// display scales: triangle meshes of its fills sharing one vertex array, one
// stroke record per line style with its polylines, grouped in batches (one
// per sub-shape, drawn in order) and nine-slice bitmaps under a scale-9 grid.
// Fill meshes are made once; stroke meshes are made when first drawn and
// made again only when the stroke's screen geometry changes enough.
//
// Coordinates are quantised to signed 16 bits around the shape's bounds, so
// meshes use the 16-bit vertex formats; the display matrix undoes the scale.
// A tessellation of 65535 vertices or more adds nothing, neither fills nor
// strokes (nor does a layer of more than 4 x 65535 input vertices, which is
// not tessellated); anti-aliased output that would pass the 16-bit index
// range falls back to plain meshes.
#pragma once

#include "Gmv/Kernel/GCxform.h"
#include "Gmv/Kernel/GMvVertexArray.h"
#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Shapes/GMvMesh.h"
#include "Gmv/Shapes/GMvScale9Grid.h"

class GMvCompoundShape;
class GMvDisplayContext;
class GMvFillStyle;
class GMvLineStyle;
class GMvRenderConfig;
struct GMvTessellationStats;

// What a shape hands to a mesh set to be drawn.
struct GMvDisplayParams
{
    GMvDisplayContext* pContext = nullptr;
    // The configuration when there is no context (tessellation ahead of display).
    const GMvRenderConfig* pConfig = nullptr;
    const GMvFillStyle* pFills = nullptr;
    UPInt FillCount = 0;
    const GMvLineStyle* pLines = nullptr;
    UPInt LineCount = 0;
    GMatrix2D Matrix;
    GCxform Cxform;
    int BlendMode = 0;
};

// One nine-slice bitmap of an image shape under a scale-9 grid.
struct GMvScale9ImageRecord
{
    float InverseScale = 1;
    GRenderer::BitmapDesc Bitmaps[9];
    UInt32 Count = 0;
    SInt32 FillStyle = -1;
};

class GMvMeshSet : public GNewOverrideBase
{
public:
    enum { MaxVertices = 65535 };
    // A stroke mesh of this many vertices or fewer keeps its anti-aliasing.
    static bool FitsStrokeMesh(UPInt vertices) { return vertices <= MaxVertices - 1; }

    GMvMeshSet(float pixelSize, float curveTolerance, bool noAA, bool strokeHinting);
    virtual ~GMvMeshSet();
    GMvMeshSet(const GMvMeshSet&) = delete;
    GMvMeshSet& operator=(const GMvMeshSet&) = delete;

    // Chooses the 16-bit scale from the bounds and the widest stroke.
    void SetQuantization(float x0, float y0, float x1, float y1, float strokeExtent);
    // One shape layer: fill meshes (anti-aliased when the renderer and the
    // configuration allow), stroke records, and the batch that holds them.
    void AddTessellation(GMvCompoundShape& shape, const GMvFillStyle* fills, UPInt fillCount,
                         GMvTessellationStats* stats, const GMvRenderConfig* config);
    void AddScale9Image(const GMvScale9ImageRecord& image);
    void SetScale9FillMatrices(const GMvScale9GridInfo& info);
    void SetScale9Key(const GMvScale9GridInfo& info);
    bool MatchesScale9Key(const GMvScale9GridInfo& info) const;
    void Display(const GMvDisplayParams& params, bool scale9);

    float GetPixelSize() const { return PixelSize; }
    float GetCurveTolerance() const { return CurveTolerance; }
    float GetScale() const { return Scale; }
    bool IsNoAA() const { return NoAA; }
    bool IsAABuilt() const { return AABuilt; }
    bool IsOverflow() const { return Overflow; }
    bool UsesFactors() const { return Factors; }
    void SetFactors(bool on) { Factors = on; }
    bool IsStrokeHinting() const { return StrokeHinting; }
    // The number of fill styles the shape's paths were taken against (a
    // path fill past them is no fill): a set serves only that number.
    UPInt GetFillsInUse() const { return FillsInUse; }
    void SetFillsInUse(UPInt count) { FillsInUse = count; }
    const void* GetScale9Owner() const { return pScale9Owner; }
    void SetScale9Owner(const void* owner) { pScale9Owner = owner; }

    UPInt GetMeshCount() const { return Meshes.GetSize(); }
    const GMvMesh& GetMesh(UPInt i) const { return Meshes[i]; }
    const GMvVertexArray& GetVertices() const { return Vertices; }
    UPInt GetStrokeCount() const { return Strokes.GetSize(); }
    UPInt GetBatchCount() const { return Batches.GetSize(); }

private:
    struct Stroke
    {
        SInt32 LineStyle = -1;
        garray<SInt16> Coords;    // x, y pairs, already times the scale
        garray<UInt32> Lengths;   // values per polyline (twice its points)
        GMvMesh Mesh;
        float CachedWidth = -4.0f;
        bool NoAA = false;
        bool CachedFactors = false, CachedDirect = false, CachedScreenAligned = false, HasMesh = false;
        // Whether the mesh was asked anti-aliased: one too large for the
        // fringe is built without it, and is not built again each frame.
        bool CachedAA = false;
        float CachedXScale = 0, CachedYScale = 0;
        GMvVertexArray* pVertices = nullptr;  // owned
        GRenderer::CachedData Cache;
        bool AABuilt = false;
    };
    struct Batch
    {
        UInt32 MeshCount = 0, StrokeCount = 0;
        UInt32 FirstVertex = 0, VertexCount = 0;
        SInt32 Scale9Image = -1;
    };

    bool AddAntiAliasedFills(class GMvTessellator& tess, const GMvFillStyle* fills, UPInt fillCount,
                             GMvTessellationStats* stats, const GMvRenderConfig* config);
    void AddPlainFills(class GMvTessellator& tess, GMvTessellationStats* stats);
    void AddStrokes(const GMvCompoundShape& shape);
    void DrawMesh(const GMvMesh& mesh, const Batch& batch, const GMvDisplayParams& params);
    void DrawStroke(Stroke& stroke, const GMvDisplayParams& params, const GMatrix2D& m, bool factorColors,
                    bool translucent, bool scale9);
    // aa: the anti-aliasing DrawStroke decided on; the stroke is built with
    // a fringe exactly when it is set.
    void BuildStroke(Stroke& stroke, const GMvLineStyle& style, const GMvDisplayParams& params, float width, float k,
                     bool screenAligned, bool direct, bool aa, bool factorColors);

    float PixelSize;
    float CurveTolerance;
    float Scale = 1, InverseScale = 1;
    bool NoAA, AABuilt = false, Overflow = false, Factors = false, StrokeHinting;
    UPInt FillsInUse = 0;
    garray<GMvMesh> Meshes;
    garray<Stroke*> Strokes;  // owned
    GMvVertexArray Vertices;
    GRenderer::CachedData Cache;
    garray<Batch> Batches;
    bool HasScale9Key = false;
    float Scale9Key[GMvScale9GridInfo::KeySize] = {};
    const void* pScale9Owner = nullptr;  // the character the key was made for, never dereferenced
    garray<GMvScale9ImageRecord> Scale9Images;
    garray<GMatrix2D> Scale9FillMatrices;
};
