/*
 * Glyph images are produced here and packed into a few 8-bit alpha textures. GetGlyph asks the
 * slot allocator for the key and, on a miss, RenderGlyph takes pixels from the font's bitmap or
 * from the outline through the rasteriser. It sizes a padded rectangle, gets a node in the slot
 * allocator and a place in the shared staging image, then applies the LCD filter, blur, strength
 * and knockout. It ends by queuing a PendingUpdate. UpdateTextures turns the queue into one Update
 * call per texture and rewinds the staging image, and texture-lost events come back through
 * TextureEventHandler into OnTextureLost. Until Init creates the staging image, RenderGlyph
 * returns null.
 */
#include "Gmv/Text/GMvGlyphRasterCache.h"

#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Loader/GMvFont.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvShape.h"

#include <algorithm>
#include <cmath>

namespace {

// Doubles from minimum until it reaches v or maximum: v=300 with 64..4096 gives 64, 128, 256, 512;
// v=5000 stops at 4096; v=0 returns the minimum.
unsigned RoundUpPow2(unsigned v, unsigned minimum, unsigned maximum)
{
    unsigned p = minimum;
    while (p < v && p < maximum)
        p <<= 1;
    return p;
}

// Multipliers and shifts of the stack blur: sum * Mul[r] >> Shr[r] is about
// sum / (r + 1)^2, with Mul in (256, 512].
struct StackBlurTables
{
    UInt16 Mul[255];
    UByte Shr[255];
    StackBlurTables()
    {
        // For r=1, d=4 and 256*d=1024, so s=11 and Mul=ceil(2048/4)=512; for r=2, d=9, s=12 and
        // Mul=ceil(4096/9)=456.
        for (unsigned r = 0; r < 255; ++r) {
            UInt64 d = (UInt64)(r + 1) * (r + 1);
            unsigned s = 0;
            // s is the least shift with 2^s > 256*d, which puts 2^s/d, and so Mul, in (256, 512].
            while ((1ull << s) <= 256 * d)
                ++s;
            Shr[r] = (UByte)s;
            Mul[r] = (UInt16)(((1ull << s) + d - 1) / d);
        }
    }
};
const StackBlurTables& BlurTables()
{
    // Built once, on first use, and shared by every cache.
    static const StackBlurTables tables;
    return tables;
}

} // namespace

// ---- texture events

void GMvGlyphRasterCache::TextureEventHandler::OnChange(GRenderer*, EventType event)
{
    // Other events are ignored, and so is a handler whose entry has no texture bound (index -1) or
    // whose cache is gone.
    if (pCache && TextureIndex >= 0 && (event == Event_DataLost || event == Event_RendererReleased))
        pCache->OnTextureLost((unsigned)TextureIndex, event == Event_RendererReleased);
}

bool GMvGlyphRasterCache::TextureEventHandler::Recreate(GRenderer*)
{
    if (!pCache || TextureIndex < 0)
        return false;
    GTexture* t = pCache->GetTexture((unsigned)TextureIndex);
    // Only reallocates the texture's storage at the current size; pixels return as glyphs are
    // rendered again, since OnTextureLost empties that texture's slots on data loss.
    return t && t->InitDynamicTexture((int)pCache->TexWidth, (int)pCache->TexHeight, GImageBase::Image_A_8, 0, 0, 0);
}

// ---- set-up

GMvGlyphRasterCache::GMvGlyphRasterCache() : Shape(new GMvCompoundShape())
{
    // Each handler points back at this cache; its index stays -1 until EnsureTexture binds a
    // texture to the entry.
    for (unsigned i = 0; i < MaxTextures; ++i) {
        Textures[i].Handler.pCache = this;
        Textures[i].Handler.TextureIndex = -1;
    }
    // The five LCD taps weigh 0.5, 2/9 and 1/19 from the centre out, divided by their sum s so
    // they add to 1. Flooring gives, for v=255, 121, 53 and 12, a total of 121+106+24=251.
    const float s = 0.5f + 2 * (2.0f / 9.0f) + 2 * (1.0f / 19.0f);
    const float w[3] = {0.5f / s, (2.0f / 9.0f) / s, (1.0f / 19.0f) / s};
    for (unsigned t = 0; t < 3; ++t)
        for (unsigned v = 0; v < 256; ++v)
            LcdTables[t][v] = (UByte)std::floor(v * w[t]);
}

GMvGlyphRasterCache::~GMvGlyphRasterCache()
{
    // Clear releases every texture and detaches its handler; pCache is then set to null, so
    // OnChange and Recreate do nothing if reached afterwards.
    Clear();
    for (unsigned i = 0; i < MaxTextures; ++i) {
        Textures[i].Handler.pCache = nullptr;
        Textures[i].Handler.TextureIndex = -1;
    }
}

void GMvGlyphRasterCache::Init(unsigned texWidth, unsigned texHeight, unsigned numTextures, unsigned slotHeight,
                               unsigned slotPadding, unsigned stagingWidth, unsigned stagingHeight)
{
    // Textures of the old size and any queued updates are dropped before the sizes change.
    Clear();
    // Texture sizes: powers of two from 64 to 4096 (node coordinates are 16-bit).
    TexWidth = RoundUpPow2(texWidth, 64, 4096);
    TexHeight = RoundUpPow2(texHeight, 64, 4096);
    NumTextures = std::min(numTextures, (unsigned)MaxTextures);
    // Slot height is kept in 1..TexHeight and padding at most half of it.
    SlotHeight = std::max(1u, std::min(slotHeight, TexHeight));
    SlotPadding = std::min(slotPadding, SlotHeight / 2);
    InvTexWidth = 1.0f / TexWidth;
    InvTexHeight = 1.0f / TexHeight;
    // Staging sides are clamped to 1..4096; the image width is then rounded up to a multiple of 4
    // (250 gives 252) while Staging.Width keeps 250.
    stagingWidth = std::max(1u, std::min(stagingWidth, 4096u));
    stagingHeight = std::max(1u, std::min(stagingHeight, 4096u));
    StagingImage = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, (stagingWidth + 3) & ~3u, stagingHeight));
    // If the image could not be made, the area keeps zero size and AllocStaging refuses every
    // request.
    Staging = StagingArea();
    if (StagingImage) {
        Staging.Width = stagingWidth;
        Staging.Height = stagingHeight;
    }
    Slots.Init(0, NumTextures, TexWidth, TexHeight, SlotHeight);
}

// The handler is removed before the texture is released, so no event reaches this entry for a
// freed texture. Queued updates are left to Clear and OnTextureLost.
void GMvGlyphRasterCache::ReleaseTextureEntry(unsigned index)
{
    TextureEntry& e = Textures[index];
    if (e.pTexture) {
        e.pTexture->RemoveChangeHandler(&e.Handler);
        e.pTexture->Release();
        e.pTexture = nullptr;
    }
    e.PendingCount = 0;
    e.Handler.TextureIndex = -1;
}

// The staging image itself is kept; only its cursor is rewound.
void GMvGlyphRasterCache::Clear()
{
    for (unsigned i = 0; i < MaxTextures; ++i)
        ReleaseTextureEntry(i);
    PendingUpdates.Clear();
    UpdateRects.Clear();
    Staging.X = Staging.Y = Staging.ShelfHeight = 0;
    Slots.Clear();
}

// ---- glyph parameters

void GMvGlyphRasterCache::ComputeGlyphParams(float a, SInt32 b, float c, float d, const GMvGlyphFilterParams& filter,
                                             GMvGlyphKey* key, UInt16* rasterScale, UInt16* textureScale) const
{
    // b must fit the key's FontSize byte. The raster scale starts at b sixteenths per pixel unit
    // (b*16) and the texture scale at 256, i.e. 1.0.
    b = std::max<SInt32>(0, std::min<SInt32>(b, 255));
    key->FontSize = (UByte)b;
    key->Flags = filter.Flags;
    key->BlurStrength = filter.BlurStrength;
    int raster = b * 16;
    int texture = 256;

    // k = max(b/a, 1) when a > 0. With filter.BlurX=32 (2 px), c=1, b=20 and a=10, k=2 and bx=4
    // px.
    float k = (a > 0) ? std::max(b / a, 1.0f) : 1.0f;
    float bx = filter.BlurX / 16.0f * c * k;
    float by = filter.BlurY / 16.0f * c * k;
    // Outline in pixels: an Outline of 8 at b=20 gives 1 * 20 * 0.1 = 2 px.
    float o = (filter.Outline / 8.0f) * b * 0.1f;

    // h estimates the rendered height plus outline and vertical blur on both sides. With
    // SlotHeight 32 and padding 2, room is 26; b=40 and d=1024 give h=40, so s=0.65, raster 640
    // becomes 416 and texture 256 becomes 166, and FlagFit is cleared.
    float h = b / 1024.0f * d + 2 * (o + by);
    float room = (float)SlotHeight - 2.0f * SlotPadding - 2.0f;
    if (room < h && h > 0) {
        float s = std::max(room, 0.0f) / h;
        raster = (int)(raster * s);
        texture = (int)(256 * s + 0.5f);
        key->Flags &= ~GMvGlyphKey::FlagFit;
        bx *= s;
        by *= s;
        o *= s;
    }
    // Caps keep the stored bytes in range: 15.75*16=252 for BlurX/BlurY and 15.75*8=126 for the
    // signed Outline.
    bx = std::min(bx, 15.75f);
    by = std::min(by, 15.75f);
    o = std::max(-15.75f, std::min(o, 15.75f));
    key->BlurX = (UByte)(int)(bx * 16 + 0.5f);
    key->BlurY = (UByte)(int)(by * 16 + 0.5f);
    key->Outline = (SByte)std::floor(o * 8 + 0.5f);

    // The stack blur only has whole-pixel radii. When by exceeds its rounded radius r, both scales
    // shrink by r/by: by=2.3 stores BlurY=37, r=2, and the scales are multiplied by about 0.87.
    if (!(key->Flags & (GMvGlyphKey::FlagExactSize | GMvGlyphKey::FlagFineBlur)) && key->BlurY) {
        int r = std::max(1, (int)(key->BlurY / 16.0f + 0.5f));
        if (by > r) {
            raster = (int)(raster * r / by);
            texture = (int)(texture * r / by);
        }
    }
    *rasterScale = (UInt16)std::max(0, std::min(raster, 0xFFFF));
    *textureScale = (UInt16)std::max(0, std::min(texture, 0xFFFF));
}

// ---- glyphs

GMvGlyphRasterCache::GlyphNode* GMvGlyphRasterCache::GetGlyph(GRenderer* renderer, const GMvGlyphKey& key,
                                                              bool useBitmap, const GMvShapeBase* shape,
                                                              UInt16 rasterScale, GMvLog* log)
{
    // A hit moves its slot to the LRU front, which keeps it from eviction longest.
    if (GlyphNode* node = Slots.FindGlyph(key)) {
        Slots.MoveToFront(node->Slot);
        return node;
    }
    return RenderGlyph(renderer, key, useBitmap, shape, rasterScale, log);
}

// An index at or past NumTextures is refused. An existing texture is reused even with a null
// renderer; one is created only on demand.
bool GMvGlyphRasterCache::EnsureTexture(GRenderer* renderer, unsigned index)
{
    if (index >= NumTextures)
        return false;
    TextureEntry& e = Textures[index];
    if (e.pTexture)
        return true;
    if (!renderer)
        return false;
    GTexture* t = renderer->CreateTexture();
    if (!t)
        return false;
    e.pTexture = t;
    e.Handler.TextureIndex = (int)index;
    // The handler is attached before InitDynamicTexture, so the failure path can detach it through
    // ReleaseTextureEntry.
    t->AddChangeHandler(&e.Handler);
    if (!t->InitDynamicTexture((int)TexWidth, (int)TexHeight, GImageBase::Image_A_8, 0, 0, 0)) {
        ReleaseTextureEntry(index);
        return false;
    }
    return true;
}

// Shelf packing: glyphs go left to right along the current shelf, whose height is the tallest
// glyph on it. With width 256, boxes 100x20, 100x30 and 100x10 land at (0,0), (100,0) and then
// (0,30) on a new shelf.
bool GMvGlyphRasterCache::AllocStaging(unsigned w, unsigned h, unsigned* x, unsigned* y)
{
    if (!StagingImage)
        return false;
    if (Staging.X + w <= Staging.Width && Staging.Y + h <= Staging.Height) {
        *x = Staging.X;
        *y = Staging.Y;
        Staging.X += w;
        Staging.ShelfHeight = std::max(Staging.ShelfHeight, h);
        return true;
    }
    // The cursor moves to the new shelf even when the request then fails; RenderGlyph's next step
    // calls UpdateTextures, which rewinds it to the top.
    Staging.Y += Staging.ShelfHeight;
    Staging.ShelfHeight = 0;
    Staging.X = 0;
    // A glyph wider than the configured width still gets a shelf of its own:
    // the image is that width rounded up to a multiple of 4, and glyphs are
    // cut at the image's width.
    if (w > (unsigned)StagingImage->Width || Staging.Y + h > Staging.Height)
        return false;
    *x = 0;
    *y = Staging.Y;
    Staging.X = w;
    Staging.ShelfHeight = h;
    return true;
}

GMvGlyphRasterCache::GlyphNode* GMvGlyphRasterCache::RenderGlyph(GRenderer* renderer, const GMvGlyphKey& key,
                                                                 bool useBitmap, const GMvShapeBase* shape,
                                                                 UInt16 rasterScale, GMvLog* log)
{
    // Without a font or staging image nothing can be rendered.
    if (!key.Font || !StagingImage)
        return nullptr;
    const GMvGlyphRaster* raster = nullptr;
    // The font's own bitmap is preferred when useBitmap is set; otherwise an outline shape is
    // needed.
    if (useBitmap && key.Font->GetFont())
        raster = key.Font->GetFont()->GetGlyphRaster(key.GlyphIndex, key.FontSize);
    if (!raster && !shape)
        return nullptr;

    // FlagStretch triples horizontal resolution (passed to AddOutline) and enables the LCD filter.
    // Blur radii round to whole pixels with a floor of 1: BlurX=4 (0.25 px) gives rx=1.
    const unsigned f = (key.Flags & GMvGlyphKey::FlagStretch) ? 3 : 1;
    const unsigned rx = key.BlurX ? std::max(1u, (unsigned)(key.BlurX / 16.0f + 0.5f)) : 0;
    const unsigned ry = key.BlurY ? std::max(1u, (unsigned)(key.BlurY / 16.0f + 0.5f)) : 0;
    // The rasteriser is reset per glyph and fed only when no bitmap is used.
    Rasterizer.Reset();
    if (!raster)
        AddOutline(shape, key, rasterScale, f, log);

    // Margins leave room for padding plus the blur radius on each side. With cells spanning x
    // -2..9 and mx=3, x0=-5 and width=9+3+5+1=18.
    const unsigned mx = SlotPadding + rx, my = SlotPadding + ry;
    SInt32 x0, y0;
    unsigned width, height;
    bool hasCells = false;
    if (raster) {
        x0 = -(raster->OriginX + (SInt32)mx);
        y0 = -(raster->OriginY + (SInt32)my);
        width = raster->Width + 2 * mx;
        height = raster->Height + 2 * my;
    } else if ((hasCells = Rasterizer.SortCells())) {
        x0 = Rasterizer.GetMinX() - (SInt32)mx;
        y0 = Rasterizer.GetMinY() - (SInt32)my;
        width = (unsigned)(Rasterizer.GetMaxX() + (SInt32)mx - x0 + 1);
        height = (unsigned)(Rasterizer.GetMaxY() + (SInt32)my - y0 + 1);
    } else {
        x0 = -(SInt32)mx;
        y0 = -(SInt32)my;
        width = 2 * mx + 1;
        height = 2 * my + 1;
    }
    // Oversized rectangles are cut to the slot height and the staging image width; the copy and
    // sweep below honour the cut.
    height = std::min(height, SlotHeight);
    width = std::min(width, (unsigned)StagingImage->Width);

    // Allocate may evict least recently used slots to make room.
    GlyphNode* node = Slots.Allocate(key, width, height);
    if (!node)
        return nullptr;
    // A node that gets no texture or staging room is given back, so that no
    // key stays cached without its image.
    unsigned sx, sy;
    if (!EnsureTexture(renderer, node->Slot->GetTextureIndex())) {
        Slots.ReleaseNode(node);
        return nullptr;
    }
    // A full staging image is flushed to the textures (needs a renderer) and the request retried
    // once.
    if (!AllocStaging(width, height, &sx, &sy)) {
        UpdateTextures(renderer);
        if (!AllocStaging(width, height, &sx, &sy)) {
            Slots.ReleaseNode(node);
            return nullptr;
        }
    }
    // With node X=100 and x0=-5, OriginX=105: the texture column of the glyph's x=0.
    node->OriginX = (SInt16)(node->X - x0);
    node->OriginY = (SInt16)(node->Y - y0);

    // The rectangle is zeroed first because the staging image is reused and the LCD filter adds
    // into its destination.
    GImage* img = StagingImage;
    const unsigned pitch = img->Pitch;
    UByte* base = img->pData + (UPInt)sy * pitch + sx;
    for (unsigned y = 0; y < height; ++y)
        std::memset(base + (UPInt)y * pitch, 0, width);

    if (raster) {
        // Bitmap rows are packed at raster->Width bytes; rows and columns are limited to what the
        // cut rectangle leaves after the top and left margins.
        const unsigned rows = std::min<unsigned>(raster->Height, height > my ? height - my : 0);
        const unsigned cols = std::min<unsigned>(raster->Width, width > mx ? width - mx : 0);
        for (unsigned y = 0; y < rows; ++y)
            std::memcpy(base + (UPInt)(my + y) * pitch + mx, raster->pData + (UPInt)y * raster->Width, cols);
    } else if (hasCells) {
        // Blurred glyphs are swept at gamma 0.4, others at 1.0; the gamma is set only when it
        // changes.
        const float gamma = (key.BlurX || key.BlurY) ? 0.4f : 1.0f;
        if (gamma != Rasterizer.GetGamma())
            Rasterizer.SetGamma(gamma);
        const unsigned lines = Rasterizer.GetScanlineCount();
        // Rows and columns the rectangle has room for (it may have been cut).
        const unsigned cells = (unsigned)(Rasterizer.GetMaxX() - Rasterizer.GetMinX() + 1);
        // The LCD filter needs at least 5 columns, as its taps span two columns each side.
        const bool lcd = width >= 5 && f == 3;
        // Each scanline is swept into a scratch row at column mx, then copied
        // (or run through the LCD filter) into its row of the rectangle.
        GPodVector<UByte>& row = BlurRow;
        // BlurRow is scratch shared with StackBlur, which resizes it later; the extra 8 bytes are
        // slack past the widest use here.
        row.Resize((UPInt)std::max(cells + mx, width) + 8);
        // A rectangle cut to less than its padding keeps no glyph column.
        const unsigned n = width > mx ? std::min(cells, width - mx) : 0;
        for (unsigned i = 0; i < lines && my + i < height; ++i) {
            // Cleared per scanline so margins and unwritten columns hold zero.
            std::memset(row.GetDataPtr(), 0, row.GetSize());
            // Scanline i goes to rectangle row my+i; the loop stops once the cut height is
            // reached.
            Rasterizer.SweepScanline(i, row.GetDataPtr() + mx, 1);
            UByte* dst = base + (UPInt)(my + i) * pitch;
            if (lcd)
                LcdFilterRow(row.GetDataPtr(), dst, width);
            else
                std::memcpy(dst + mx, row.GetDataPtr() + mx, n);
        }
        if (key.BlurX || key.BlurY) {
            // Knockout keeps a copy of the unblurred coverage (image grown with 16 px slack and
            // kept between glyphs) to cut the glyph out of its own blur afterwards.
            const bool knockout = (key.Flags & GMvGlyphKey::FlagKnockout) != 0;
            if (knockout) {
                if (!KnockoutImage || KnockoutImage->Width < width || KnockoutImage->Height < height)
                    KnockoutImage = GPtr<GImage>::Adopt(
                        GImage::CreateImage(GImageBase::Image_A_8, width + 16, height + 16));
                if (KnockoutImage)
                    for (unsigned y = 0; y < height; ++y)
                        std::memcpy(KnockoutImage->pData + (UPInt)y * KnockoutImage->Pitch, base + (UPInt)y * pitch,
                                    width);
            }
            int pivot;
            // Fine blur takes fractional radii in pixels; the stack blur uses the whole-pixel rx
            // and ry.
            if (key.Flags & GMvGlyphKey::FlagFineBlur) {
                RecursiveBlur(base, pitch, width, height, key.BlurX / 16.0f, key.BlurY / 16.0f);
                pivot = 8;
            } else {
                StackBlur(base, pitch, width, height, rx, ry);
                pivot = 2;
            }
            // A strength of 16 means 1.0 and leaves pixels unchanged; above 1 the values scale
            // about the pivot, at or below 1 about 0.
            if (key.BlurStrength != 16) {
                const float s = key.BlurStrength / 16.0f;
                ApplyStrength(base, pitch, width, height, s, s > 1 ? pivot : 0);
            }
            // Each pixel becomes p*(255-k)/256 rounded: k=255 gives 0, k=0 with p=200 gives
            // (51000+255)>>8=200.
            if (knockout && KnockoutImage)
                for (unsigned y = 0; y < height; ++y) {
                    UByte* p = base + (UPInt)y * pitch;
                    const UByte* k = KnockoutImage->pData + (UPInt)y * KnockoutImage->Pitch;
                    for (unsigned x = 0; x < width; ++x)
                        p[x] = (UByte)((p[x] * (255 - k[x]) + 255) >> 8);
                }
        }
    }

    // Destination is the node's texture position; the source is the staging rectangle with
    // exclusive right and bottom edges.
    PendingUpdate u = {node->X, node->Y, (SInt32)sx, (SInt32)sy, (SInt32)(sx + width), (SInt32)(sy + height),
                       (SInt32)node->Slot->GetTextureIndex()};
    PendingUpdates.PushBack(u);
    // The per-texture count lets UpdateTextures stop scanning once it has found them all.
    ++Textures[u.TextureIndex].PendingCount;
    return node;
}

// Each texture with queued work is recreated if needed, and its rectangles are gathered in queue
// order and uploaded in one call from the staging image.
void GMvGlyphRasterCache::UpdateTextures(GRenderer* renderer)
{
    for (unsigned t = 0; t < NumTextures; ++t) {
        TextureEntry& e = Textures[t];
        if (!e.PendingCount || !EnsureTexture(renderer, t))
            continue;
        UpdateRects.Clear();
        if (UpdateRects.GetCapacity() < e.PendingCount)
            UpdateRects.Reserve(e.PendingCount + 32);
        for (UPInt i = 0; i < PendingUpdates.GetSize() && UpdateRects.GetSize() < e.PendingCount; ++i) {
            const PendingUpdate& p = PendingUpdates[i];
            if ((unsigned)p.TextureIndex != t)
                continue;
            GTexture::UpdateRect r;
            r.DestX = p.DstX;
            r.DestY = p.DstY;
            r.Source = GRect<SInt32>(p.SrcLeft, p.SrcTop, p.SrcRight, p.SrcBottom);
            UpdateRects.PushBack(r);
        }
        if (UpdateRects.GetSize())
            e.pTexture->Update(0, (int)UpdateRects.GetSize(), UpdateRects.GetDataPtr(), StagingImage.GetPtr());
        e.PendingCount = 0;
    }
    // The queue is emptied and the staging cursor rewound, so the next glyph is drawn from the
    // top-left.
    PendingUpdates.Clear();
    Staging.X = Staging.Y = Staging.ShelfHeight = 0;
}

// The texture's slots are emptied and moved to the LRU back, and its queued updates are removed in
// place. Only on renderer release is the GTexture itself freed; on data loss it is kept for
// Recreate.
void GMvGlyphRasterCache::OnTextureLost(unsigned index, bool released)
{
    if (index >= MaxTextures)
        return;
    Slots.ReleaseTexture(index);
    // The other textures' updates keep their order.
    UPInt out = 0;
    for (UPInt i = 0; i < PendingUpdates.GetSize(); ++i)
        if ((unsigned)PendingUpdates[i].TextureIndex != index)
            PendingUpdates[out++] = PendingUpdates[i];
    while (PendingUpdates.GetSize() > out)
        PendingUpdates.PopBack();
    Textures[index].PendingCount = 0;
    if (released)
        ReleaseTextureEntry(index);
}

// ---- filters

void GMvGlyphRasterCache::LcdFilterRow(const UByte* src, UByte* dst, unsigned n) const
{
    // Centres run from 2 to n-3 so all five taps stay inside the row; each nonzero sample adds its
    // weighted shares into dst.
    if (n < 5)
        return;
    for (unsigned j = 2; j + 2 < n; ++j) {
        const UByte v = src[j];
        if (!v)
            continue;
        dst[j - 2] = (UByte)(dst[j - 2] + LcdTables[2][v]);
        dst[j - 1] = (UByte)(dst[j - 1] + LcdTables[1][v]);
        dst[j] = (UByte)(dst[j] + LcdTables[0][v]);
        dst[j + 1] = (UByte)(dst[j + 1] + LcdTables[1][v]);
        dst[j + 2] = (UByte)(dst[j + 2] + LcdTables[2][v]);
    }
}

// Separable: each row is blurred first (step 1), then each column (step pitch).
void GMvGlyphRasterCache::StackBlur(UByte* data, unsigned pitch, unsigned w, unsigned h, unsigned rx, unsigned ry)
{
    const StackBlurTables& t = BlurTables();
    auto pass = [&](unsigned lines, unsigned len, unsigned r, UPInt lineStep, UPInt sampleStep) {
        if (!r || len == 0)
            return;
        // The radius is capped at 254, the last index of the tables; the ring buffer holds 2r+1
        // samples.
        r = std::min(r, 254u);
        const unsigned div = 2 * r + 1;
        BlurRow.Resize(div);
        UByte* stack = BlurRow.GetDataPtr();
        const UInt32 mul = t.Mul[r];
        const unsigned shr = t.Shr[r];
        for (unsigned l = 0; l < lines; ++l) {
            UByte* p = data + l * lineStep;
            // Samples past the end repeat the last one, read before any write.
            const UByte last = p[(UPInt)(len - 1) * sampleStep];
            auto at = [&](SInt64 i) -> UByte {
                if (i < 0) i = 0;
                return i >= (SInt64)len - 1 ? last : p[(UPInt)i * sampleStep];
            };
            // sum is the triangle-weighted window, sumOut the centre and left half, sumIn the
            // right half. A constant 10 at r=1 gives sum=40 and 40*512>>11=10.
            UInt32 sum = 0, sumIn = 0, sumOut = 0;
            // Stack: samples -r..r around position 0, weights 1..r+1..1.
            for (unsigned i = 0; i <= r; ++i) {
                UByte v = at(0);
                stack[i] = v;
                sum += v * (i + 1);
                sumOut += v;
            }
            for (unsigned i = 1; i <= r; ++i) {
                UByte v = at(i);
                stack[i + r] = v;
                sum += v * (r + 1 - i);
                sumIn += v;
            }
            unsigned sp = r;
            // Each step writes an output, drops the outgoing half, replaces the oldest ring sample
            // with the one at x+r+1, and moves the new centre from sumIn to sumOut.
            for (unsigned x = 0; x < len; ++x) {
                p[(UPInt)x * sampleStep] = (UByte)((sum * mul) >> shr);
                sum -= sumOut;
                unsigned start = sp + div - r;
                if (start >= div) start -= div;
                sumOut -= stack[start];
                UByte v = at((SInt64)x + r + 1);
                stack[start] = v;
                sumIn += v;
                sum += sumIn;
                if (++sp >= div) sp = 0;
                UByte mid = stack[sp];
                sumOut += mid;
                sumIn -= mid;
            }
        }
    };
    pass(h, w, rx, pitch, 1);
    pass(w, h, ry, 1, pitch);
}

// A third-order recursive Gaussian with sigma = radius/2, the radius floored at 0.62. B makes the
// gains add to 1, so a constant input stays constant.
void GMvGlyphRasterCache::BlurLine(float* line, unsigned n, float radius)
{
    float sigma = std::max(radius, 0.62f) / 2.0f;
    float q = sigma < 2.5f ? 3.97156f - 4.14554f * std::sqrt(1.0f - 0.26891f * sigma) : 0.98711f * sigma - 0.96330f;
    float q2 = q * q, q3 = q2 * q;
    float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    float b1 = 2.44413f * q + 2.85619f * q2 + 1.26661f * q3;
    float b2 = -(1.4281f * q2 + 1.26661f * q3);
    float b3 = 0.422205f * q3;
    float B = 1.0f - (b1 + b2 + b3) / b0;
    // The buffer must hold 2n floats; RecursiveBlur sizes it to 2m.
    float* w = line + n;  // second half: forward pass
    // The forward pass is seeded as if the first sample extended to the left.
    float w1 = line[0], w2 = line[0], w3 = line[0];
    for (unsigned i = 0; i < n; ++i) {
        float v = B * line[i] + (b1 * w1 + b2 * w2 + b3 * w3) / b0;
        w[i] = v;
        w3 = w2;
        w2 = w1;
        w1 = v;
    }
    // The backward pass is seeded with the last forward value and writes back into the first half.
    float y1 = w[n - 1], y2 = y1, y3 = y1;
    for (unsigned i = n; i-- > 0;) {
        float v = B * w[i] + (b1 * y1 + b2 * y2 + b3 * y3) / b0;
        line[i] = v;
        y3 = y2;
        y2 = y1;
        y1 = v;
    }
}

void GMvGlyphRasterCache::RecursiveBlur(UByte* data, unsigned pitch, unsigned w, unsigned h, float rx, float ry)
{
    auto pass = [&](unsigned lines, unsigned len, float radius, UPInt lineStep, UPInt sampleStep) {
        // A radius of 0 still blurs, at the least radius (BlurLine).
        if (len == 0)
            return;
        // The line is padded with ceil(radius) zeros, so blur spreads past the end: len 10 and
        // radius 2.3 give m=13.
        const unsigned m = len + (unsigned)std::ceil(radius);
        if (m < 3)
            return;
        BlurFloats.Resize(2 * (UPInt)m);
        float* f = BlurFloats.GetDataPtr();
        for (unsigned l = 0; l < lines; ++l) {
            UByte* p = data + l * lineStep;
            for (unsigned i = 0; i < m; ++i)
                f[i] = i < len ? (float)p[(UPInt)i * sampleStep] : 0.0f;
            BlurLine(f, m, radius);
            for (unsigned i = 0; i < len; ++i) {
                // Results are rounded and clamped to 0..255.
                float v = f[i] + 0.5f;
                p[(UPInt)i * sampleStep] = (UByte)(v <= 0 ? 0 : v >= 255 ? 255 : (int)v);
            }
        }
    };
    pass(h, w, rx, pitch, 1);
    pass(w, h, ry, 1, pitch);
}

// Pixels scale about the pivot: s=2 with pivot 2 turns 100 into 198 and 1 into 1, and results are
// clamped to 0..255.
void GMvGlyphRasterCache::ApplyStrength(UByte* data, unsigned pitch, unsigned w, unsigned h, float s, int pivot)
{
    for (unsigned y = 0; y < h; ++y) {
        UByte* p = data + (UPInt)y * pitch;
        for (unsigned x = 0; x < w; ++x) {
            int v = pivot + (int)(s * (p[x] - pivot) + 0.5f);
            p[x] = (UByte)(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}
