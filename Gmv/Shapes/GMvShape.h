// Shapes: the geometry of one vector character and, for most, its fill and
// line style arrays. The paths are packed (drawing API, image and glyph
// shapes: GMvShapeNoStyles / GMvShapeWithStyles) or SWF-coded (shape and font
// tags: GMvConstShapeNoStyles / GMvConstShapeWithStyles); both forms answer
// the same interface, GMvShapeBase: bounds, the compound shape handed to the
// tessellator, geometry hashes and equality, point hit tests and path walks.
//
// Style indices of paths are 1-based (0 none); an index beyond its shape's
// style array counts as none: such a side is neither drawn nor hit. A shape
// without styles of its own (a glyph) is drawn with its caller's, and an
// index beyond those is none in what is drawn (its hit test knows no
// caller's styles: every index but 0 counts there).
#pragma once

#include "Gmv/Kernel/GNewOverrideBase.h"
#include "Gmv/Kernel/GRect.h"
#include "Gmv/Kernel/GTypes2D.h"
#include "Gmv/Shapes/GMvFillStyle.h"
#include "Gmv/Shapes/GMvPathData.h"
#include "Gmv/Shapes/GMvSwfPathData.h"

#include <atomic>

class GMvCompoundShape;
class GMvScale9GridInfo;
class GMvImageResource;
class GMvLoadProcess;
class GMvMeshSet;
class GMvRenderConfig;
struct GMvDisplayParams;

class GMvShapeBase : public GNewOverrideBase
{
public:
    enum ShapeFlags : UByte
    {
        Flag_TexturedFill = 0x01,  // a fill style is a gradient or bitmap
        Flag_Twentieths = 0x02,    // stored coordinates are twentieths (DefineFont3)
        Flag_Image = 0x04,
        Flag_NonZeroFill = 0x08,   // else even-odd
        Flag_ValidBounds = 0x10,
        Flag_HasStyles = 0x40,
        Flag_Scale9List = 0x80,
    };

    // One record of the virtual path walk (the font code reads outlines so).
    struct PathRecord
    {
        enum Kind { Kind_Path = 0, Kind_EndPath = 2, Kind_Edge = 3, Kind_Done = 4 };
        Kind Type;
        float X1, Y1;      // path: start; edge: control (curves only)
        float X2, Y2;      // edge: anchor
        SInt32 Fill0, Fill1, Line;  // path: styles (1-based, 0 none)
        bool Curve;        // edge
    };
    class PathsIterator : public GNewOverrideBase
    {
    public:
        virtual ~PathsIterator() {}
        // Fills the next record; false once Kind_Done has been delivered.
        virtual bool Next(PathRecord* record) = 0;
    };

    GMvShapeBase() = default;
    GMvShapeBase(const GMvShapeBase&) = delete;
    GMvShapeBase& operator=(const GMvShapeBase&) = delete;
    virtual ~GMvShapeBase();

    void AddRef() { RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    UByte GetFlags() const { return Flags; }
    void SetFlag(UByte bit, bool on) { Flags = on ? UByte(Flags | bit) : UByte(Flags & ~bit); }
    const GRectF& GetShapeBounds() const { return Bounds; }
    void SetShapeBounds(const GRectF& r) { Bounds = r; }
    float GetCoordinateScale() const { return (Flags & Flag_Twentieths) ? 0.05f : 1.0f; }
    // The pixel size a glyph outline was hinted at by its font, 0 for any
    // other shape: the glyph cache scales such an outline for that size.
    UByte GetHintingSize() const { return HintingSize; }
    void SetHintingSize(UByte size) { HintingSize = size; }

    // Drops every cached tessellation (the paths changed).
    void ClearMeshCache();

    // Draws the shape with the params' context, matrix, colour transform and
    // blend mode (the params' style arrays are filled in here), through the
    // mesh set cached for the display scale, or through the scale-9 list for
    // a grid (scale9, prepared or not, may be null; character tells the
    // characters of the list apart and is never dereferenced).
    void Display(GMvDisplayParams& params, bool asMask, GMvScale9GridInfo* scale9, const void* character);
    // Tessellates every sub-shape into the mesh set, quantised with room for
    // the shape's widest stroke.
    virtual void Tessellate(GMvMeshSet* set, float tolerance, const GMvDisplayParams& params,
                            GMvScale9GridInfo* scale9) const;
    // Builds the mesh set of one scale ahead of display (at load time, for
    // the loader's tessellation state); display takes it while its
    // anti-aliasing matches.
    void PreTessellate(float scale, const GMvRenderConfig* config);
    // The mesh set PreTessellate built, or null.
    const GMvMeshSet* GetPreTessellated() const { return LastKey == 2147483647 ? nullptr : FindMeshSet(LastKey); }
    // Hands one layer to a mesh set (shared with morph shapes).
    static void AddLayer(GMvMeshSet* set, GMvCompoundShape& layer, const GMvFillStyle* fills, UPInt fillCount,
                         bool hasStyles, const GMvDisplayParams& params, GMvScale9GridInfo* scale9);
    // A path's 1-based style index as compound shapes take it: 0-based, -1
    // for none or, in a shape with style arrays, for one past its count.
    static SInt32 PathStyleIndex(UInt32 index, UPInt count, bool hasStyles)
    {
        return (index == 0 || (hasStyles && index > count)) ? -1 : SInt32(index - 1);
    }
    // The key of a display scale: a range of sqrt(2) anti-aliased, 4 plain.
    static SInt32 ScaleKey(float scale, bool antiAliased);

    virtual GRectF GetBounds() const { return Bounds; }
    virtual void SetRectBounds(const GRectF&) {}
    virtual const GMvFillStyle* GetFillStyles(UPInt* count) const { *count = 0; return nullptr; }
    virtual const GMvLineStyle* GetLineStyles(UPInt* count) const { *count = 0; return nullptr; }
    virtual void SetMaxStrokeExtent(float) {}
    virtual float GetMaxStrokeExtent() const { return 100.0f; }
    virtual bool HasPackedPaths() const = 0;
    // Packed: the path data record; SWF-coded: the buffer.
    virtual const void* GetPathDataPtr() const = 0;
    virtual void GetPathCounts(UInt32* shapeCount, UInt32* pathCount) const = 0;
    // A new iterator over every path and edge (lines as lines).
    PathsIterator* GetPathsIterator() const;

    // Bounds of the paths, curve extrema included; (1e10, 1e10, -1e10,
    // -1e10) without paths.
    GRectF ComputeBound() const;
    void MakeCompoundShape(GMvCompoundShape* shape, float tolerance) const;
    // Packed: over the styles, start points and stored edge values; SWF-coded:
    // over the whole buffer.
    UInt32 ComputeGeometryHash() const;
    // The hash of the path walk, whatever the form (what definitions compare).
    UInt32 ComputeWalkHash() const;
    bool IsEqualGeometry(const GMvShapeBase& other) const;
    // The point (shape units) against the bounds, then, with testShape, the
    // fills (parity) and the strokes; scale9 may be null.
    bool DefPointTestLocal(const GPointF& point, bool testShape, const GMvScale9GridInfo* scale9) const;

    // Walks every path: v.NewLayer() at sub-shape boundaries,
    // v.BeginPath(fill0, fill1, line, x, y) -> false to skip the path's edges,
    // v.Edge(edge) for each edge, v.EndPath().
    template <class Visitor>
    void Walk(Visitor& v, bool linesAsCurves) const;

protected:
    GRectF Bounds;
    UByte Flags = 0;
    UByte HintingSize = 0;

protected:
    void TessellateLayers(GMvMeshSet* set, float tolerance, const GMvDisplayParams& params, GMvScale9GridInfo* scale9,
                          float strokeExtent) const;
    // The number of fill styles the shape is drawn with: its own, or the
    // caller's (params) for a shape without styles.
    UPInt FillCountInUse(const GMvDisplayParams& params) const;

private:
    GMvMeshSet*& MeshSlot(SInt32 key);
    GMvMeshSet* FindMeshSet(SInt32 key) const;

    std::atomic<SInt32> RefCount{1};
    SInt32 LastKey = 2147483647;
    SInt32 MinKey = 2147483647;
    garray<GMvMeshSet*> MeshSets;  // by key from MinKey; owned
    garray<GMvMeshSet*> Scale9Sets;  // one per character under a grid; owned
};

// Packed paths without styles (glyph shapes).
class GMvShapeNoStyles : public GMvShapeBase
{
public:
    explicit GMvShapeNoStyles(UInt16 pageSize = GMvPathAllocator::DefaultPageSize) : Allocator(pageSize) {}
    bool HasPackedPaths() const override { return true; }
    const void* GetPathDataPtr() const override { return &Paths; }
    void GetPathCounts(UInt32* shapeCount, UInt32* pathCount) const override
    {
        *shapeCount = UInt32(Paths.GetShapeCount());
        *pathCount = UInt32(Paths.GetPathCount());
    }
    GMvPathAllocator* GetAllocator() { return &Allocator; }
    GMvPathData* GetPathData() { return &Paths; }
    const GMvPathData& GetPaths() const { return Paths; }

protected:
    GMvPathAllocator Allocator;
    GMvPathData Paths;
};

// Packed paths with their own styles: drawing-API and image shapes.
class GMvShapeWithStyles : public GMvShapeNoStyles
{
public:
    explicit GMvShapeWithStyles(UInt16 pageSize = GMvPathAllocator::DefaultPageSize);

    GRectF GetBounds() const override { return RectBounds; }
    void SetRectBounds(const GRectF& r) override { RectBounds = r; }
    const GMvFillStyle* GetFillStyles(UPInt* count) const override;
    const GMvLineStyle* GetLineStyles(UPInt* count) const override;
    void SetMaxStrokeExtent(float e) override { MaxStrokeExtent = e; }
    float GetMaxStrokeExtent() const override { return MaxStrokeExtent; }

    GMvFillStyleArray& GetFillStyleArray() { return FillStyles; }
    GMvLineStyleArray& GetLineStyleArray() { return LineStyles; }
    // One rectangle of the image's size filled with it (clipped bitmap).
    void SetToImage(GMvImageResource* image, bool smoothing);

private:
    GMvFillStyleArray FillStyles;
    GMvLineStyleArray LineStyles;
    float MaxStrokeExtent = 100.0f;
    GRectF RectBounds;
};

// SWF-coded paths without styles: glyphs of font tags, morph edges.
class GMvConstShapeNoStyles : public GMvShapeBase
{
public:
    bool HasPackedPaths() const override { return false; }
    const void* GetPathDataPtr() const override { return pBuffer; }
    void GetPathCounts(UInt32* shapeCount, UInt32* pathCount) const override;
    const UByte* GetBuffer() const { return pBuffer; }

    // Reads a SHAPE (or, with styles, the rest of a DefineShape body) of
    // length bytes; the buffer comes from the allocator, or the loader's.
    void Read(GMvLoadProcess* p, int tagType, unsigned length, bool withStyles,
              GMvPathAllocator* allocator = nullptr);

protected:
    void ReadShapeRecords(GMvLoadProcess* p, int tagType, unsigned length, GMvFillStyleArray* fills,
                          GMvLineStyleArray* lines, GMvPathAllocator* allocator);

    const UByte* pBuffer = nullptr;  // in a path allocator, never freed alone
};

// SWF-coded paths with the styles read with them: DefineShape 1 to 4.
class GMvConstShapeWithStyles : public GMvConstShapeNoStyles
{
public:
    GMvConstShapeWithStyles();
    ~GMvConstShapeWithStyles() override;

    GRectF GetBounds() const override { return RectBounds; }
    void SetRectBounds(const GRectF& r) override { RectBounds = r; }
    const GMvFillStyle* GetFillStyles(UPInt* count) const override { *count = FillCount; return pFills; }
    const GMvLineStyle* GetLineStyles(UPInt* count) const override { *count = LineCount; return pLines; }
    void SetMaxStrokeExtent(float e) override { MaxStrokeExtent = e; }
    float GetMaxStrokeExtent() const override { return MaxStrokeExtent; }

    void Read(GMvLoadProcess* p, int tagType, unsigned length, GMvPathAllocator* allocator = nullptr);

private:
    GMvFillStyle* pFills = nullptr;  // exactly FillCount, owned
    GMvLineStyle* pLines = nullptr;  // exactly LineCount, owned
    UPInt FillCount = 0, LineCount = 0;
    float MaxStrokeExtent = 100.0f;
    GRectF RectBounds;
};

template <class Visitor>
void GMvShapeBase::Walk(Visitor& v, bool linesAsCurves) const
{
    float scale = GetCoordinateScale();
    GMvPathEdge edge;
    if (HasPackedPaths()) {
        GMvPathData::PathsIterator it(*static_cast<const GMvPathData*>(GetPathDataPtr()), scale);
        while (!it.IsFinished()) {
            if (it.IsSeparator()) {
                v.NewLayer();
                it.NextPath();
                continue;
            }
            UInt32 f0, f1, line;
            it.GetStyles(&f0, &f1, &line);
            GMvPathData::EdgesIterator edges(it);
            float x, y;
            edges.GetMoveXY(&x, &y);
            if (v.BeginPath(f0, f1, line, x, y)) {
                while (!edges.IsFinished()) {
                    edges.GetEdge(&edge, linesAsCurves);
                    v.Edge(edge);
                }
                v.EndPath();
                it.EndPath(edges);
            } else {
                it.NextPath();
            }
        }
        return;
    }
    const UByte* buffer = static_cast<const UByte*>(GetPathDataPtr());
    if (!buffer)
        return;
    GMvSwfPathData::PathsIterator it(buffer, scale);
    while (!it.IsFinished()) {
        if (it.StartsNewLayer())
            v.NewLayer();
        UInt32 f0, f1, line;
        it.GetStyles(&f0, &f1, &line);
        float x, y;
        it.GetMoveXY(&x, &y);
        if (v.BeginPath(f0, f1, line, x, y)) {
            GMvSwfPathData::EdgesIterator edges(it);
            while (!edges.IsFinished()) {
                edges.GetEdge(&edge, linesAsCurves);
                v.Edge(edge);
            }
            v.EndPath();
        } else {
            it.SkipEdges();
        }
    }
}
