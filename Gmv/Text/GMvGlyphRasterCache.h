// GMvGlyphRasterCache: rasterised glyphs kept in a few 8-bit alpha textures
// so that text is drawn as textured rectangles. Each texture is cut into
// horizontal bands, each band into slots along x, and each slot holds a small
// tree of glyph nodes. A glyph that is not cached is rendered into a staging
// image (from the font's own bitmap or from its outline through the outline
// fitter and the anti-aliased rasteriser), blurred or emboldened as its key
// asks, and queued for upload; UpdateTextures uploads the queue, one Update
// call per texture. Space is taken from the least recently used slots when
// the textures are full, never from slots in use this frame.
//
// The font cache manager owns the cache and calls it under its own lock.
#pragma once

#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GImage.h"
#include "Gmv/Kernel/GPtr.h"
#include "Gmv/Kernel/GPodVector.h"
#include "Gmv/Kernel/GRenderer.h"
#include "Gmv/Text/GMvAARasterizer.h"
#include "Gmv/Text/GMvGlyphParams.h"
#include "Gmv/Text/GMvOutlineFitter.h"

#include <cstring>
#include <memory>

class GMvFontResource;
class GMvShapeBase;
class GMvLog;
class GMvCompoundShape;

struct GMvGlyphKey
{
    enum FlagBits : UByte
    {
        FlagExactSize = 0x01,
        FlagFit = 0x02,
        FlagStretch = 0x04,
        FlagKnockout = 0x20,
        FlagFineBlur = 0x80,
    };
    GMvFontResource* Font = nullptr;  // null: a free node
    UInt16 GlyphIndex = 0;
    UByte FontSize = 0;      // raster size, whole pixels
    UByte Flags = 0;
    UByte BlurX = 0;         // sixteenths of a pixel
    UByte BlurY = 0;
    UByte BlurStrength = 0;  // sixteenths
    SByte Outline = 0;       // eighths of a pixel (sizes the glyph; tells keys apart)

    bool operator==(const GMvGlyphKey& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0; }
    UInt32 Hash() const
    {
        UInt32 f = (UInt32)reinterpret_cast<UPInt>(Font);
        return f ^ (f >> 6) ^ GlyphIndex ^ FontSize ^ Flags ^ BlurX ^ ((UInt32)BlurY << 1) ^ BlurStrength ^
               (UByte)Outline;
    }
};
static_assert(sizeof(void*) != 8 || sizeof(GMvGlyphKey) == 16, "glyph keys are compared byte for byte");

struct GMvGlyphKeyHash
{
    UInt32 operator()(const GMvGlyphKey& k) const { return k.Hash(); }
};

class GMvGlyphSlotAllocator
{
public:
    struct GlyphSlot;
    struct GlyphNode
    {
        GMvGlyphKey Key;
        GlyphSlot* Slot;
        GlyphNode* Child;
        GlyphNode* Sibling;
        UInt16 X, Y, Width, Height;   // in the texture
        SInt16 OriginX, OriginY;      // texture position of the glyph origin
    };
    struct GlyphBand;
    struct GlyphSlot
    {
        enum : UInt16 { TextureMask = 0x3FFF, Flag_Inactive = 0x4000, Flag_InUse = 0x8000 };
        GlyphSlot* LruPrev;
        GlyphSlot* LruNext;
        GlyphNode* Root;
        GlyphSlot* BandPrev;
        GlyphSlot* BandNext;
        GlyphSlot* ActivePrev;
        GlyphSlot* ActiveNext;
        GlyphBand* Band;
        UInt16 Flags;
        UInt16 X, Width;
        UInt16 FailCount;
        UInt32 Rank;  // position in the LRU list during an eviction
        unsigned GetTextureIndex() const { return Flags & TextureMask; }
    };
    struct GlyphBand
    {
        SInt16 TextureIndex;
        UInt16 Y;
        SInt16 Height;
        UInt16 FreeWidth;
        GlyphSlot* First;
        GlyphSlot* Last;
    };

    GMvGlyphSlotAllocator();
    ~GMvGlyphSlotAllocator();
    GMvGlyphSlotAllocator(const GMvGlyphSlotAllocator&) = delete;
    GMvGlyphSlotAllocator& operator=(const GMvGlyphSlotAllocator&) = delete;

    void Init(unsigned firstTexture, unsigned textureCount, unsigned texWidth, unsigned texHeight, unsigned slotHeight);
    // Forgets every glyph, slot and band (MinSize stays).
    void Clear();

    GlyphNode* FindGlyph(const GMvGlyphKey& key);
    // A node of w x h pixels keyed with key, or null when no room can be made.
    GlyphNode* Allocate(const GMvGlyphKey& key, unsigned w, unsigned h);
    void MoveToFront(GlyphSlot* slot) { LruUnlink(slot); LruPushFront(slot); }
    void MoveToBack(GlyphSlot* slot) { LruUnlink(slot); LruPushBack(slot); }
    // Empties every slot lying in the texture and moves it to the LRU back.
    void ReleaseTexture(unsigned textureIndex);
    // Empties every slot holding a glyph of the font.
    void RemoveFont(const GMvFontResource* font);
    void UnlockSlots();
    // Forgets a node's key; its area stays free in its slot.
    void ReleaseNode(GlyphNode* node);

    unsigned GetMinSize() const { return MinSize; }
    UPInt GetGlyphCount() const { return GlyphHash.GetSize(); }
    UPInt GetSlotCount() const { return SlotCount; }
    unsigned GetBandsPerTexture() const { return BandsPerTexture; }
    const GlyphBand* GetBand(unsigned i) const { return i < BandCount ? &Bands[i] : nullptr; }
    unsigned GetBandCount() const { return BandCount; }
    unsigned GetBandsOpened() const { return BandsOpened; }
    GlyphSlot* GetLruFront() const { return LruFirst; }
    GlyphSlot* GetLruBack() const { return LruLast; }

private:
    template <class T>
    struct Pool
    {
        enum { BlockSize = 127 };
        struct Block { Block* Next; T Items[BlockSize]; };
        Block* Blocks = nullptr;
        T* FreeList = nullptr;  // linked through the first pointer field
        ~Pool() { FreeAll(); }
        T* Alloc();
        void Free(T* item);
        void FreeAll();
    };

    GlyphNode* InsertIntoSlot(GlyphSlot* slot, unsigned w, unsigned h);
    GlyphNode* SearchNode(GlyphNode* node, unsigned w, unsigned h);
    void SplitSlot(GlyphSlot* slot, unsigned w);
    GlyphSlot* NewSlot(GlyphBand* band, unsigned x, unsigned width);
    GlyphNode* NewNode(GlyphSlot* slot, unsigned x, unsigned y, unsigned w, unsigned h);
    GlyphNode* AllocateInNewSlot(unsigned w, unsigned h);
    GlyphNode* Evict(unsigned w, unsigned h);
    GlyphSlot* MergeWithNeighbour(GlyphSlot* slot);
    void EmptySlot(GlyphSlot* slot);
    void FreeSlot(GlyphSlot* slot);
    void ReleaseTree(GlyphNode* node);
    bool TreeHasFont(const GlyphNode* node, const GMvFontResource* font) const;

    void LruPushFront(GlyphSlot* s);
    void LruPushBack(GlyphSlot* s);
    void LruUnlink(GlyphSlot* s);
    void ActivePushBack(GlyphSlot* s);
    void ActiveUnlink(GlyphSlot* s);
    void BandInsertAfter(GlyphBand* band, GlyphSlot* after, GlyphSlot* s);
    void BandInsertBefore(GlyphBand* band, GlyphSlot* before, GlyphSlot* s);
    void BandUnlink(GlyphSlot* s);

    unsigned MinSize = 10;
    unsigned FirstTexture = 0, TextureCount = 0;
    unsigned TexWidth = 0, TexHeight = 0, SlotHeight = 0, BandsPerTexture = 0;
    GlyphSlot* LruFirst = nullptr;
    GlyphSlot* LruLast = nullptr;
    GlyphSlot* ActiveFirst = nullptr;
    GlyphSlot* ActiveLast = nullptr;
    UPInt SlotCount = 0;
    std::unique_ptr<GlyphBand[]> Bands;
    unsigned BandCount = 0;
    unsigned BandsOpened = 0;
    GHash<GMvGlyphKey, GlyphNode*, GMvGlyphKeyHash> GlyphHash;
    Pool<GlyphSlot> SlotPool;
    Pool<GlyphNode> NodePool;
};

class GMvGlyphRasterCache
{
public:
    typedef GMvGlyphSlotAllocator::GlyphNode GlyphNode;
    typedef GMvGlyphSlotAllocator::GlyphSlot GlyphSlot;
    enum { MaxTextures = 32 };

    struct PendingUpdate
    {
        SInt32 DstX, DstY, SrcLeft, SrcTop, SrcRight, SrcBottom, TextureIndex;
    };

    class TextureEventHandler : public GTexture::ChangeHandler
    {
    public:
        void OnChange(GRenderer* renderer, EventType event) override;
        bool Recreate(GRenderer* renderer) override;
        GMvGlyphRasterCache* pCache = nullptr;
        int TextureIndex = -1;
    };

    GMvGlyphRasterCache();
    ~GMvGlyphRasterCache();
    GMvGlyphRasterCache(const GMvGlyphRasterCache&) = delete;
    GMvGlyphRasterCache& operator=(const GMvGlyphRasterCache&) = delete;

    void Init(unsigned texWidth, unsigned texHeight, unsigned numTextures, unsigned slotHeight, unsigned slotPadding,
              unsigned stagingWidth, unsigned stagingHeight);
    void Clear();

    // Fills the key's size, flags and filter bytes and the two scales
    // (raster scale in sixteenths of a pixel, texture scale in 1/256).
    void ComputeGlyphParams(float sizeScale, SInt32 pixelSize, float blurScale, float glyphHeight,
                            const GMvGlyphFilterParams& filter, GMvGlyphKey* key, UInt16* rasterScale,
                            UInt16* textureScale) const;
    // The cached glyph, or the glyph rendered now; null when it cannot be
    // placed. The shape is the glyph's outline (may be null with a bitmap).
    GlyphNode* GetGlyph(GRenderer* renderer, const GMvGlyphKey& key, bool useBitmap, const GMvShapeBase* shape,
                        UInt16 rasterScale, GMvLog* log);
    void UpdateTextures(GRenderer* renderer);
    void UnlockSlots() { Slots.UnlockSlots(); }
    void RemoveFont(const GMvFontResource* font) { Slots.RemoveFont(font); }
    void OnTextureLost(unsigned index, bool released);

    GTexture* GetTexture(unsigned index) const { return index < MaxTextures ? Textures[index].pTexture : nullptr; }
    GTexture* GetNodeTexture(const GlyphNode* node) const { return GetTexture(node->Slot->GetTextureIndex()); }
    float GetInvTexWidth() const { return InvTexWidth; }
    float GetInvTexHeight() const { return InvTexHeight; }
    unsigned GetTexWidth() const { return TexWidth; }
    unsigned GetTexHeight() const { return TexHeight; }
    unsigned GetNumTextures() const { return NumTextures; }
    unsigned GetSlotHeight() const { return SlotHeight; }
    unsigned GetSlotPadding() const { return SlotPadding; }
    UPInt GetPendingCount() const { return PendingUpdates.GetSize(); }
    const PendingUpdate& GetPending(UPInt i) const { return PendingUpdates[i]; }
    const GImage* GetStagingImage() const { return StagingImage.GetPtr(); }
    GMvGlyphSlotAllocator& GetSlots() { return Slots; }

    // Filters on an 8-bit image rectangle (public for their tests).
    void LcdFilterRow(const UByte* src, UByte* dst, unsigned n) const;
    void StackBlur(UByte* data, unsigned pitch, unsigned w, unsigned h, unsigned rx, unsigned ry);
    void RecursiveBlur(UByte* data, unsigned pitch, unsigned w, unsigned h, float rx, float ry);
    static void ApplyStrength(UByte* data, unsigned pitch, unsigned w, unsigned h, float strength, int pivot);

private:
    struct TextureEntry
    {
        GTexture* pTexture = nullptr;
        TextureEventHandler Handler;
        UInt32 PendingCount = 0;
    };
    struct StagingArea
    {
        unsigned Width = 0, Height = 0, X = 0, Y = 0, ShelfHeight = 0;
    };

    GlyphNode* RenderGlyph(GRenderer* renderer, const GMvGlyphKey& key, bool useBitmap, const GMvShapeBase* shape,
                           UInt16 rasterScale, GMvLog* log);
    // Feeds the rasteriser from the outline; GMvGlyphRasterOutline.cpp.
    void AddOutline(const GMvShapeBase* shape, const GMvGlyphKey& key, unsigned rasterScale, unsigned hFactor,
                    GMvLog* log);
    bool AllocStaging(unsigned w, unsigned h, unsigned* x, unsigned* y);
    bool EnsureTexture(GRenderer* renderer, unsigned index);
    void ReleaseTextureEntry(unsigned index);
    void BlurLine(float* line, unsigned n, float radius);

    unsigned TexWidth = 0, TexHeight = 0, NumTextures = 0, SlotHeight = 0, SlotPadding = 0;
    float InvTexWidth = 0, InvTexHeight = 0;
    GPodBVector<PendingUpdate, 6, 16> PendingUpdates;
    GPodVector<GTexture::UpdateRect> UpdateRects;
    TextureEntry Textures[MaxTextures];
    GPtr<GImage> StagingImage;
    StagingArea Staging;
    GPtr<GImage> KnockoutImage;
    GPodVector<UByte> BlurRow;
    GPodVector<float> BlurFloats;
    std::unique_ptr<GMvCompoundShape> Shape;
    GMvAARasterizer Rasterizer;
    UByte LcdTables[3][256];
    GMvOutlineFitter Fitter;
    GMvGlyphSlotAllocator Slots;
};
