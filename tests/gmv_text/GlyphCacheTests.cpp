// The glyph raster cache: texture and band layout, glyph parameters, glyphs
// rendered into textures through the staging image, space reuse, in-use
// protection, lost textures and the filters.
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvGlyphRasterCache.h"
#include "TextRenderFakes.h"

#include <gtest/gtest.h>

using namespace TextTest;

namespace {

struct CacheFixture
{
    GPtr<FakeRenderer> Renderer = GPtr<FakeRenderer>::Adopt(new FakeRenderer());
    GPtr<GMvFontResource> Font = GPtr<GMvFontResource>::Adopt(
        new GMvFontResource(GPtr<GMvFont>::Adopt(new GMvEmptyFont("Boxes", 0)), (GMvMovieDefImpl*)nullptr));
    GPtr<GMvShapeBase> Box = GPtr<GMvShapeBase>::Adopt(BoxGlyph({GRectF(0, -512, 512, 0)}));
    GMvGlyphRasterCache Cache;

    GMvGlyphKey Key(UInt16 glyph, UByte size, UByte blurX = 0, UByte blurY = 0, UByte flags = 0)
    {
        GMvGlyphKey k;
        k.Font = Font;
        k.GlyphIndex = glyph;
        k.FontSize = size;
        k.Flags = flags;
        k.BlurX = blurX;
        k.BlurY = blurY;
        k.BlurStrength = 16;
        return k;
    }
    GMvGlyphRasterCache::GlyphNode* Get(const GMvGlyphKey& k, const GMvShapeBase* shape = nullptr)
    {
        return Cache.GetGlyph(Renderer, k, false, shape ? shape : Box.GetPtr(), UInt16(k.FontSize * 16), nullptr);
    }
};

} // namespace

TEST(GMvGlyphRasterCache, TexturesAndBandsAreLaidOutFromTheConfig)
{
    struct Case { unsigned w, h, count, slot; unsigned texW, texH, textures, bands, lastBand; } cases[] = {
        {1024, 1024, 1, 48, 1024, 1024, 1, 21, 64},
        {1000, 50, 40, 16, 1024, 64, 32, 4, 16},
        {10, 100, 2, 48, 64, 128, 2, 2, 80},
    };
    for (const Case& c : cases) {
        GMvGlyphRasterCache cache;
        cache.Init(c.w, c.h, c.count, c.slot, 2, 256, 512);
        EXPECT_EQ(cache.GetTexWidth(), c.texW);
        EXPECT_EQ(cache.GetTexHeight(), c.texH);
        EXPECT_EQ(cache.GetNumTextures(), c.textures);
        GMvGlyphSlotAllocator& slots = cache.GetSlots();
        EXPECT_EQ(slots.GetBandsPerTexture(), c.bands);
        EXPECT_EQ(slots.GetBandCount(), c.bands * c.textures);
        const GMvGlyphSlotAllocator::GlyphBand* last = slots.GetBand(c.bands - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ((unsigned)last->Height, c.lastBand);
        EXPECT_EQ(cache.GetStagingImage()->Width, 256u);
    }
}

TEST(GMvGlyphRasterCache, GlyphParametersShrinkTallAndBlurredGlyphs)
{
    GMvGlyphRasterCache cache;
    cache.Init(1024, 1024, 1, 48, 2, 256, 512);
    struct Case
    {
        const char* what;
        SInt32 size;
        float height;
        UByte flags, blurX, blurY;
        UInt16 raster, texture;
        UByte keyFlags, keyBlurY;
    } cases[] = {
        {"plain", 32, 1024, 0x03, 0, 0, 512, 256, 0x03, 0},
        // 100 pixels do not fit 48 - 4 - 2 = 42: scaled by 0.42, no fitting.
        {"tall", 100, 1024, 0x03, 0, 0, 672, 108, 0x01, 0},
        // A blur of 1.25 pixels renders the glyph 1 / 1.25 as large for a radius of 1.
        {"blurred", 20, 1024, 0x00, 0, 20, 256, 204, 0x00, 20},
        {"exact size keeps the scale", 20, 1024, 0x01, 0, 20, 320, 256, 0x01, 20},
        {"fine blur keeps the scale", 20, 1024, 0x80, 0, 20, 320, 256, 0x80, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GMvGlyphFilterParams f;
        f.Flags = c.flags;
        f.BlurX = c.blurX;
        f.BlurY = c.blurY;
        GMvGlyphKey key;
        UInt16 raster = 0, texture = 0;
        // The glyph is drawn at its own size here (no snapping enlargement).
        cache.ComputeGlyphParams((float)c.size, c.size, 1.0f, c.height, f, &key, &raster, &texture);
        EXPECT_EQ(key.FontSize, c.size);
        EXPECT_EQ(raster, c.raster);
        EXPECT_EQ(texture, c.texture);
        EXPECT_EQ(key.Flags, c.keyFlags);
        EXPECT_EQ(key.BlurY, c.keyBlurY);
    }
}

TEST(GMvGlyphRasterCache, GlyphsAreRenderedOnceAndUploadedInOneCall)
{
    CacheFixture f;
    f.Cache.Init(256, 256, 1, 48, 2, 256, 512);
    // A half-em box at 32 pixels: 16 x 16 pixels above the baseline; its
    // right and bottom edges end on pixel 16, which the bounds include.
    GMvGlyphRasterCache::GlyphNode* node = f.Get(f.Key(1, 32));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Width, 17 + 4);
    EXPECT_EQ(node->Height, 17 + 4);
    EXPECT_EQ(f.Cache.GetPendingCount(), 1u);
    ASSERT_EQ(f.Renderer->Textures.size(), 1u);
    FakeTexture* tex = f.Renderer->Textures[0];
    EXPECT_EQ(tex->Format, (int)GImageBase::Image_A_8);
    EXPECT_EQ(f.Cache.GetNodeTexture(node), tex);

    // The same key again: nothing new is rendered.
    EXPECT_EQ(f.Get(f.Key(1, 32)), node);
    EXPECT_EQ(f.Cache.GetPendingCount(), 1u);
    GMvGlyphRasterCache::GlyphNode* other = f.Get(f.Key(2, 32));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, node);

    f.Cache.UpdateTextures(f.Renderer);
    EXPECT_EQ(tex->UpdateCalls, 1);
    EXPECT_EQ(tex->Updates.size(), 2u);
    EXPECT_EQ(f.Cache.GetPendingCount(), 0u);
    // The glyph origin in the texture; the box covers 16 pixels right and up of it.
    const int ox = node->OriginX, oy = node->OriginY;
    EXPECT_EQ(tex->At(ox + 1, oy - 1), 255);
    EXPECT_EQ(tex->At(ox + 15, oy - 15), 255);
    EXPECT_EQ(tex->At(ox + 17, oy - 8), 0);
    EXPECT_EQ(tex->At(ox + 8, oy + 1), 0);
    EXPECT_EQ(tex->At(node->X, node->Y), 0);  // the padding
}

// An outline hinted at one pixel size (no font of the player makes one yet)
// is scaled by b / (size x 320) instead of b / 16384: the half-em box hinted
// at 16 pixels covers 512 x 512 / (16 x 320) = 51.2 pixels at 32 pixels.
TEST(GMvGlyphRasterCache, OutlinesHintedAtOneSizeAreScaledForIt)
{
    CacheFixture f;
    f.Cache.Init(256, 256, 1, 64, 2, 256, 512);
    GPtr<GMvShapeBase> hinted = GPtr<GMvShapeBase>::Adopt(BoxGlyph({GRectF(0, -512, 512, 0)}));
    hinted->SetHintingSize(16);
    GMvGlyphRasterCache::GlyphNode* plain = f.Get(f.Key(1, 32));
    GMvGlyphRasterCache::GlyphNode* node = f.Get(f.Key(2, 32), hinted);
    ASSERT_TRUE(plain && node);
    EXPECT_EQ(plain->Width, 17 + 4);
    EXPECT_EQ(node->Width, 52 + 4);   // columns 0 to 51
    EXPECT_EQ(node->Height, 53 + 4);  // rows -52 to 0: the baseline row is included
}

TEST(GMvGlyphRasterCache, EmptyOutlinesAndBitmapsGetTheirRectangles)
{
    CacheFixture f;
    f.Cache.Init(256, 256, 1, 48, 2, 256, 512);
    GPtr<GMvShapeBase> space = GPtr<GMvShapeBase>::Adopt(BoxGlyph({}));
    GMvGlyphRasterCache::GlyphNode* node = f.Get(f.Key(3, 20, 0, 32), space);
    ASSERT_NE(node, nullptr);
    // Padding 2 and a blur radius of 2 rows: (2 mx + 1) x (2 my + 1).
    EXPECT_EQ(node->Width, 5);
    EXPECT_EQ(node->Height, 9);

    // No outline and no bitmap: nothing to render.
    GMvGlyphKey k = f.Key(4, 20);
    EXPECT_EQ(f.Cache.GetGlyph(f.Renderer, k, true, nullptr, 320, nullptr), nullptr);
}

TEST(GMvGlyphRasterCache, SlotsInUseAreNotEvicted)
{
    CacheFixture f;
    // One 64 x 64 texture of four bands of 16: room for sixteen 16-pixel glyphs.
    f.Cache.Init(64, 64, 1, 16, 0, 256, 256);
    GPtr<GMvShapeBase> full = GPtr<GMvShapeBase>::Adopt(BoxGlyph({GRectF(0, -1024, 1024, 0)}));
    std::vector<GMvGlyphRasterCache::GlyphNode*> nodes;
    for (UInt16 g = 0; g < 16; ++g) {
        GMvGlyphRasterCache::GlyphNode* n = f.Get(f.Key(g, 15), full);
        ASSERT_NE(n, nullptr) << g;
        n->Slot->Flags |= GMvGlyphSlotAllocator::GlyphSlot::Flag_InUse;
        nodes.push_back(n);
    }
    EXPECT_EQ(f.Get(f.Key(99, 15), full), nullptr);  // everything is about to be drawn
    EXPECT_EQ(f.Cache.GetSlots().GetGlyphCount(), 16u);

    f.Cache.UnlockSlots();
    GMvGlyphRasterCache::GlyphNode* late = f.Get(f.Key(99, 15), full);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(f.Cache.GetSlots().GetGlyphCount(), 16u);  // one glyph gave way
    // The first glyph (least recently used) went; the last stays.
    EXPECT_EQ(f.Cache.GetSlots().FindGlyph(f.Key(0, 15)), nullptr);
    EXPECT_NE(f.Cache.GetSlots().FindGlyph(f.Key(15, 15)), nullptr);
}

TEST(GMvGlyphRasterCache, RemovedFontsAndLostTexturesForgetTheirGlyphs)
{
    CacheFixture f;
    // Two textures of two 32-pixel bands; 30-pixel glyphs fill a band each.
    f.Cache.Init(64, 64, 2, 32, 0, 256, 256);
    GPtr<GMvShapeBase> full = GPtr<GMvShapeBase>::Adopt(BoxGlyph({GRectF(0, -1024, 2048, 0)}));
    for (UInt16 g = 0; g < 4; ++g)
        ASSERT_NE(f.Get(f.Key(g, 30), full), nullptr) << g;
    ASSERT_EQ(f.Renderer->Textures.size(), 2u);
    ASSERT_EQ(f.Cache.GetPendingCount(), 4u);

    // Texture 0 loses its contents: its glyphs and queued updates go, texture
    // 1's updates stay in order; the texture itself stays.
    f.Renderer->Textures[0]->Fire(GTexture::ChangeHandler::Event_DataLost);
    EXPECT_EQ(f.Cache.GetSlots().GetGlyphCount(), 2u);
    ASSERT_EQ(f.Cache.GetPendingCount(), 2u);
    EXPECT_EQ(f.Cache.GetPending(0).TextureIndex, 1);
    EXPECT_LT(f.Cache.GetPending(0).SrcLeft + f.Cache.GetPending(0).SrcTop * 1000,
              f.Cache.GetPending(1).SrcLeft + f.Cache.GetPending(1).SrcTop * 1000);
    EXPECT_EQ(f.Cache.GetTexture(0), f.Renderer->Textures[0]);
    // Released by the renderer: the entry is emptied and the handler removed.
    f.Renderer->Textures[1]->Fire(GTexture::ChangeHandler::Event_RendererReleased);
    EXPECT_EQ(f.Cache.GetTexture(1), nullptr);
    EXPECT_TRUE(f.Renderer->Textures[1]->Handlers.empty());
    EXPECT_EQ(f.Cache.GetSlots().GetGlyphCount(), 0u);

    // A font's glyphs go with it.
    ASSERT_NE(f.Get(f.Key(7, 30), full), nullptr);
    EXPECT_EQ(f.Cache.GetSlots().GetGlyphCount(), 1u);
    f.Cache.RemoveFont(f.Font);
    EXPECT_EQ(f.Cache.GetSlots().GetGlyphCount(), 0u);
}

TEST(GMvGlyphRasterCache, AFullStagingImageIsUploadedFirst)
{
    CacheFixture f;
    // Staging of 24 x 24: one 20 x 20 glyph a shelf.
    f.Cache.Init(256, 256, 1, 48, 2, 24, 24);
    ASSERT_NE(f.Get(f.Key(1, 32)), nullptr);
    FakeTexture* tex = f.Renderer->Textures[0];
    EXPECT_EQ(tex->UpdateCalls, 0);
    ASSERT_NE(f.Get(f.Key(2, 32)), nullptr);
    EXPECT_EQ(tex->UpdateCalls, 1);  // glyph 1 went up to make room
    ASSERT_EQ(f.Cache.GetPendingCount(), 1u);
    EXPECT_EQ(f.Cache.GetPending(0).SrcLeft, 0);
    EXPECT_EQ(f.Cache.GetPending(0).SrcTop, 0);

    // A texture that cannot be made leaves no key cached without its image.
    CacheFixture g;
    g.Cache.Init(256, 256, 1, 48, 2, 256, 256);
    g.Renderer->FailCreate = true;
    EXPECT_EQ(g.Get(g.Key(1, 32)), nullptr);
    EXPECT_EQ(g.Cache.GetSlots().GetGlyphCount(), 0u);
}

// A staging width of 254 makes a 256-pixel-wide staging image: glyphs are
// cut at the image's width, and one wider than the configured width still
// gets a shelf of its own.
TEST(GMvGlyphRasterCache, WideGlyphsAreCutAtTheStagingImagesWidth)
{
    CacheFixture f;
    f.Cache.Init(512, 512, 1, 48, 2, 254, 512);
    ASSERT_EQ(f.Cache.GetStagingImage()->Width, 256u);
    // Eight ems of box at 32 pixels: 257 columns with its right edge, 261 with
    // the padding.
    GPtr<GMvShapeBase> wide = GPtr<GMvShapeBase>::Adopt(BoxGlyph({GRectF(0, -512, 8192, 0)}));
    GMvGlyphRasterCache::GlyphNode* node = f.Get(f.Key(1, 32), wide);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Width, 256);
    GMvGlyphRasterCache::GlyphNode* next = f.Get(f.Key(2, 32), wide);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(f.Cache.GetPendingCount(), 2u);
    EXPECT_EQ(f.Cache.GetPending(0).SrcRight, 256);
    EXPECT_EQ(f.Cache.GetPending(1).SrcLeft, 0);
    EXPECT_EQ(f.Cache.GetPending(1).SrcTop, (int)node->Height);  // the next shelf

    f.Cache.UpdateTextures(f.Renderer);
    FakeTexture* tex = f.Renderer->Textures[0];
    // Glyph column 253 lands in the image's last column, 255.
    EXPECT_EQ(node->OriginX + 253, node->X + 255);
    EXPECT_EQ(tex->At(node->OriginX + 253, node->OriginY - 8), 255);
}

// A staging image narrower than the padding keeps only padding columns of
// a glyph: nothing of the glyph is written, in the rectangle or beside it.
TEST(GMvGlyphRasterCache, AStagingImageNarrowerThanThePaddingTakesNoGlyphColumns)
{
    CacheFixture f;
    f.Cache.Init(256, 256, 1, 48, 8, 1, 256);
    const GImage* staging = f.Cache.GetStagingImage();
    ASSERT_EQ(staging->Width, 4u);
    // Plain, blurred and stretched for the LCD filter.
    for (const GMvGlyphKey& k : {f.Key(1, 32), f.Key(2, 32, 48, 48), f.Key(3, 32, 0, 0, GMvGlyphKey::FlagStretch)}) {
        GMvGlyphRasterCache::GlyphNode* node = f.Get(k);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Width, 4);
    }
    for (unsigned y = 0; y < staging->Height; ++y)
        for (unsigned x = 0; x < staging->Width; ++x)
            ASSERT_EQ(staging->pData[(UPInt)y * staging->Pitch + x], 0) << x << "," << y;
}

TEST(GMvGlyphRasterCache, BlurStrengthKnockoutAndLcdFilter)
{
    // Strength around the pivot: 16 keeps, 32 doubles away from it, 8 halves toward 0.
    struct Case { float s; int pivot; UByte in, out; } cases[] = {
        {1.0f, 2, 100, 100}, {2.0f, 2, 100, 198}, {2.0f, 2, 200, 255}, {2.0f, 2, 0, 0}, {2.0f, 2, 1, 1}, {0.5f, 0, 100, 50},
    };
    for (const Case& c : cases) {
        UByte v = c.in;
        GMvGlyphRasterCache::ApplyStrength(&v, 1, 1, 1, c.s, c.pivot);
        EXPECT_EQ(v, c.out) << c.s << " " << int(c.in);
    }

    // The LCD filter spreads a sample over five and never overflows.
    GMvGlyphRasterCache cache;
    UByte src[12] = {0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
    UByte dst[12] = {};
    cache.LcdFilterRow(src, dst, 12);
    EXPECT_GT(dst[5], dst[4]);
    EXPECT_GT(dst[4], dst[3]);
    EXPECT_EQ(dst[4], dst[6]);
    EXPECT_EQ(dst[3], dst[7]);
    EXPECT_EQ(dst[2], 0);
    UByte flat[12], out[12] = {};
    std::fill(flat, flat + 12, 255);
    cache.LcdFilterRow(flat, out, 12);
    EXPECT_LE(out[6], 255);
    EXPECT_GE(out[6], 250);

    // Blurs spread coverage and keep a flat area flat.
    for (bool fine : {false, true}) {
        UByte img[9 * 9] = {};
        img[4 * 9 + 4] = 255;
        if (fine)
            cache.RecursiveBlur(img, 9, 9, 9, 2.0f, 2.0f);
        else
            cache.StackBlur(img, 9, 9, 9, 2, 2);
        EXPECT_LT(img[4 * 9 + 4], 255) << fine;
        EXPECT_GT(img[4 * 9 + 5], 0) << fine;
        EXPECT_EQ(img[4 * 9 + 3], img[4 * 9 + 5]) << fine;
        EXPECT_EQ(img[0], 0) << fine;
        UByte solid[6 * 6];
        std::fill(solid, solid + 36, 200);
        cache.StackBlur(solid, 6, 6, 6, 2, 2);
        EXPECT_EQ(solid[14], 200);
    }
    // A fine blur along y alone still runs the x pass, at the least radius 0.62.
    UByte one[9 * 9] = {};
    one[4 * 9 + 4] = 255;
    cache.RecursiveBlur(one, 9, 9, 9, 0.0f, 0.3125f);
    EXPECT_GT(one[4 * 9 + 3], 0);
    EXPECT_EQ(one[4 * 9 + 3], one[4 * 9 + 5]);
}

TEST(GMvGlyphRasterCache, BlurredGlyphsGrowByTheirRadiusAndKnockOutTheirCore)
{
    CacheFixture f;
    f.Cache.Init(256, 256, 1, 48, 2, 256, 256);
    // Blur of 2 pixels each way: margins of 4.
    GMvGlyphRasterCache::GlyphNode* soft = f.Get(f.Key(1, 32, 32, 32));
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->Width, 17 + 8);
    GMvGlyphRasterCache::GlyphNode* knocked = f.Get(f.Key(1, 32, 32, 32, GMvGlyphKey::FlagKnockout));
    ASSERT_NE(knocked, nullptr);
    // Knockout without blur changes nothing.
    GMvGlyphRasterCache::GlyphNode* plain = f.Get(f.Key(1, 32, 0, 0, GMvGlyphKey::FlagKnockout));
    ASSERT_NE(plain, nullptr);
    f.Cache.UpdateTextures(f.Renderer);
    FakeTexture* tex = f.Renderer->Textures[0];
    auto at = [&](GMvGlyphRasterCache::GlyphNode* n, int dx, int dy) { return tex->At(n->OriginX + dx, n->OriginY + dy); };
    EXPECT_GT(at(soft, 8, -8), 200);      // the middle of the box
    EXPECT_GT(at(soft, 17, -8), 0);       // blurred past its edge
    EXPECT_LT(at(knocked, 8, -8), 40);    // the core is knocked out
    EXPECT_GT(at(knocked, 17, -8), 0);    // the halo stays
    EXPECT_EQ(at(plain, 8, -8), 255);
}
