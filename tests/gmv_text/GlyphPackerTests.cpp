// Glyph packing at bind time: with font packing parameters on the loader,
// the glyphs of a movie's fonts are drawn into alpha textures and the fonts
// get texture glyph records (equal outlines sharing one place); without the
// parameters, or over the glyph count limit, fonts stay as they are.
#include "gmv_loader/LoaderFixture.h"

#include "Gmv/Kernel/GImage.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontParams.h"
#include "Gmv/Text/GMvTextDocView.h"
#include "Gmv/Text/GMvTextTagLoaders.h"

#include "TextRenderFakes.h"

#include <cmath>

using namespace qv::swf;

namespace {

// "a" and "c" are the same box, "b" a taller one; "d" has no outline.
FontDesc PackedFont(const std::string& name)
{
    FontDesc d;
    d.name = name;
    d.glyphs.resize(4);
    d.glyphs[0].Box(0, -512, 512, 0);
    d.glyphs[1].Box(0, -1024, 256, 0);
    d.glyphs[2].Box(0, -512, 512, 0);
    d.codes = {'a', 'b', 'c', 'd'};
    d.advances = {600, 300, 600, 300};
    d.ascent = 900;
    d.descent = 200;
    return d;
}

// Textures that take images (the packed glyph textures).
class ImageTexture : public TextTest::FakeTexture
{
public:
    using FakeTexture::FakeTexture;
    bool InitTexture(GImageBase*, int, int) override { return true; }
};

class ImageRenderer : public TextTest::FakeRenderer
{
public:
    GTexture* CreateTexture() override
    {
        ImageTexture* t = new ImageTexture(this);
        t->AddRef();
        Textures.push_back(t);
        return t;
    }
};

class GlyphPackerTest : public LoaderTest
{
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        ASSERT_TRUE(GMv_RegisterTextTagLoaders());
    }
    GPtr<GMvMovieDefImpl> LoadFonts(GMvFontPackParams* params, std::initializer_list<const char*> names)
    {
        Loader->SetState(GMvState::State_FontPackParams, params);
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameCount(1);
        uint16_t id = 1;
        for (const char* name : names)
            m.Add(kDefineFont2, tags::DefineFontFull(id++, PackedFont(name)));
        return Load(Write("packed" + std::to_string(++Loads) + ".swf", m.ShowFrame().End().Build()));
    }
    static GMvTextureGlyphData* Packed(GMvMovieDefImpl* def, const char* name)
    {
        // The look-up hands out a reference; the definition keeps the font
        // (and its glyph data) alive after ours is dropped.
        GPtr<GMvFontResource> font = GPtr<GMvFontResource>::Adopt(def->GetFontResource(name, 0, nullptr));
        return font ? font->GetTextureGlyphData() : nullptr;
    }
    // The alpha image of a glyph's texture and the coverage at a point given
    // in the glyph's own pixels (from its origin) at the nominal size.
    static int CoverageAt(const GMvTextureGlyph& g, const GMvTextureGlyphData& data, float x, float y)
    {
        GMvResource* res = g.ImageHandle.GetResourcePtr();
        GImage* image = res ? static_cast<GMvImageResource*>(res)->GetImage() : nullptr;
        if (!image)
            return -1;
        const int px = (int)std::floor(g.UvOrigin[0] * data.TextureWidth + x);
        const int py = (int)std::floor(g.UvOrigin[1] * data.TextureHeight + y);
        if (px < 0 || py < 0 || px >= (int)image->Width || py >= (int)image->Height)
            return -2;
        return image->GetScanline((UInt32)py)[px];
    }
    int Loads = 0;
};

}  // namespace

TEST_F(GlyphPackerTest, GlyphsAreDrawnIntoTexturesAndEqualOutlinesShareTheirPlace)
{
    GPtr<GMvFontPackParams> params = GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams());
    params->NominalSize = 48;  // 1536 glyph units to 48 pixels: the 512-unit box is 16 pixels
    params->PadPixels = 2;
    params->TextureWidth = params->TextureHeight = 128;
    GPtr<GMvMovieDefImpl> def = LoadFonts(params, {"Packed"});
    ASSERT_TRUE(def) << Log->All();
    GMvTextureGlyphData* data = Packed(def, "Packed");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->NominalSize, 48u);
    EXPECT_FLOAT_EQ(data->GetTextureGlyphScale(), 32.0f);
    EXPECT_EQ(data->GetTextureCount(), 1u);

    const GMvTextureGlyph &a = data->GetTextureGlyph(0), &b = data->GetTextureGlyph(1), &c = data->GetTextureGlyph(2);
    ASSERT_NE(a.ImageHandle.GetResourcePtr(), nullptr);
    ASSERT_NE(b.ImageHandle.GetResourcePtr(), nullptr);
    EXPECT_EQ(data->GetTextureGlyph(3).ImageHandle.GetResourcePtr(), nullptr) << "no outline, no texture";
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(c.UvBounds[i], a.UvBounds[i]) << "c is drawn where a is";
    EXPECT_FALSE(a.UvBounds[0] == b.UvBounds[0] && a.UvBounds[1] == b.UvBounds[1]);

    // The 16-pixel box of "a" with 2 pixels of padding: 20 pixels a side.
    EXPECT_NEAR((a.UvBounds[2] - a.UvBounds[0]) * 128, 20.0f, 1.0f);
    EXPECT_NEAR((a.UvBounds[3] - a.UvBounds[1]) * 128, 20.0f, 1.0f);
    // Covered inside the outline (which lies above the origin), empty in the padding.
    EXPECT_EQ(CoverageAt(a, *data, 8, -8), 255);
    EXPECT_EQ(CoverageAt(a, *data, -1.5f, -8), 0);
    EXPECT_EQ(CoverageAt(b, *data, 4, -30), 255) << "the tall box reaches 32 pixels up";
    EXPECT_EQ(CoverageAt(b, *data, 4, -33.5f), 0);
}

TEST_F(GlyphPackerTest, WhatIsPackedFollowsTheParameters)
{
    // Without parameters nothing is packed.
    GPtr<GMvMovieDefImpl> plain = LoadFonts(nullptr, {"One"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(Packed(plain, "One"), nullptr);

    // Over the glyph count limit a font is left alone.
    GPtr<GMvFontPackParams> limited = GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams());
    limited->GlyphCountLimit = 3;
    GPtr<GMvMovieDefImpl> def = LoadFonts(limited, {"Two"});
    ASSERT_TRUE(def);
    EXPECT_EQ(Packed(def, "Two"), nullptr);

    // Separate textures: each font on its own texture; shared: one for both.
    struct Case { bool separate; unsigned textures; } cases[] = {{true, 2}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separate);
        GPtr<GMvFontPackParams> params = GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams());
        params->TextureWidth = params->TextureHeight = 256;
        params->SeparateTextures = c.separate;
        GPtr<GMvMovieDefImpl> two = LoadFonts(params, {"Left", "Right"});
        ASSERT_TRUE(two);
        GMvTextureGlyphData *left = Packed(two, "Left"), *right = Packed(two, "Right");
        ASSERT_TRUE(left && right);
        const bool sameTexture = left->GetTextureGlyph(0).ImageHandle.GetResourcePtr() ==
                                 right->GetTextureGlyph(0).ImageHandle.GetResourcePtr();
        EXPECT_EQ(sameTexture, !c.separate);
        EXPECT_EQ(c.separate ? left->GetTextureCount() + right->GetTextureCount() : left->GetTextureCount(),
                  c.textures);
    }
}

TEST_F(GlyphPackerTest, TextIsDrawnFromThePackedTextures)
{
    GPtr<GMvFontPackParams> params = GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams());
    params->TextureWidth = params->TextureHeight = 128;
    GPtr<GMvMovieDefImpl> def = LoadFonts(params, {"Packed"});
    ASSERT_TRUE(def);
    GPtr<GMvFontResource> font = GPtr<GMvFontResource>::Adopt(def->GetFontResource("Packed", 0, nullptr));
    ASSERT_TRUE(font && font->GetTextureGlyphData());

    GMvFontHandle* handle = new GMvFontHandle(nullptr, font, "Packed");
    GPtr<GMvTextDocView> view = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(nullptr, nullptr, nullptr));
    GMvTextFormat format;
    format.InitByDefaultValues();
    format.SetFontHandle(handle);
    format.SetFontSize(20);  // under two thirds of the 48-pixel nominal size
    handle->Release();
    view->SetDefaultTextFormat(format);
    view->SetViewRect(GRectF(0, 0, 4000, 1000));
    view->SetText("babc");  // "a" and "c" away from the clipped left edge
    view->Format();

    GPtr<ImageRenderer> renderer = GPtr<ImageRenderer>::Adopt(new ImageRenderer());
    GPtr<GMvFontCacheManager> cache = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true));
    GMvTextDisplayEnv env;
    env.pRenderer = renderer;
    env.pFontCache = cache;
    env.ViewportMatrix = GMatrix2D::Scaling(0.05f, 0.05f);
    view->GetLineBuffer().Display(env, GMatrix2D(), GCxform(), true, GMvGlyphDisplayParams());

    // One run of four quads from the packed texture, none from the glyph cache's.
    GMvResource* packed = font->GetTextureGlyphData()->GetTextureGlyph(0).ImageHandle.GetResourcePtr();
    ASSERT_NE(packed, nullptr);
    GTexture* texture = static_cast<GMvImageResource*>(packed)->GetImageInfo()->GetTexture(renderer);
    ASSERT_EQ(renderer->Bitmaps.size(), 1u);
    EXPECT_EQ(renderer->Bitmaps[0].Texture, texture);
    ASSERT_EQ(renderer->Bitmaps[0].Quads.size(), 4u);
    // "a" at 20 pixels: its 512-unit box is 10 pixels (200 twips) wide, with the padding scaled along.
    const GRectF& a = renderer->Bitmaps[0].Quads[1].Coords;
    EXPECT_NEAR(a.Width(), 200.0f + 2 * 3 * 20.0f * 20.0f / 32.0f, 2.0f);
    EXPECT_EQ(renderer->Bitmaps[0].Quads[1].TextureCoords, renderer->Bitmaps[0].Quads[3].TextureCoords);
}

// A font of thousands of large glyphs, each on a texture of its own, took
// gigabytes: the textures of a movie are bounded in count and in bytes, and
// the glyphs past the bound stay without texture glyphs, said once.
TEST_F(GlyphPackerTest, GlyphTexturesStopAtTheirLimits)
{
    struct Case {
        UInt32 textureSize;
        int glyphs;
        int boxSide;  // glyph units: 1/32 pixel at the nominal size 48
        unsigned made;
        const char* warning;
    } cases[] = {
        {64, 300, 1400, 256,
         "need 300 textures of 64x64; glyph textures stop at 256 textures and 64 MiB, so 44 glyphs are drawn "
         "without them\n"},
        {1024, 70, 20000, 64,
         "need 70 textures of 1024x1024; glyph textures stop at 256 textures and 64 MiB, so 6 glyphs are drawn "
         "without them\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textureSize);
        GPtr<GMvFontPackParams> params = GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams());
        params->TextureWidth = params->TextureHeight = c.textureSize;
        Loader->SetState(GMvState::State_FontPackParams, params);
        FontDesc font;
        font.name = "Large";
        for (int g = 0; g < c.glyphs; ++g) {
            font.glyphs.emplace_back();
            font.glyphs.back().Box(0, -c.boxSide - g, c.boxSide, 0);  // no two outlines equal
            font.codes.push_back(uint16_t(0x4E00 + g));
            font.advances.push_back(uint16_t(c.boxSide));
        }
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameCount(1);
        m.Add(kDefineFont2, tags::DefineFontFull(1, font));
        GPtr<GMvMovieDefImpl> def = Load(Write("large" + std::to_string(c.textureSize) + ".swf",
                                               m.ShowFrame().End().Build()));
        ASSERT_TRUE(def) << Log->All();
        GMvTextureGlyphData* data = Packed(def, "Large");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetTextureCount(), c.made);
        int withTexture = 0;
        for (int g = 0; g < c.glyphs; ++g)
            withTexture += data->GetTextureGlyph(unsigned(g)).ImageHandle.GetResourcePtr() != nullptr;
        EXPECT_EQ(withTexture, int(c.made));
        EXPECT_TRUE(Log->Contains(std::string("Warning: the glyphs of this movie's fonts ") + c.warning,
                                  GMvLog::Log_Warning))
            << Log->All();
    }
}
