// The font cache manager and the line buffer's display: raster sizes, the
// raster or vector decision, the vector glyph cache with faux styles, text
// batches drawn as bitmap quads, shadows, renderer and font changes, clips,
// underlines, boxes of missing glyphs and still text.
#include "Gmv/Kernel/GMvLog.h"
#include "Gmv/Kernel/GStd.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvGlyphRasterCache.h"
#include "Gmv/Text/GMvTextLineBuffer.h"
#include "TextRenderFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TextTest;

namespace {

// Every glyph is a box of half an em above the baseline (0, -512) - (512, 0),
// except glyph 9, which is tall: the whole em and a quarter below.
class BoxFont : public GMvFont
{
public:
    BoxFont() : GMvFont(FF_HasLayout) { Ascent = 768; Descent = 256; }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    int GetGlyphIndex(UInt16 code) const override { return code; }
    bool IsHintedVectorGlyph(int, unsigned) const override { return Hinted; }
    bool IsHintedRasterGlyph(int, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(int i, unsigned size) override
    {
        ++ShapesMade;
        LastShapeSize = size;
        return BoxGlyph({Bounds(i)});
    }
    const GMvGlyphRaster* GetGlyphRaster(int, unsigned) override { return nullptr; }
    float GetAdvance(int) const override { return 512; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(int) const override { return 512; }
    float GetGlyphHeight(int i) const override { return Bounds(i).Height(); }
    GRectF& GetGlyphBounds(int i, GRectF* r) const override { *r = Bounds(i); return *r; }
    const char* GetName() const override { return "Box"; }
    static GRectF Bounds(int i) { return i == 9 ? GRectF(0, -1024, 512, 256) : GRectF(0, -512, 512, 0); }
    int ShapesMade = 0;
    bool Hinted = false;          // answers IsHintedVectorGlyph
    unsigned LastShapeSize = 999;  // the size GetGlyphShape was asked for last
};

class CountingLog : public GMvLog
{
public:
    void LogMessageVarg(unsigned, const char* fmt, va_list args) override
    {
        char buf[1024];
        G_vsprintf(buf, sizeof(buf), fmt, args);
        All += buf;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (size_t at = All.find(text); at != std::string::npos; at = All.find(text, at + 1))
            ++n;
        return n;
    }
    std::string All;
};

struct Scene
{
    GPtr<FakeRenderer> Renderer = GPtr<FakeRenderer>::Adopt(new FakeRenderer());
    GPtr<CountingLog> Log = GPtr<CountingLog>::Adopt(new CountingLog());
    GPtr<GMvFontCacheManager> Cache = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true));
    GPtr<BoxFont> Font = GPtr<BoxFont>::Adopt(new BoxFont());
    GPtr<GMvFontResource> Resource =
        GPtr<GMvFontResource>::Adopt(new GMvFontResource(Font, (GMvMovieDefImpl*)nullptr));
    GMvTextLineBuffer Lines;
    GMvTextDisplayEnv Env;

    Scene()
    {
        Env.pRenderer = Renderer;
        Env.pLog = Log;
        Env.pFontCache = Cache;
        Env.ViewportMatrix = GMatrix2D::Scaling(0.05f, 0.05f);  // 1 twip = 1/20 pixel
    }
    // One line of glyphs at a pixel size, each advancing by a width in twips.
    void AddLine(UPInt index, std::vector<int> glyphs, float size, SInt32 x, SInt32 y, UInt32 color,
                 SInt32 advance = 200, UInt32 fauxFlags = 0)
    {
        GMvFontHandle* handle = new GMvFontHandle(nullptr, Resource, "Box", fauxFlags);
        GMvTextLineBuffer::Line* line = Lines.InsertNewLine(index, (unsigned)glyphs.size(), 2, false);
        line->SetOffsetX(x);
        line->SetOffsetY(y);
        line->SetHeight(400);
        line->SetBaseline(300);
        line->SetWidth(advance * (SInt32)glyphs.size());
        GMvTextLineBuffer::GlyphInserter ins(line->GetGlyphs(), (unsigned)glyphs.size(), line->GetFormatData(), 2);
        for (size_t i = 0; i < glyphs.size(); ++i) {
            GMvTextLineBuffer::GlyphEntry* g = ins.AddGlyph();
            g->SetIndex(glyphs[i]);
            g->SetAdvance((float)advance);
            g->SetFontSize(size);
            g->SetLength(1);
            if (i == 0)
                ins.AddFormatData(GMvTextLineBuffer::GlyphEntry::Flag_Font | GMvTextLineBuffer::GlyphEntry::Flag_Color,
                                  handle, color, nullptr);
        }
        line->SetInitialized();
        handle->Release();
    }
    void Draw(const GMatrix2D& m = GMatrix2D(), const GMvGlyphDisplayParams& params = GMvGlyphDisplayParams(),
              bool nextFrame = true)
    {
        Lines.Display(Env, m, GCxform(), nextFrame, params);
    }
    UPInt Quads() const
    {
        UPInt n = 0;
        for (const auto& call : Renderer->Bitmaps)
            n += call.Quads.size();
        return n;
    }
    // A 64 x 64 raster texture and one line of 40 glyphs at 20 pixels: far
    // more than the texture holds.
    void OverfillRasterCache()
    {
        GMvFontCacheManager::TextureConfig config;
        config.TextureWidth = config.TextureHeight = 64;
        config.MaxSlotHeight = 32;
        Cache->SetTextureConfig(config);
        std::vector<int> many;
        for (int i = 100; i < 140; ++i)
            many.push_back(i);
        AddLine(0, many, 20, 0, 0, 0xFF000000u);
        Lines.SetVisibleRect(GRectF(0, 0, 40000, 2000));
    }
};

} // namespace

TEST(GMvFontCacheManager, RasterSizesAndTheRasterOrVectorChoice)
{
    struct Snap { unsigned in, out; } snaps[] = {{0, 0}, {1, 2}, {10, 16}, {12, 16}, {20, 26}, {200, 256}, {204, 256},
                                                  {205, 255}, {1000, 255}};
    for (const Snap& s : snaps)
        EXPECT_EQ(GMvFontCacheManagerImpl::SnapRasterSize(s.in), s.out) << s.in;

    GPtr<GMvFontCacheManager> fcm = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true));
    GMvGlyphDisplayParams exact;
    exact.Text.Flags |= GMvGlyphFilterParams::Flag_ExactSize;
    const GRectF em(0, -1024, 512, 0);
    // h = ceil(0) - floor(-n) + 1: 43 pixels at 42, 44 at 43; slots hold 48 - 2 x 2.
    EXPECT_TRUE(fcm->GetImpl()->IsRasterGlyph(em, 42, 1, exact, 1.0f));
    EXPECT_FALSE(fcm->GetImpl()->IsRasterGlyph(em, 43, 1, exact, 1.0f));
    EXPECT_TRUE(fcm->GetImpl()->IsRasterGlyph(em, 43, 1, exact, 1.5f));
    // Snapped: 30 pixels become 40 (41 high), 34 become 45.
    EXPECT_TRUE(fcm->GetImpl()->IsRasterGlyph(em, 30, 1, GMvGlyphDisplayParams(), 1.0f));
    EXPECT_FALSE(fcm->GetImpl()->IsRasterGlyph(em, 34, 1, GMvGlyphDisplayParams(), 1.0f));
    // Blurred text is always raster.
    GMvGlyphDisplayParams blurred;
    blurred.Text.BlurX = 16;
    EXPECT_TRUE(fcm->GetImpl()->IsRasterGlyph(em, 200, 1, blurred, 1.0f));
}

TEST(GMvFontCacheManager, VectorGlyphsAreBoundedAndFauxStyled)
{
    Scene s;
    GMvFontCacheManagerImpl* impl = s.Cache->GetImpl();
    GPtr<GMvShapeBase> plain = GPtr<GMvShapeBase>::Adopt(impl->GetGlyphShape(s.Resource, 1, 20, false, false, s.Log));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->ComputeBound(), GRectF(0, -512, 512, 0));
    GPtr<GMvShapeBase> again = GPtr<GMvShapeBase>::Adopt(impl->GetGlyphShape(s.Resource, 1, 20, false, false, s.Log));
    EXPECT_EQ(again.GetPtr(), plain.GetPtr());
    EXPECT_EQ(s.Font->ShapesMade, 1);
    EXPECT_EQ(impl->GetRegisteredFontCount(), 1u);

    // Italic slants the top right by tan(0.28) of the height; bold widens
    // by 0.045 x 512 glyph units on every side.
    GPtr<GMvShapeBase> italic = GPtr<GMvShapeBase>::Adopt(impl->GetGlyphShape(s.Resource, 1, 20, false, true, s.Log));
    GRectF ib = italic->ComputeBound();
    EXPECT_NEAR(ib.Right, 512 + 512 * std::tan(0.28f), 1.0f);
    EXPECT_NEAR(ib.Left, 0, 0.1f);
    GPtr<GMvShapeBase> bold = GPtr<GMvShapeBase>::Adopt(impl->GetGlyphShape(s.Resource, 1, 20, true, false, s.Log));
    GRectF bb = bold->ComputeBound();
    EXPECT_NEAR(bb.Left, -23.04f, 0.5f);
    EXPECT_NEAR(bb.Right, 535.04f, 0.5f);
    EXPECT_NEAR(bb.Top, -535.04f, 0.5f);
    EXPECT_EQ(impl->GetVectorGlyphCount(), 3u);

    // A disposed font leaves the caches.
    s.Resource = nullptr;
    EXPECT_EQ(impl->GetVectorGlyphCount(), 0u);
    EXPECT_EQ(impl->GetRegisteredFontCount(), 0u);
}

// An outline is asked for at its size only from a font with hinted glyphs
// (flag 0x20) that says the glyph is hinted at that size; else at size 0.
TEST(GMvFontCacheManager, HintedOutlinesAreAskedForAtTheirSize)
{
    Scene s;
    GMvFontCacheManagerImpl* impl = s.Cache->GetImpl();
    s.Font->Hinted = true;
    struct Case
    {
        UInt32 Flags;
        int Glyph;
        unsigned Expected;
    };
    const Case cases[] = {{GMvFont::FF_HasLayout, 1, 0},
                          {GMvFont::FF_HasLayout | GMvFont::FF_Device, 2, 0},
                          {GMvFont::FF_HasLayout | GMvFont::FF_HintedGlyphs, 3, 20}};
    for (const Case& c : cases) {
        s.Font->SetFontFlags(c.Flags);
        GPtr<GMvShapeBase> shape =
            GPtr<GMvShapeBase>::Adopt(impl->GetGlyphShape(s.Resource, c.Glyph, 20, false, false, s.Log));
        ASSERT_TRUE(shape);
        EXPECT_EQ(s.Font->LastShapeSize, c.Expected) << std::hex << c.Flags;
    }
}

TEST(GMvFontCacheManager, TheVectorCacheKeepsShapesUsedSinceTheLastAgeing)
{
    Scene s;
    s.Cache->SetMaxVectorCacheSize(2);
    s.Cache->SetTextureConfig(s.Cache->GetTextureConfig());
    GMvFontCacheManagerImpl* impl = s.Cache->GetImpl();
    auto shape = [&](int glyph) {
        return GPtr<GMvShapeBase>::Adopt(impl->GetGlyphShape(s.Resource, glyph, 20, false, false, s.Log));
    };
    // Without renderer events nothing is marked used: the oldest gives way.
    EXPECT_TRUE(shape(1) && shape(2) && shape(3));
    EXPECT_EQ(impl->GetVectorGlyphCount(), 2u);
    EXPECT_EQ(s.Font->ShapesMade, 3);
    EXPECT_TRUE(shape(3));
    EXPECT_EQ(s.Font->ShapesMade, 3);  // still cached
    EXPECT_TRUE(shape(1));
    EXPECT_EQ(s.Font->ShapesMade, 4);  // glyph 1 had gone

    // With renderer events, shapes used since the last ageing step stay: a
    // new one is refused, with one warning, until the renderer ages them.
    s.Renderer->Caps = 0x20000;
    GMvTextBatchContext ctx;
    ctx.pRenderer = s.Renderer;
    impl->VerifyTextBatch(nullptr, ctx, 1);
    ASSERT_EQ(s.Renderer->EventHandlers.size(), 1u);
    EXPECT_TRUE(shape(4) && shape(5));
    EXPECT_FALSE(shape(6));
    EXPECT_FALSE(shape(7));
    EXPECT_EQ(s.Log->Count("Increase vector glyph cache capacity"), 1);
    s.Renderer->FireEvent(0);
    EXPECT_TRUE(shape(6));
    EXPECT_EQ(impl->GetVectorGlyphCount(), 2u);
}

TEST(GMvFontCacheManager, AFullCacheIsWarnedAboutToTheFirstCallerWithALog)
{
    // Vector cache: the refusals without a log leave the warning for the
    // first refusal that has one.
    Scene s;
    s.Cache->SetMaxVectorCacheSize(2);
    s.Cache->SetTextureConfig(s.Cache->GetTextureConfig());
    s.Renderer->Caps = 0x20000;
    GMvFontCacheManagerImpl* impl = s.Cache->GetImpl();
    GMvTextBatchContext ctx;
    ctx.pRenderer = s.Renderer;
    impl->VerifyTextBatch(nullptr, ctx, 1);
    auto shape = [&](int glyph, GMvLog* log) {
        return GPtr<GMvShapeBase>::Adopt(impl->GetGlyphShape(s.Resource, glyph, 20, false, false, log));
    };
    EXPECT_TRUE(shape(1, s.Log) && shape(2, s.Log));
    EXPECT_FALSE(shape(3, nullptr));
    EXPECT_FALSE(shape(3, s.Log));
    EXPECT_FALSE(shape(4, s.Log));
    EXPECT_EQ(s.Log->Count("Increase vector glyph cache capacity"), 1);

    // Raster cache: a display without a log, then one with it.
    Scene tiny;
    tiny.OverfillRasterCache();
    tiny.Env.pLog = nullptr;
    tiny.Draw();
    tiny.Env.pLog = tiny.Log;
    tiny.Draw();
    tiny.Draw();
    EXPECT_EQ(tiny.Log->Count("Increase raster glyph cache capacity"), 1);
}

TEST(GMvTextLineDisplay, SmallGlyphsAreDrawnAsOneBatchOfQuads)
{
    Scene s;
    // Two lines: three glyphs at 12 px in red, two at 20 px in blue.
    s.AddLine(0, {1, 2, 1}, 12, 100, 0, 0xFFFF0000u);
    s.AddLine(1, {3, 4}, 20, 100, 400, 0xFF0000FFu);
    s.Lines.SetVisibleRect(GRectF(0, 0, 4000, 2000));
    s.Draw();
    ASSERT_EQ(s.Renderer->Bitmaps.size(), 1u);  // one texture, one layer
    const auto& call = s.Renderer->Bitmaps[0];
    ASSERT_EQ(call.Quads.size(), 5u);
    ASSERT_EQ(s.Renderer->Textures.size(), 1u);
    EXPECT_EQ(call.Texture, s.Renderer->Textures[0]);
    EXPECT_EQ(s.Renderer->Textures[0]->UpdateCalls, 1);
    // The first glyph: a 6 px box left of its origin at (100, 300) twips,
    // from 6 px up to the baseline; the red colour rides on the quad.
    std::vector<GRectF> red, blue;
    for (const auto& q : call.Quads)
        (q.Color.Raw == 0xFFFF0000u ? red : blue).push_back(q.Coords);
    ASSERT_EQ(red.size(), 3u);
    ASSERT_EQ(blue.size(), 2u);
    std::sort(red.begin(), red.end(), [](const GRectF& a, const GRectF& b) { return a.Left < b.Left; });
    // The quads take the glyph's padding too: at most 3 raster pixels (45 twips) around the ink.
    EXPECT_LE(red[0].Left, 100);
    EXPECT_GE(red[0].Left, 100 - 45);
    EXPECT_GE(red[0].Bottom, 300);
    EXPECT_LE(red[0].Bottom, 300 + 45);
    EXPECT_LE(red[0].Top, 300 - 120);
    EXPECT_GE(red[0].Top, 300 - 120 - 45);
    EXPECT_NEAR(red[1].Left - red[0].Left, 200, 0.01);  // the advance
    EXPECT_LE(blue[0].Top, 700 - 200);
    EXPECT_GE(blue[0].Top, 700 - 200 - 60);
    for (const auto& q : call.Quads) {
        EXPECT_GT(q.TextureCoords.Right, q.TextureCoords.Left);
        EXPECT_LE(q.TextureCoords.Right, 1.0f);
    }

    // Nothing changed: the batch is drawn again, nothing is rendered again.
    s.Draw();
    EXPECT_EQ(s.Renderer->Bitmaps.size(), 2u);
    EXPECT_EQ(s.Renderer->Textures[0]->UpdateCalls, 1);
    EXPECT_EQ(s.Quads(), 10u);
    EXPECT_TRUE(s.Renderer->LineStrips.empty());

    // A new renderer starts over with its own textures.
    GPtr<FakeRenderer> other = GPtr<FakeRenderer>::Adopt(new FakeRenderer());
    s.Env.pRenderer = other;
    s.Draw();
    ASSERT_EQ(other->Bitmaps.size(), 1u);
    EXPECT_EQ(other->Bitmaps[0].Quads.size(), 5u);
    ASSERT_EQ(other->Textures.size(), 1u);
    EXPECT_EQ(other->Bitmaps[0].Texture, other->Textures[0]);
}

TEST(GMvTextLineDisplay, ShadowsComeFirstAndLargeOrMissingGlyphsAreNotInTheBatch)
{
    Scene s;
    s.AddLine(0, {1, -1, 9, 2}, 40, 0, 0, 0xFF00FF00u);
    s.Lines.SetVisibleRect(GRectF(0, 0, 4000, 2000));
    GMvGlyphDisplayParams params;
    params.ShadowColor = 0x80000000u;
    params.ShadowOffsetX = 57;
    params.ShadowOffsetY = 57;
    params.Shadow.BlurX = params.Shadow.BlurY = 32;
    s.Draw(GMatrix2D(), params);
    // The tall glyph (51 pixels at 40) is a shape; the missing one a box.
    ASSERT_EQ(s.Renderer->Bitmaps.size(), 2u);
    const auto& shadow = s.Renderer->Bitmaps[0];
    const auto& text = s.Renderer->Bitmaps[1];
    EXPECT_EQ(text.Quads.size(), 2u);
    EXPECT_EQ(shadow.Quads.size(), 3u);  // the shadow layer takes every drawable glyph
    EXPECT_EQ(shadow.Quads[0].Color.Raw, 0x80000000u);
    EXPECT_EQ(text.Quads[0].Color.Raw, 0xFF00FF00u);
    ASSERT_EQ(s.Renderer->LineStrips.size(), 1u);
    EXPECT_EQ(s.Renderer->LineStrips[0], 4);

    // With the knockout bit the text layer is not made.
    Scene k;
    k.AddLine(0, {1, 2}, 12, 0, 0, 0xFF00FF00u);
    k.Lines.SetVisibleRect(GRectF(0, 0, 4000, 2000));
    params.Shadow.Flags |= GMvGlyphFilterParams::Flag_Knockout;
    k.Draw(GMatrix2D(), params);
    ASSERT_EQ(k.Renderer->Bitmaps.size(), 1u);
    EXPECT_EQ(k.Renderer->Bitmaps[0].Quads[0].Color.Raw, 0x80000000u);
}

TEST(GMvTextLineDisplay, FontsDisposedOrTexturesFullRebuildTheBatch)
{
    Scene s;
    s.AddLine(0, {1, 2, 3}, 12, 0, 0, 0xFF000000u);
    s.Lines.SetVisibleRect(GRectF(0, 0, 4000, 2000));
    s.Draw();
    ASSERT_TRUE(s.Lines.HasBatch());
    EXPECT_EQ(s.Quads(), 3u);
    // A texture that loses its contents: the next display renders again.
    s.Renderer->Textures[0]->Fire(GTexture::ChangeHandler::Event_DataLost);
    s.Draw();
    EXPECT_EQ(s.Quads(), 6u);
    EXPECT_EQ(s.Renderer->Textures[0]->UpdateCalls, 2);

    // A texture too small for the glyphs: they become shapes, warned about once.
    Scene tiny;
    tiny.OverfillRasterCache();
    tiny.Draw();
    tiny.Draw();
    EXPECT_LT(tiny.Quads(), 80u);
    EXPECT_EQ(tiny.Log->Count("Increase raster glyph cache capacity"), 1);
}

TEST(GMvTextLineDisplay, OverflowingTextIsClippedInTheStencil)
{
    Scene s;
    s.AddLine(0, {9, 9, 9}, 100, 0, 0, 0xFF000000u, 2500);  // 1000-twip shapes, the second straddles the view's end
    s.Lines.SetVisibleRect(GRectF(0, 0, 3000, 2000));
    s.Draw();
    // Mask 0, one end of submission, then masking off at the end.
    ASSERT_EQ(s.Renderer->MaskEvents.size(), 3u);
    EXPECT_EQ(s.Renderer->MaskEvents[0], 0);
    EXPECT_EQ(s.Renderer->MaskEvents[1], 10);
    EXPECT_EQ(s.Renderer->MaskEvents[2], 20);

    // Inside an open mask the clip is a nested level, removed again after.
    s.Renderer->MaskEvents.clear();
    s.Env.MaskLevel = 1;
    s.Draw();
    ASSERT_EQ(s.Renderer->MaskEvents.size(), 4u);
    EXPECT_EQ(s.Renderer->MaskEvents[0], 1);
    EXPECT_EQ(s.Renderer->MaskEvents[2], 2);

    // A rectangle wider than 16 bits is scaled into it.
    GMatrix2D m;
    GRectF out;
    GMvTextLineBuffer::FitRectTo16Bit(&m, GRectF(100, 50, 100 + 65534, 1050), &out);
    EXPECT_EQ(out, GRectF(0, 0, 32767, 1000));
    EXPECT_FLOAT_EQ(m.M[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m.M[1][1], 1.0f);
    EXPECT_FLOAT_EQ(m.M[0][2], 100);
    EXPECT_FLOAT_EQ(m.M[1][2], 50);
}

TEST(GMvTextLineDisplay, UnderlineStyles)
{
    // Pixels are text units here: a dotted line of 10 has dashes at 0-2, 4-6, 8-10;
    // every dash is whole, so one of 9 ends at 10 too. The columns are read
    // back from the decorations' drawing context, on the rows given.
    struct Case { unsigned style; float width; const char* row0; const char* row1; } cases[] = {
        {1, 10, "-##########-", "------------"},
        {2, 10, "-##########-", "-##########-"},
        {3, 10, "-##--##--##-", "------------"},
        {3, 9, "-##--##--##-", "------------"},
        {4, 10, "-#-#-#-#-#--", "------------"},
        {5, 10, "-#-#-#-#-#--", "--#-#-#-#-#-"},
        {6, 10, "------------", "------------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        GMvTextLineBuffer lines;
        lines.DrawUnderline(0, 0, 1, c.width, GRectF(-100, -100, 100, 100), c.style, 0xFF123456u, GMatrix2D(),
                            GMatrix2D());
        GMvDrawingContext* dc = lines.GetDecorations();
        ASSERT_NE(dc, nullptr) << "even a style that draws nothing makes the decorations";
        std::string rows[2];
        for (int row = 0; row < 2; ++row)
            for (int x = -1; x <= 10; ++x)
                rows[row] += dc->PointTest(GPointF(x + 0.5f, row + 0.5f), true) ? '#' : '-';
        EXPECT_EQ(rows[0], c.row0);
        EXPECT_EQ(rows[1], c.row1);
        const GMvFillStyleArray& fills = dc->GetShape()->GetFillStyleArray();
        ASSERT_EQ(fills.GetSize(), 1u);
        EXPECT_EQ(fills[0].GetColor().Raw, 0xFF123456u) << "a solid fill of the colour";
    }
    // The clip rectangle cuts the line.
    GMvTextLineBuffer lines;
    lines.DrawUnderline(-5, 0, 1, 10, GRectF(0, 0, 3, 100), 1, 0, GMatrix2D(), GMatrix2D());
    ASSERT_NE(lines.GetDecorations(), nullptr);
    EXPECT_EQ(lines.GetDecorations()->GetBounds(), GRectF(0, 0, 3, 1));
}

TEST(GMvTextLineDisplay, TheFirstDisplayIsNeverStill)
{
    // Not even at the identity matrix that a new buffer might take for its last.
    Scene s;
    s.Cache->SetSteadyCount(3);
    s.AddLine(0, {1, 2}, 12, 0, 0, 0xFF000000u);
    s.Lines.SetVisibleRect(GRectF(0, 0, 4000, 2000));
    s.Draw(GMatrix2D());
    EXPECT_EQ(s.Lines.GetStillFrames(), 0u);
    s.Draw(GMatrix2D());
    EXPECT_EQ(s.Lines.GetStillFrames(), 1u);
}

TEST(GMvTextLineDisplay, StillTextSnapsAfterItsSteadyFrames)
{
    Scene s;
    s.Cache->SetSteadyCount(3);
    s.AddLine(0, {1, 2}, 12, 0, 0, 0xFF000000u);
    s.Lines.SetVisibleRect(GRectF(0, 0, 4000, 2000));
    const GMatrix2D m = GMatrix2D::Translation(10, 10);
    auto lastQuadWidth = [&]() { return s.Renderer->Bitmaps.back().Quads[0].Coords.Width(); };
    s.Draw(m);  // first display: the matrix is new
    const float snappedSizeWidth = lastQuadWidth();  // 12 px drawn from the 16 px raster
    const int uploadsBefore = s.Renderer->Textures[0]->UpdateCalls;
    s.Draw(m);
    s.Draw(m);
    EXPECT_EQ(s.Lines.GetStillFrames(), 2u);
    EXPECT_EQ(s.Renderer->Textures[0]->UpdateCalls, uploadsBefore);  // reused
    s.Draw(m);  // third steady frame: snapping mode, one rebuild at the exact size
    EXPECT_EQ(s.Lines.GetStillFrames(), 3u);
    EXPECT_EQ(s.Renderer->Textures[0]->UpdateCalls, uploadsBefore + 1);
    const float exactWidth = lastQuadWidth();
    EXPECT_NE(exactWidth, snappedSizeWidth);
    s.Draw(m);
    EXPECT_EQ(s.Renderer->Textures[0]->UpdateCalls, uploadsBefore + 1);
    // Moving leaves the mode with a rebuild from the snapped sizes again.
    s.Draw(GMatrix2D::Translation(30, 10));
    EXPECT_EQ(s.Lines.GetStillFrames(), 0u);
    EXPECT_EQ(lastQuadWidth(), snappedSizeWidth);
}
