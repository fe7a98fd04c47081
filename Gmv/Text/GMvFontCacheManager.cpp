/*
 * Implements the font cache manager: a cache of vector glyph shapes with faux bold and italic
 * applied, kept in least-recently-used order, a raster cache of glyph images in textures, and
 * per-text batches of textured quads. UpdateTextBatch walks the visible glyphs of a line buffer
 * for a shadow layer and a text layer. It finds or rasterises each glyph, taking outlines from
 * GetGlyphShape when needed, and groups the quads by texture and layer. DisplayTextBatch then
 * draws each group with one call, and VerifyTextBatch checks that a batch's slots still hold its
 * glyphs before it is reused. All state lives in Impl behind one lock. Font disposal and renderer
 * changes empty the batches that depend on them, and renderer events drive the ageing that lets
 * cached glyphs be evicted.
 */
#include "Gmv/Text/GMvFontCacheManager.h"

#include "Gmv/Kernel/GLock.h"
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GSaturate.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Loader/GMvImageSupport.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvPathData.h"
#include "Gmv/Shapes/GMvShape.h"
#include "Gmv/Shapes/GMvStroker.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvGlyphRasterCache.h"
#include "Gmv/Text/GMvTextLineBuffer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>
#include <vector>

namespace {

// The sizes SnapRasterSize rounds an enlarged pixel size up to; 256 is the last entry.
const UInt16 kRasterSizes[27] = {0, 2, 4, 6, 8, 12, 16, 18, 22, 26, 32, 36, 40, 45, 50, 56, 64,
                                 72, 80, 90, 108, 128, 147, 168, 194, 222, 256};

// Glyph key bits of the faux styles (the filter flags leave 0x08 and 0x10 free).
const UByte kKeyFauxBold = 0x08;
const UByte kKeyFauxItalic = 0x10;

// Identifies one cached vector shape. HintedSize is 0 for unhinted outlines, so one unhinted shape
// serves every size; Style keeps faux variants of the same glyph apart.
struct VectorKey
{
    GMvFontResource* Font;
    UInt16 GlyphIndex;
    UByte HintedSize;
    UByte Style;  // 0x2 faux bold, 0x1 faux italic
    bool operator==(const VectorKey& o) const
    {
        return Font == o.Font && GlyphIndex == o.GlyphIndex && HintedSize == o.HintedSize && Style == o.Style;
    }
};
struct VectorKeyHash
{
    UInt32 operator()(const VectorKey& k) const
    {
        // The font pointer is mixed with itself shifted by 6, so its higher bits reach the low
        // bits of the hash.
        UInt32 f = (UInt32)reinterpret_cast<UPInt>(k.Font);
        return k.Style ^ k.HintedSize ^ k.GlyphIndex ^ (f >> 6) ^ f;
    }
};

// A cache entry. Used marks a node touched since the last ageing step; such a node is not evicted.
// pPrev and pNext link the recency list, and pNext also links the free list.
struct VectorNode
{
    VectorKey Key;
    GMvShapeBase* pShape;
    bool Used;
    VectorNode* pPrev;
    VectorNode* pNext;
};

// One run of quads: every quad that uses the same texture in the same layer.
struct GroupKey
{
    const GTexture* Texture;
    UInt32 Layer;
    bool operator==(const GroupKey& o) const { return Texture == o.Texture && Layer == o.Layer; }
};
struct GroupKeyHash
{
    UInt32 operator()(const GroupKey& k) const
    {
        UPInt p = reinterpret_cast<UPInt>(k.Texture);
        return (UInt32)(p ^ (p >> 6)) ^ k.Layer;
    }
};
// While a batch is built, Count counts the group's quads. Start is then set to a running sum, and
// Count is rebuilt as the quads are placed.
struct Group
{
    UInt32 Count, Start;
};

// A glyph coordinate in twentieths of a glyph unit, kept within 2^26 so
// that differences between packed points never overflow.
SInt32 Twentieths(float v)
{
    // NaN is the only value unequal to itself; it becomes 0 rather than reaching lround.
    const float t = v * 20.0f;
    if (!(t == t))
        return 0;
    const float limit = (float)(1 << 26);
    // Example: 1e9 units clamps to 2^26 = 67108864.
    return (SInt32)std::lround(t < -limit ? -limit : (t > limit ? limit : t));
}

// Packs the paths of a compound shape (or walks a shape) into a glyph shape
// stored in twentieths of a glyph unit.
void PackCompound(const GMvCompoundShape& cs, GMvShapeNoStyles* out)
{
    // Each path becomes a closed polyline with fill style 1 on side 0; the widened outline from
    // the stroker only has straight edges.
    GMvPathPacker packer;
    for (UPInt i = 0; i < cs.GetPathCount(); ++i) {
        const GMvCompoundPath& path = cs.GetPath(i);
        // A single point or an empty path has no area to fill.
        if (path.VertexCount < 2)
            continue;
        packer.Reset();
        packer.SetFill0(1);
        for (UInt32 k = 0; k < path.VertexCount; ++k) {
            const GMvCompoundVertex& v = cs.GetPathVertex(path, k);
            const SInt32 x = Twentieths(v.x), y = Twentieths(v.y);
            if (k == 0)
                packer.SetMoveTo(x, y);
            else
                packer.LineToAbs(x, y);
        }
        packer.ClosePath();
        packer.PackPath(out->GetAllocator(), out->GetPathData());
    }
}

// Walks a glyph shape and repacks its paths in twentieths, keeping both fill styles and applying
// the slant. With Shear tan(-0.3) ≈ -0.309, the point (100, -500) moves to x ≈ 254.7, stored as
// 5094.
struct CopyVisitor
{
    GMvShapeNoStyles* pOut;
    GMvPathPacker Packer;
    float Shear;  // x' = x + Shear * y
    SInt32 X(float x, float y) const { return Twentieths(x + Shear * y); }
    static SInt32 Y(float y) { return Twentieths(y); }
    void NewLayer() {}
    bool BeginPath(UInt32 f0, UInt32 f1, UInt32, float x, float y)
    {
        Packer.Reset();
        Packer.SetFill0(f0);
        Packer.SetFill1(f1);
        Packer.SetMoveTo(X(x, y), Y(y));
        return true;
    }
    void Edge(const GMvPathEdge& e)
    {
        if (e.Curve)
            Packer.CurveToAbs(X(e.Cx, e.Cy), Y(e.Cy), X(e.Ax, e.Ay), Y(e.Ay));
        else
            Packer.LineToAbs(X(e.Ax, e.Ay), Y(e.Ay));
    }
    void EndPath() { Packer.PackPath(pOut->GetAllocator(), pOut->GetPathData()); }
};

} // namespace

// ---- the batch of one line buffer

struct GMvFontCacheManagerImpl::TextBatch
{
    // What VerifyTextBatch needs to check that a quad still shows the same glyph.
    struct Entry
    {
        GMvFontResource* Font;
        GMvGlyphKey Key;
        float FontSize;  // pixels, for the verification
        UInt16 RasterSize;
        GMvGlyphRasterCache::GlyphNode* Node;  // null: a texture glyph of the font
        const GTexture* Texture;
        UInt32 Layer;
    };
    GHash<GroupKey, Group, GroupKeyHash> Groups;
    std::vector<GRenderer::BitmapDesc> Quads;
    std::vector<Entry> Entries;
    // Partial: some glyphs of the text are not in the quads (no glyph, not raster, or no slot in
    // the text layer). Incomplete: the batch was emptied or a glyph got no slot, so it must be
    // rebuilt.
    bool Partial = false;
    bool Incomplete = false;

    // The vectors keep their capacity, which is what makes the spare batch worth reusing.
    void Clear()
    {
        Groups.Clear();
        Quads.clear();
        Entries.clear();
        Partial = Incomplete = false;
    }
};

struct GMvFontCacheManagerImpl::Impl
{
    class FontDisposeHandler : public GMvFontResource::DisposeHandler
    {
    public:
        // Forwards a font's disposal so every cache entry that points at the font goes before the
        // font does.
        void OnDispose(GMvFontResource* font) override { pImpl->OnFontDispose(font); }
        GMvFontCacheManagerImpl* pImpl = nullptr;
    };
    class RenEventHandler : public GRenderer::EventHandler
    {
    public:
        void OnEvent(GRenderer* renderer, int event) override { pImpl->OnRendererEvent(renderer, event); }
        GMvFontCacheManagerImpl* pImpl = nullptr;
    };

    FontDisposeHandler DisposeHandler;
    RenEventHandler EventHandler;
    // True only when the bound renderer accepted the event handler; it gates the ageing step and
    // the Used marks.
    bool RendererEventsOn = false;
    // Each warning is given at most once between renderer events, which set both flags back to
    // true.
    bool WarnRaster = true, WarnVector = true;
    // Renderer events count AgeingCountdown down; at 0 the Used marks are cleared, raster slots
    // are unlocked, and the countdown reloads from AgeingReload.
    UInt32 AgeingReload = 1, AgeingCountdown = 1;
    // The batches of this cache, doubly linked through their nodes; a node is added in
    // UpdateTextBatch and unlinked in ReleaseTextBatch.
    TextBatchNode* pBatches = nullptr;  // every node of this cache
    // A released batch kept with its storage for the next rebuild, and the
    // quads of a rebuild before they are grouped: text that changes every
    // frame reuses their memory instead of allocating it again.
    std::unique_ptr<TextBatch> pSpareBatch;
    std::vector<std::pair<GroupKey, GRenderer::BitmapDesc>> PendingQuads;
    GMvGlyphRasterCache RasterCache;
    GMvFontCacheManager::TextureConfig Config;  // the raster cache's layout
    // Fonts that carry this cache's dispose handler, so each font is registered once.
    GHash<GMvFontResource*, bool> Fonts;
    GHash<VectorKey, VectorNode*, VectorKeyHash> VectorHash;
    // pVectorFirst and pVectorLast are the ends of the recency list; eviction takes the last.
    VectorNode* pVectorFirst = nullptr;  // most recently used first
    VectorNode* pVectorLast = nullptr;
    UPInt VectorCount = 0;
    // Vector nodes come from blocks of 127; released ones wait on a free
    // list (linked through pNext) for the next glyph.
    enum { VectorBlockSize = 127 };
    // Blocks stay allocated until Impl goes, so node pointers held in VectorHash stay valid across
    // frees.
    std::vector<std::unique_ptr<VectorNode[]>> VectorBlocks;
    VectorNode* pVectorFree = nullptr;
    GMvCompoundShape BoldSource, BoldTarget;
    UInt32 MaxVectorCacheSize = 512;
    float FauxItalicAngle = 0.3f;
    float FauxBoldRatio = 0.055f;
    // Set only through SetItalicAngle; the default angle 0.3 gives about -0.309.
    float ItalicShear = 0;  // tan(-FauxItalicAngle)
    GLock Lock;

    void SetItalicAngle(float a)
    {
        FauxItalicAngle = a;
        ItalicShear = std::tan(-a);
    }
    // A node without a predecessor is the head, so the head moves; the tail moves the same way.
    void VectorUnlink(VectorNode* n)
    {
        (n->pPrev ? n->pPrev->pNext : pVectorFirst) = n->pNext;
        (n->pNext ? n->pNext->pPrev : pVectorLast) = n->pPrev;
        n->pPrev = n->pNext = nullptr;
    }
    // On an empty list the node also becomes the tail.
    void VectorPushFront(VectorNode* n)
    {
        n->pPrev = nullptr;
        n->pNext = pVectorFirst;
        (pVectorFirst ? pVectorFirst->pPrev : pVectorLast) = n;
        pVectorFirst = n;
    }
    VectorNode* VectorAlloc(const VectorKey& key, GMvShapeBase* shape, bool used)
    {
        // When no free node is left, a new block of 127 is threaded into the free list.
        if (!pVectorFree) {
            VectorBlocks.emplace_back(new VectorNode[VectorBlockSize]);
            VectorNode* block = VectorBlocks.back().get();
            for (int i = 0; i < VectorBlockSize; ++i)
                block[i].pNext = i + 1 < VectorBlockSize ? &block[i + 1] : nullptr;
            pVectorFree = block;
        }
        VectorNode* n = pVectorFree;
        pVectorFree = n->pNext;
        *n = VectorNode{key, shape, used, nullptr, nullptr};
        return n;
    }
    // The node must be in the list and counted: it is unlinked, dropped from the hash, its shape
    // reference released, and it is pushed on the free list.
    void VectorFree(VectorNode* n)
    {
        VectorUnlink(n);
        VectorHash.Remove(n->Key);
        if (n->pShape)
            n->pShape->Release();
        n->pShape = nullptr;
        n->pNext = pVectorFree;
        pVectorFree = n;
        --VectorCount;
    }
};

// ---- the manager

GMvFontCacheManager::GMvFontCacheManager(bool enableRasterCache)
    : GMvState(State_FontCacheManager), RasterCacheEnabled(enableRasterCache ? 1 : 0),
      pImpl(new GMvFontCacheManagerImpl())
{
    // Applying the configuration builds the raster cache layout and hands the vector, faux-style
    // and ageing settings to the implementation.
    SetTextureConfig(Config);
}

GMvFontCacheManager::~GMvFontCacheManager() = default;

void GMvFontCacheManager::SetTextureConfig(const TextureConfig& config)
{
    Config = config;
    pImpl->Apply(Config, MaxVectorCacheSize, FauxItalicAngle, FauxBoldRatio, AgeingInterval);
}

// ---- the implementation

GMvFontCacheManagerImpl::GMvFontCacheManagerImpl() : p(new Impl())
{
    // The handlers need their back pointer before any font or renderer can call them.
    p->DisposeHandler.pImpl = this;
    p->EventHandler.pImpl = this;
    p->SetItalicAngle(0.3f);
}

// Batches are deleted, but their nodes stay with the line buffers. A null pOwner tells
// ReleaseTextBatch and UpdateTextBatch that the cache is gone.
GMvFontCacheManagerImpl::~GMvFontCacheManagerImpl()
{
    GLock::Locker lock(&p->Lock);
    // The nodes stay with their line buffers, which free them once they
    // see that their cache is gone.
    for (TextBatchNode* n = p->pBatches; n;) {
        TextBatchNode* next = n->pNext;
        delete n->pBatch;
        n->pBatch = nullptr;
        n->pOwner = nullptr;
        n->pPrev = n->pNext = nullptr;
        n = next;
    }
    p->pBatches = nullptr;
    p->RasterCache.Clear();
    if (pRenderer && p->RendererEventsOn)
        pRenderer->RemoveEventHandler(&p->EventHandler);
    // Each font loses this cache's dispose handler so it no longer calls into this object.
    for (const auto& e : p->Fonts)
        e.First->RemoveDisposeHandler(&p->DisposeHandler);
    p->Fonts.Clear();
    // Frees every vector node, releasing the shape reference each one holds.
    while (p->pVectorFirst)
        p->VectorFree(p->pVectorFirst);
}

GMvGlyphRasterCache& GMvFontCacheManagerImpl::GetRasterCache()
{
    return p->RasterCache;
}

void GMvFontCacheManagerImpl::Apply(const GMvFontCacheManager::TextureConfig& c, UInt32 maxVector, float italic,
                                    float bold, UInt32 ageing)
{
    // Batches are emptied first because the raster cache reset that follows drops the slots and
    // textures their quads point at.
    GLock::Locker lock(&p->Lock);
    for (TextBatchNode* n = p->pBatches; n; n = n->pNext)
        if (n->pBatch)
            EmptyBatch(n->pBatch);
    p->Config = c;
    ResetRasterCache();
    p->MaxVectorCacheSize = maxVector;
    p->SetItalicAngle(italic);
    p->FauxBoldRatio = bold;
    // Clamped to at least 1: a countdown loaded with 0 would be decremented past zero and wrap,
    // and would not come back to 0 for a very long time.
    p->AgeingReload = p->AgeingCountdown = std::max<UInt32>(1, ageing);
}

unsigned GMvFontCacheManagerImpl::SnapRasterSize(unsigned s)
{
    // Enlarges by a quarter, rounded up, then rounds up to the next table size; 20 becomes 25 and
    // then 26, 10 becomes 13 and then 16. Anything above 255 after enlarging is 255.
    const unsigned enlarged = s + (s + 3) / 4;
    if (enlarged > 255)
        return 255;
    for (UInt16 size : kRasterSizes)
        if (size >= enlarged)
            return size;
    return 256;
}

bool GMvFontCacheManagerImpl::IsRasterGlyph(const GRectF& bounds, float fontSize, float scale,
                                            const GMvGlyphDisplayParams& params, float maxRasterScale) const
{
    // Blur or outline effects need a raster image whatever the size.
    if (params.Text.HasBlurOrOutline())
        return true;
    unsigned n = GSaturate<unsigned>(fontSize * scale + 0.5f, 0, 65535);
    if (!(params.Text.Flags & GMvGlyphFilterParams::Flag_ExactSize))
        n = SnapRasterSize(n);
    // Bounds are in a 1024-unit em; at n = 32 with Top -800 and Bottom 200, the glyph takes 7 -
    // (-25) + 1 = 33 pixels.
    const float h = std::ceil(bounds.Bottom * n / 1024.0f) - std::floor(bounds.Top * n / 1024.0f) + 1;
    const GMvGlyphRasterCache& rc = p->RasterCache;
    // A glyph is rastered when it fits the usable slot height, scaled by maxRasterScale.
    return h < maxRasterScale * ((float)rc.GetSlotHeight() - 2.0f * rc.GetSlotPadding());
}

// The raster cache's textures belong to one renderer, so switching renderers empties every batch,
// resets the cache, and moves the event handler.
void GMvFontCacheManagerImpl::BindRenderer(GRenderer* renderer)
{
    if (renderer == pRenderer)
        return;
    for (TextBatchNode* n = p->pBatches; n; n = n->pNext)
        if (n->pBatch)
            EmptyBatch(n->pBatch);
    ResetRasterCache();
    if (pRenderer && p->RendererEventsOn)
        pRenderer->RemoveEventHandler(&p->EventHandler);
    p->RendererEventsOn = false;
    pRenderer = renderer;
    if (renderer) {
        GRenderer::RenderCaps caps;
        // Events are subscribed only when the renderer reports the capability bits tested here and
        // accepts the handler; otherwise ageing never runs.
        if (renderer->GetRenderCaps(&caps) && (caps.CapBits & 0x60000))
            p->RendererEventsOn = renderer->AddEventHandler(&p->EventHandler);
    }
}

void GMvFontCacheManagerImpl::ResetRasterCache()
{
    // Textures and glyphs go; the layout of the configuration is made again.
    const GMvFontCacheManager::TextureConfig& c = p->Config;
    p->RasterCache.Init(c.TextureWidth, c.TextureHeight, c.MaxNumTextures, c.MaxSlotHeight, c.SlotPadding,
                        c.TexUpdWidth, c.TexUpdHeight);
}

void GMvFontCacheManagerImpl::RegisterFont(GMvFontResource* font)
{
    // Each font is registered once, so its disposal reaches this cache exactly once.
    if (!font || p->Fonts.Contains(font))
        return;
    p->Fonts.Set(font, true);
    font->AddDisposeHandler(&p->DisposeHandler);
}

// Emptied batches are marked Incomplete so their owners rebuild them.
void GMvFontCacheManagerImpl::EmptyBatch(TextBatch* batch)
{
    batch->Clear();
    batch->Incomplete = true;  // rebuilt at its next display
}

// ---- vector glyphs

GMvShapeBase* GMvFontCacheManagerImpl::GetGlyphShape(GMvFontResource* font, int glyphIndex, unsigned glyphSize,
                                                     bool fauxBold, bool fauxItalic, GMvLog* log)
{
    // Returns a new reference that the caller releases, or null on bad input, a failed outline, or
    // a cache full of glyphs in use.
    if (!font || !font->GetFont() || glyphIndex < 0 || glyphIndex > 0xFFFF)
        return nullptr;
    GLock::Locker lock(&p->Lock);
    RegisterFont(font);
    GMvFont* f = font->GetFont();
    // Hinted sizes are capped at 255 to fit the key; 0 means the unhinted outline that every size
    // shares.
    const unsigned hinted = (f->GetFontFlags() & GMvFont::FF_HintedGlyphs) && f->IsHintedVectorGlyph(glyphIndex, glyphSize)
                                ? std::min(glyphSize, 255u) : 0u;
    VectorKey key = {font, (UInt16)glyphIndex, (UByte)hinted, (UByte)((fauxBold ? 2 : 0) | (fauxItalic ? 1 : 0))};
    // A hit moves to the front of the recency list.
    if (VectorNode** found = p->VectorHash.Get(key)) {
        VectorNode* n = *found;
        p->VectorUnlink(n);
        p->VectorPushFront(n);
        // Used is set only while events run, because only the ageing step clears it; otherwise the
        // node would stay pinned.
        if (p->RendererEventsOn)
            n->Used = true;
        // The caller gets its own reference; the node keeps its own until VectorFree.
        n->pShape->AddRef();
        return n->pShape;
    }
    // Adopt takes over the reference that the font returned.
    GPtr<GMvShapeBase> source = GPtr<GMvShapeBase>::Adopt(f->GetGlyphShape(glyphIndex, hinted));
    if (!source)
        return nullptr;
    // When full, only the least recent node can go, and only if it was not used since the last
    // ageing step; otherwise the cache refuses rather than grows.
    if (p->VectorCount >= p->MaxVectorCacheSize) {
        VectorNode* oldest = p->pVectorLast;
        if (!oldest || oldest->Used) {
            // Said once per ageing period, to the first caller with a log.
            if (p->WarnVector && log) {
                log->LogWarning("Warning: Increase vector glyph cache capacity - SetMaxVectorCacheSize().\n");
                p->WarnVector = false;
            }
            return nullptr;
        }
        p->VectorFree(oldest);
    }

    GMvShapeNoStyles* shape = new GMvShapeNoStyles(242);
    // Coordinates are stored in twentieths of a glyph unit, as made by Twentieths.
    shape->SetFlag(GMvShapeBase::Flag_Twentieths, true);
    if (fauxBold) {
        // The outline widened by half the bold ratio of an em, outward
        // whichever way its contours run; italic slant applied on the way.
        GMvCompoundShape& src = p->BoldSource;
        GMvCompoundShape& dst = p->BoldTarget;
        // The outline is flattened at tolerance 10, and the slant is applied before widening, so
        // the stroke follows the slanted outline.
        source->MakeCompoundShape(&src, 10.0f);
        if (fauxItalic)
            for (UPInt i = 0; i < src.GetVertexCount(); ++i) {
                GMvCompoundVertex& v = src.GetVertex(i);
                v.x += p->ItalicShear * v.y;
            }
        // Shoelace sum: twice the signed area, whose sign gives the direction the contours run.
        // The closed square (0,0), (10,0), (10,10), (0,10), (0,0) gives +200.
        double area = 0;
        for (UPInt i = 0; i < src.GetPathCount(); ++i) {
            const GMvCompoundPath& path = src.GetPath(i);
            for (UInt32 k = 0; k + 1 < path.VertexCount; ++k) {
                const GMvCompoundVertex& a = src.GetPathVertex(path, k);
                const GMvCompoundVertex& b = src.GetPathVertex(path, k + 1);
                area += (double)a.x * b.y - (double)b.x * a.y;
            }
        }
        dst.Clear();
        dst.SetCurveTolerance(10.0f);
        GMvStroker stroker;
        // Half the bold ratio of a 1024-unit em; 0.055 gives 28.16 units.
        const float w = p->FauxBoldRatio * 1024.0f * 0.5f;
        stroker.AbsWidth = w;
        // The signed width follows the outline's direction, so the offset moves outward either
        // way.
        stroker.Width = area > 0 ? w : -w;
        stroker.LineJoin = GMvStroker::Join_Miter;
        for (UPInt i = 0; i < src.GetPathCount(); ++i) {
            const GMvCompoundPath& path = src.GetPath(i);
            // Paths of three or more vertices are widened; shorter ones are dropped.
            if (path.VertexCount > 2)
                stroker.StrokePath(src, path, &dst, false);
        }
        PackCompound(dst, shape);
    } else {
        CopyVisitor copy;
        copy.pOut = shape;
        copy.Shear = fauxItalic ? p->ItalicShear : 0.0f;
        // The unwidened path: copied edge by edge, with the italic shear or none.
        source->Walk(copy, false);
    }
    // The bounds of the outline as drawn, widened or slanted: culling and
    // raster images must cover all of it.
    GRectF b = shape->ComputeBound();
    // The negated test also catches NaN bounds; an empty or invalid bound falls back to the source
    // shape's bounds, then to the font's glyph bounds.
    if (!(b.Left <= b.Right && b.Top <= b.Bottom)) {
        if (source->GetFlags() & GMvShapeBase::Flag_ValidBounds)
            b = source->GetShapeBounds();
        else
            f->GetGlyphBounds(glyphIndex, &b);
    }
    shape->SetShapeBounds(b);
    shape->SetFlag(GMvShapeBase::Flag_ValidBounds, true);

    // Used starts true only while events run, for the same reason as on a hit.
    VectorNode* n = p->VectorAlloc(key, shape, p->RendererEventsOn);
    p->VectorPushFront(n);
    p->VectorHash.Set(key, n);
    ++p->VectorCount;
    shape->AddRef();
    return shape;
}

UPInt GMvFontCacheManagerImpl::GetVectorGlyphCount() const
{
    return p->VectorCount;
}

UPInt GMvFontCacheManagerImpl::GetRegisteredFontCount() const
{
    return p->Fonts.GetSize();
}

// ---- fonts and renderer events

void GMvFontCacheManagerImpl::OnFontDispose(GMvFontResource* font)
{
    // A disposed font leaves everything: its raster glyphs, its handler, every batch with one of
    // its glyphs (emptied), and its vector shapes.
    GLock::Locker lock(&p->Lock);
    p->RasterCache.RemoveFont(font);
    font->RemoveDisposeHandler(&p->DisposeHandler);
    p->Fonts.Remove(font);
    for (TextBatchNode* n = p->pBatches; n; n = n->pNext) {
        if (!n->pBatch)
            continue;
        for (const TextBatch::Entry& e : n->pBatch->Entries)
            if (e.Font == font) {
                EmptyBatch(n->pBatch);
                break;
            }
    }
    for (VectorNode* v = p->pVectorFirst; v;) {
        // The next node is read first because VectorFree clears the links.
        VectorNode* next = v->pNext;
        if (v->Key.Font == font)
            p->VectorFree(v);
        v = next;
    }
}

void GMvFontCacheManagerImpl::OnRendererEvent(GRenderer* renderer, int event)
{
    GLock::Locker lock(&p->Lock);
    // One ageing step per AgeingReload events: vector nodes become evictable again and raster
    // slots are unlocked.
    if (p->RendererEventsOn && --p->AgeingCountdown == 0) {
        p->AgeingCountdown = p->AgeingReload;
        for (VectorNode* v = p->pVectorFirst; v; v = v->pNext)
            v->Used = false;
        p->RasterCache.UnlockSlots();
    }
    // Warnings are allowed again after every event.
    p->WarnRaster = p->WarnVector = true;
    // Event 1 from the bound renderer makes the cache let go of it: handler removed, batches
    // emptied, textures reset, renderer cleared.
    if (event == 1 && renderer == pRenderer && renderer) {
        if (p->RendererEventsOn)
            renderer->RemoveEventHandler(&p->EventHandler);
        p->RendererEventsOn = false;
        for (TextBatchNode* n = p->pBatches; n; n = n->pNext)
            if (n->pBatch)
                EmptyBatch(n->pBatch);
        ResetRasterCache();
        pRenderer = nullptr;
    }
}

// ---- batches

bool GMvFontCacheManagerImpl::IsBatchPartial(const TextBatchNode* node)
{
    // A missing node or batch counts as partial.
    return !node || !node->pBatch || node->pBatch->Partial;
}

bool GMvFontCacheManagerImpl::IsBatchIncomplete(const TextBatchNode* node)
{
    return node && node->pBatch && node->pBatch->Incomplete;
}

UPInt GMvFontCacheManagerImpl::GetBatchQuadCount(const TextBatchNode* node)
{
    return node && node->pBatch ? node->pBatch->Quads.size() : 0;
}

// A batch can be reused when it belongs to this cache, is complete, would snap to the same raster
// sizes at the new scale, and each raster glyph is still in the same slot. Matching slots are
// moved to the front and marked in use so they stay until drawn. A scale of 0 skips the size
// check.
bool GMvFontCacheManagerImpl::VerifyTextBatch(TextBatchNode* node, const GMvTextBatchContext& ctx, float scale)
{
    GLock::Locker lock(&p->Lock);
    BindRenderer(ctx.pRenderer);
    if (!node || node->pOwner != this || !node->pBatch || node->pBatch->Incomplete)
        return false;
    GMvGlyphSlotAllocator& slots = p->RasterCache.GetSlots();
    for (const TextBatch::Entry& e : node->pBatch->Entries) {
        if (scale != 0 && !(e.Key.Flags & GMvGlyphKey::FlagExactSize)) {
            const unsigned n = GSaturate<unsigned>(e.FontSize * scale + 0.5f, 0, 65535);
            // Example: size 12 at scale 2 gives 24, which snaps to 32; a stored raster size other
            // than 32 fails the check.
            if (e.RasterSize != SnapRasterSize(n))
                return false;
        }
        // Texture glyphs have no node and need no slot check.
        if (e.Node) {
            GMvGlyphRasterCache::GlyphNode* now = slots.FindGlyph(e.Key);
            if (now != e.Node)
                return false;
            slots.MoveToFront(now->Slot);
            now->Slot->Flags |= GMvGlyphSlotAllocator::GlyphSlot::Flag_InUse;
        }
    }
    return true;
}

// A node of another cache, or of one that is gone, loses only its batch. The node itself is
// deleted only when it has no owner; otherwise it stays in its owner's list.
void GMvFontCacheManagerImpl::ReleaseTextBatch(TextBatchNode* node)
{
    if (!node)
        return;
    GLock::Locker lock(&p->Lock);
    if (node->pOwner != this) {
        // Another cache's node: it loses only its batch.
        delete node->pBatch;
        node->pBatch = nullptr;
        if (!node->pOwner)
            delete node;
        return;
    }
    (node->pPrev ? node->pPrev->pNext : p->pBatches) = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    // One emptied batch is kept as a spare with its storage; any further batch is deleted.
    if (node->pBatch && !p->pSpareBatch) {
        node->pBatch->Clear();
        p->pSpareBatch.reset(node->pBatch);
    } else {
        delete node->pBatch;
    }
    delete node;
}

void GMvFontCacheManagerImpl::DisplayTextBatch(TextBatchNode* node, GRenderer* renderer, const GMatrix2D& matrix,
                                               const GCxform& cxform)
{
    GLock::Locker lock(&p->Lock);
    if (!renderer || !node || node->pOwner != this || !node->pBatch || node->pBatch->Quads.empty())
        return;
    TextBatch& b = *node->pBatch;
    renderer->SetCxform(cxform);
    // Layer 0 (shadow) is drawn before layer 1 (text), so text lies over its shadow; each group's
    // quads are contiguous from Start.
    for (UInt32 layer = 0; layer < 2; ++layer)
        for (const auto& g : b.Groups)
            if (g.First.Layer == layer && g.Second.Count)
                renderer->DrawBitmaps(b.Quads.data(), (int)b.Quads.size(), (int)g.Second.Start, (int)g.Second.Count,
                                      g.First.Texture, matrix, nullptr);
}

// Rebuilds the node's batch from the line buffer and returns the node to keep, which may be a new
// one.
GMvFontCacheManagerImpl::TextBatchNode* GMvFontCacheManagerImpl::UpdateTextBatch(
    TextBatchNode* node, GMvTextLineBuffer* lines, const GMvTextBatchContext& ctx, const GMatrix2D& textMatrix,
    const GMvGlyphDisplayParams& params, float textScale, float yOffset)
{
    GLock::Locker lock(&p->Lock);
    BindRenderer(ctx.pRenderer);
    // A node of another cache is given back to its owner, or deleted if its owner is gone, and a
    // fresh node is made.
    if (node && node->pOwner != this) {
        // Made by another cache (or one that is gone): let it go.
        if (node->pOwner)
            node->pOwner->ReleaseTextBatch(node);
        else
            delete node;
        node = nullptr;
    }
    // New nodes go at the head of the batch list.
    if (!node) {
        node = new TextBatchNode();
        node->pOwner = this;
        node->pNext = p->pBatches;
        if (p->pBatches)
            p->pBatches->pPrev = node;
        p->pBatches = node;
    }
    // A batch-less node takes the spare batch when there is one.
    if (!node->pBatch)
        node->pBatch = p->pSpareBatch ? p->pSpareBatch.release() : new TextBatch();
    TextBatch& batch = *node->pBatch;
    batch.Clear();
    // Without lines or a renderer the batch stays empty.
    if (!lines || !ctx.pRenderer)
        return node;

    GMvGlyphRasterCache& rc = p->RasterCache;
    // Only this text's glyphs are protected while its batch is built; the
    // batches of other text check their slots again before they draw. (No
    // renderer here sends the events whose ageing step would unlock slots:
    // unlocked only there, a cache once full would stay full.)
    rc.UnlockSlots();
    const bool shadow = params.ShadowColor != 0;
    // A knockout or hide-object shadow shows only the shadow layer.
    const bool hideText = shadow && (params.Shadow.Flags & (GMvGlyphFilterParams::Flag_Knockout |
                                                            GMvGlyphFilterParams::Flag_HideObject));
    const GRectF& view = lines->GetVisibleRect();
    const float hScroll = (float)lines->GetHScrollOffset();
    const bool allLines = (lines->GetFlags() & GMvTextLineBuffer::Flag_DrawAllLines) != 0;
    const bool snap = (params.Text.Flags & GMvGlyphFilterParams::Flag_ExactSize) != 0;
    GMatrix2D inverse = textMatrix.GetInverse();

    std::vector<std::pair<GroupKey, GRenderer::BitmapDesc>>& pending = p->PendingQuads;
    pending.clear();

    // Layer 0 exists only when a shadow colour is set.
    for (UInt32 layer = shadow ? 0 : 1; layer < 2; ++layer) {
        if (layer == 1 && hideText)
            break;
        const GMvGlyphFilterParams& filter = layer == 0 ? params.Shadow : params.Text;
        GRectF clip = view;
        float dx = 0, dy = 0;
        if (layer == 0) {
            dx = params.ShadowOffsetX;
            dy = params.ShadowOffsetY;
            // The clip widens by the blur, converted to twips: a blur of 32 adds 40 on each side.
            const float gx = filter.BlurX * 20.0f / 16.0f, gy = filter.BlurY * 20.0f / 16.0f;
            clip = GRectF(view.Left + dx - gx, view.Top + dy - gy, view.Right + dx + gx, view.Bottom + dy + gy);
        }
        // Lines are drawn from the first visible one until one is not visible. With
        // Flag_DrawAllLines every line is drawn, and yOffset is ignored.
        for (UPInt li = allLines ? 0 : lines->GetFirstVisibleLine(); li < lines->GetLineCount(); ++li) {
            if (!allLines && !lines->IsLineVisible(li, yOffset))
                break;
            // Read-only access: a change through GetLine would invalidate the batch.
            const GMvTextLineBuffer::Line* line = static_cast<const GMvTextLineBuffer*>(lines)->GetLine(li);
            float ox = line->GetOffsetX() + view.Left - hScroll;
            float oy = line->GetOffsetY() + view.Top + line->GetBaseline() + (allLines ? 0 : yOffset);
            // The line origin is snapped to whole device pixels through the text matrix and mapped
            // back; (10.3, 20.6) becomes (10, 21).
            if (snap) {
                GPointF d = textMatrix.Transform(GPointF(ox, oy));
                d.x = std::floor(d.x + 0.5f);
                d.y = std::floor(d.y + 0.5f);
                GPointF back = inverse.Transform(d);
                ox = back.x;
                oy = back.y;
            }
            float pen = 0;
            // Highlighted glyphs (a selection) take the highlight's colour.
            const GMvTextHighlighter* highlighter = static_cast<const GMvTextLineBuffer*>(lines)->GetHighlighter();
            for (GMvTextLineBuffer::GlyphIterator it(*line, highlighter); !it.IsFinished(); ++it) {
                GMvTextLineBuffer::GlyphEntry& g = it.GetGlyphMutable();
                const float advance = (float)g.GetAdvance();
                // The pen moves for skipped glyphs too, so later glyphs keep their places.
                const float x = pen;
                pen += advance;
                // A negative index means there is no glyph to draw.
                if (g.GetIndex() < 0) {
                    batch.Partial = true;
                    continue;
                }
                if (g.Has(GMvTextLineBuffer::GlyphEntry::Flag_Invisible) ||
                    g.Has(GMvTextLineBuffer::GlyphEntry::Flag_NewLine) || it.GetImage())
                    continue;
                // The text layer takes only glyphs flagged Raster and leaves the rest as partial;
                // the shadow layer takes every glyph.
                if (layer == 1 && !g.Has(GMvTextLineBuffer::GlyphEntry::Flag_Raster)) {
                    batch.Partial = true;
                    continue;
                }
                GMvFontHandle* handle = it.GetFont();
                GMvFontResource* font = handle ? handle->GetFontResource() : nullptr;
                if (!font || !font->GetFont())
                    continue;
                RegisterFont(font);
                const float fontSize = g.GetFontSize();
                // A text scale that is no number (a world matrix that
                // overflowed) draws at the smallest size.
                const unsigned pixelSize = GSaturate<unsigned>(fontSize * textScale + 0.5f, 1, 65535);

                GRectF screen, uv;
                const GTexture* texture = nullptr;
                GMvGlyphRasterCache::GlyphNode* slot = nullptr;
                GMvGlyphKey key;
                unsigned rasterSize = 0;
                // Fonts with texture glyphs draw from their own images: no slot is taken, and the
                // key stays default.
                if (GMvTextureGlyphData* tgd = font->GetTextureGlyphData()) {
                    const GMvTextureGlyph& tg = tgd->GetTextureGlyph((unsigned)g.GetIndex());
                    GMvResource* res = nullptr;
                    if (tg.ImageHandle.IsIndex()) {
                        if (font->GetBinding() && font->GetBinding()->GetBindData()) {
                            GMvResourceBindData bd;
                            font->GetBinding()->GetBindData()->ResolveResource(&bd, tg.ImageHandle);
                            res = bd.pResource;
                            if (res)
                                res->Release();  // the binding keeps it
                        }
                    } else {
                        res = tg.ImageHandle.GetResourcePtr();
                    }
                    // Anything other than an image resource is skipped.
                    if (!res || (res->GetResourceTypeCode() & GMvResource::RT_TypeCode_Mask) != GMvResource::RT_Image)
                        continue;
                    GImageInfoBaseImpl* info = static_cast<GMvImageResource*>(res)->GetImageInfo();
                    texture = info ? info->GetTexture(ctx.pRenderer) : nullptr;
                    if (!texture)
                        continue;
                    // Texture units to twips: glyph units per texture unit at this font size.
                    const float s = tgd->GetTextureGlyphScale() * fontSize / 1024.0f * 20.0f;
                    const float tw = (float)tgd->TextureWidth, th = (float)tgd->TextureHeight;
                    uv = GRectF(tg.UvBounds[0], tg.UvBounds[1], tg.UvBounds[2], tg.UvBounds[3]);
                    // The quad spans the UV bounds measured from the glyph's UV origin, scaled to
                    // pixels and then to twips.
                    screen = GRectF((tg.UvBounds[0] - tg.UvOrigin[0]) * tw * s, (tg.UvBounds[1] - tg.UvOrigin[1]) * th * s,
                                    (tg.UvBounds[2] - tg.UvOrigin[0]) * tw * s, (tg.UvBounds[3] - tg.UvOrigin[1]) * th * s);
                } else {
                    const bool fauxBold = handle->IsFauxBold(), fauxItalic = handle->IsFauxItalic();
                    // Exact size caps the raster size at 255; otherwise the pixel size is snapped.
                    rasterSize = (filter.Flags & GMvGlyphFilterParams::Flag_ExactSize) ? std::min(pixelSize, 255u)
                                                                                       : SnapRasterSize(pixelSize);
                    GRectF gb;
                    font->GetFont()->GetGlyphBounds(g.GetIndex(), &gb);
                    UInt16 rasterScale = 0, textureScale = 0;
                    rc.ComputeGlyphParams(fontSize * textScale, (SInt32)std::min(rasterSize, 255u), textScale,
                                          gb.Height(), filter, &key, &rasterScale, &textureScale);
                    key.Font = font;
                    key.GlyphIndex = (UInt16)g.GetIndex();
                    // The faux style bits go in key bits the filter flags leave free, so bold and
                    // italic forms of a glyph get separate slots.
                    key.Flags = (UByte)((key.Flags & ~(kKeyFauxBold | kKeyFauxItalic)) |
                                        (fauxBold ? kKeyFauxBold : 0) | (fauxItalic ? kKeyFauxItalic : 0));
                    // A slot that already holds the glyph is reused and moved to the front.
                    slot = rc.GetSlots().FindGlyph(key);
                    if (slot) {
                        rc.GetSlots().MoveToFront(slot->Slot);
                    } else {
                        GPtr<GMvShapeBase> shape = GPtr<GMvShapeBase>::Adopt(
                            GetGlyphShape(font, g.GetIndex(), rasterSize, fauxBold, fauxItalic, ctx.pLog));
                        // Hinted raster glyphs come from the font's bitmap rather than from the
                        // shape.
                        const bool bitmap = font->GetFont()->IsHintedRasterGlyph(g.GetIndex(), rasterSize);
                        slot = rc.GetGlyph(ctx.pRenderer, key, bitmap, shape, rasterScale, ctx.pLog);
                        // The warning and Incomplete apply only when there was something to
                        // raster. In the text layer, clearing Raster makes later builds skip the
                        // glyph there and mark the batch partial.
                        if (!slot) {
                            if (shape || bitmap) {
                                if (p->WarnRaster && ctx.pLog) {
                                    ctx.pLog->LogWarning("Warning: Increase raster glyph cache capacity - TextureConfig.\n");
                                    p->WarnRaster = false;
                                }
                                batch.Incomplete = true;
                            }
                            if (layer == 1) {
                                g.Clear(GMvTextLineBuffer::GlyphEntry::Flag_Raster);
                                batch.Partial = true;
                            }
                            continue;
                        }
                    }
                    // The slot is marked in use so it stays until the batch is drawn.
                    slot->Slot->Flags |= GMvGlyphSlotAllocator::GlyphSlot::Flag_InUse;
                    texture = rc.GetNodeTexture(slot);
                    const float itw = rc.GetInvTexWidth(), ith = rc.GetInvTexHeight();
                    // The quad drops one texel on each side of the slot.
                    const float x0 = slot->X + 1.0f, y0 = slot->Y + 1.0f;
                    const float x1 = slot->X + slot->Width - 1.0f, y1 = slot->Y + slot->Height - 1.0f;
                    uv = GRectF(x0 * itw, y0 * ith, x1 * itw, y1 * ith);
                    // Raster pixels to twips at the font size (rasterScale is 1/16 pixel).
                    const float k = rasterScale ? 20.0f * fontSize * 16.0f / rasterScale : 0.0f;
                    // A stretched glyph uses a horizontal factor of k / 3.
                    const float kx = (key.Flags & GMvGlyphKey::FlagStretch) ? k / 3.0f : k;
                    screen = GRectF((x0 - slot->OriginX) * kx, (y0 - slot->OriginY) * k, (x1 - slot->OriginX) * kx,
                                    (y1 - slot->OriginY) * k);
                }
                // Moves the quad to the glyph's pen position on its line, plus the shadow offset
                // in layer 0.
                screen.Left += ox + x + dx;
                screen.Right += ox + x + dx;
                screen.Top += oy + dy;
                screen.Bottom += oy + dy;
                // Cut to the visible rectangle; less than half the width left hides the quad.
                const float w = screen.Width();
                GRectF cut(std::max(screen.Left, clip.Left), std::max(screen.Top, clip.Top),
                           std::min(screen.Right, clip.Right), std::min(screen.Bottom, clip.Bottom));
                // A quad with less than half its width inside the clip is dropped; 40 of 100 twips
                // hides it.
                if (w <= 0 || cut.Width() < w * 0.5f || cut.Height() <= 0)
                    continue;
                const float h = screen.Height();
                // The UV shrinks in proportion to the cut: a quarter cut off the left moves the UV
                // left edge by a quarter of its width.
                if (!(cut == screen) && h > 0) {
                    const float uw = uv.Width(), uh = uv.Height();
                    GRectF u(uv.Left + uw * (cut.Left - screen.Left) / w, uv.Top + uh * (cut.Top - screen.Top) / h,
                             uv.Right - uw * (screen.Right - cut.Right) / w,
                             uv.Bottom - uh * (screen.Bottom - cut.Bottom) / h);
                    uv = u;
                    screen = cut;
                }
                GRenderer::BitmapDesc q;
                q.Coords = screen;
                q.TextureCoords = uv;
                q.Color = GColor(layer == 0 ? params.ShadowColor : it.GetColor());
                // Quads wait in emission order until the group starts are known.
                pending.emplace_back(GroupKey{texture, layer}, q);
                // One entry per quad, for VerifyTextBatch.
                batch.Entries.push_back(TextBatch::Entry{font, key, fontSize, (UInt16)rasterSize, slot, texture, layer});
                Group* grp = batch.Groups.Get(GroupKey{texture, layer});
                if (grp)
                    ++grp->Count;
                else
                    batch.Groups.Set(GroupKey{texture, layer}, Group{1, 0});
            }
        }
    }
    // Each group becomes one run of quads.
    UInt32 start = 0;
    // Starts are running sums, so counts 3 and 5 give starts 0 and 3; Count is reset to fill each
    // run.
    for (auto& g : batch.Groups) {
        g.Second.Start = start;
        start += g.Second.Count;
        g.Second.Count = 0;
    }
    batch.Quads.resize(pending.size());
    for (const auto& q : pending) {
        Group* grp = batch.Groups.Get(q.first);
        // Each quad goes to the next place in its group's run, keeping emission order within the
        // group.
        batch.Quads[grp->Start + grp->Count++] = q.second;
    }
    // Sends the texture changes made while glyphs were rastered.
    rc.UpdateTextures(ctx.pRenderer);
    return node;
}
