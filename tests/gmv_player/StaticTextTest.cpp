// Static text placed on a timeline: the glyph runs become line-buffer lines
// at construction, with the file's positions, sizes, colours and fonts; a
// missing font stops the building and an imported font is warned about once.
#include "PlayerFixture.h"

#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Player/Text/GMvStaticTextCharacter.h"
#include "Gmv/Text/GMvFontCacheManager.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "gmv_text/TextRenderFakes.h"

using namespace qv::swf;

namespace {

// Glyph boxes sit above the baseline (negative y is up): glyph 0 is 500 x 700 units, glyph 1 is
// 400 x 700. The advances are wider than the boxes.
FontDesc TwoGlyphFont()
{
    FontDesc font;
    font.name = "Runs";
    font.glyphs.resize(2);
    font.glyphs[0].Box(0, -700, 500, 0);
    font.glyphs[1].Box(0, -700, 400, 0);
    font.codes = {'a', 'b'};
    font.advances = {560, 460};
    font.ascent = 800;
    font.descent = 200;
    return font;
}

// Every run carries colour 0x11, 0x22, 0x33 with alpha 0x80 and a Y offset. The font and the X
// offset are optional, so a run can inherit the font or continue where the previous run ended.
// height is in twips: 240 is 12 pixels.
tags::TextRecord GlyphRun(bool font, uint16_t fontId, uint16_t height, bool x, int16_t xOffset, int16_t y,
                     std::vector<tags::TextGlyph> glyphs)
{
    tags::TextRecord r;
    r.hasFont = font;
    r.fontId = fontId;
    r.height = height;
    r.hasColor = true;
    r.r = 0x11;
    r.g = 0x22;
    r.b = 0x33;
    r.a = 0x80;
    r.hasX = x;
    r.x = xOffset;
    r.hasY = true;
    r.y = y;
    r.glyphs = std::move(glyphs);
    return r;
}

class StaticTextTest : public PlayerTest
{
protected:
    // A movie placing text 2 at depth 1 (and again at depth 2 when `twice`).
    GMvStaticTextCharacter* Place(const std::string& name, const Bytes& text, bool v2, bool twice = false,
                                  const std::vector<std::pair<uint16_t, Bytes>>& before = {})
    {
        // The "before" tags are written ahead of the text definition so the fonts or imports it
        // names are already defined.
        MovieWriter m = Movie(1);
        for (const auto& t : before)
            m.Add(t.first, t.second);
        m.Add(v2 ? kDefineText2 : kDefineText, text).Add(kPlaceObject2, tags::PlaceObject2(1, 2));
        if (twice)
            m.Add(kPlaceObject2, tags::PlaceObject2(2, 2));
        m.ShowFrame().End();
        Root = Play(name, m);
        if (!Root)
            return nullptr;
        const GMvDisplayList& list = Root->GetLevel0Movie()->GetDisplayList();
        EXPECT_EQ(list.GetCount(), twice ? 2u : 1u);
        // Returns the character at the first index of level 0's list, or null when playing failed
        // or that character is not static text.
        return list.GetCount() ? dynamic_cast<GMvStaticTextCharacter*>(list.GetCharacter(0)) : nullptr;
    }
    GPtr<GMvMovieRoot> Root;
};

}  // namespace

TEST_F(StaticTextTest, RunsBecomeLinesWithTheFilePositions)
{
    std::vector<tags::TextGlyph> many;
    // The glyphs alternate between index 0 and 1, so the last one, at index 254, is glyph 0.
    for (int i = 0; i < 255; ++i)  // a glyph record's count is one byte
        many.push_back({uint32_t(i & 1), 100});
    std::vector<tags::TextRecord> records = {
        GlyphRun(true, 1, 240, true, 100, 400, {{0, 200}, {1, -40}}),
        GlyphRun(true, 1, 250, false, 0, 800, {{1, 90}}),  // no XOffset: continues after the first run
        GlyphRun(false, 0, 0, false, 0, 1200, many),
    };
    Matrix m;
    m.translateX = 60;
    m.translateY = 20;
    Bytes text = tags::DefineText(2, {0, 4000, 0, 1600}, m, records, true);
    GMvStaticTextCharacter* ch = Place("runs.swf", text, true, false, {{kDefineFont2, tags::DefineFontFull(1, TwoGlyphFont())}});
    ASSERT_NE(ch, nullptr) << Log->All();

    const GMvTextLineBuffer& lines = ch->GetLineBuffer();
    ASSERT_EQ(lines.GetLineCount(), 3u);
    // The text rectangle in glyph space is the bounds moved back by the matrix.
    EXPECT_EQ(lines.GetVisibleRect(), GRectF(-60, -20, 3940, 1580));
    EXPECT_TRUE(lines.GetFlags() & GMvTextLineBuffer::Flag_DrawAllLines);

    struct Expect { SInt32 x, y; unsigned glyphs; bool shortForm; float size; bool fractional; };
    const Expect expect[] = {
        {160, 420, 2, true, 12.0f, false},
        {100 + 200 - 40 + 60, 820, 1, true, 12.5f, true},
        {100 + 200 - 40 + 90 + 60, 1220, 255, true, 12.5f, true},
    };
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GMvTextLineBuffer::Line* line = lines.GetLine(i);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->GetOffsetX(), expect[i].x);
        EXPECT_EQ(line->GetOffsetY(), expect[i].y);
        EXPECT_EQ(line->GetGlyphCount(), expect[i].glyphs);
        EXPECT_EQ(line->IsShortForm(), expect[i].shortForm);
        // Static text lines carry no measured width or height.
        EXPECT_EQ(line->GetWidth(), 0);
        EXPECT_EQ(line->GetHeight(), 0);
        const GMvTextLineBuffer::GlyphEntry& first = line->GetGlyphs()[0];
        EXPECT_FLOAT_EQ(first.GetFontSize(), expect[i].size);
        EXPECT_EQ(first.Has(GMvTextLineBuffer::GlyphEntry::Flag_FractionalSize), expect[i].fractional);
        EXPECT_TRUE(first.Has(GMvTextLineBuffer::GlyphEntry::Flag_FormatData));
        EXPECT_TRUE(first.Has(GMvTextLineBuffer::GlyphEntry::Flag_Font));
        EXPECT_TRUE(first.Has(GMvTextLineBuffer::GlyphEntry::Flag_Color));
        if (expect[i].glyphs > 1) {
            EXPECT_FALSE(line->GetGlyphs()[1].Has(GMvTextLineBuffer::GlyphEntry::Flag_FormatData));
        }

        GMvTextLineBuffer::GlyphIterator it(*line);
        ASSERT_NE(it.GetFont(), nullptr);
        ASSERT_NE(it.GetFont()->GetFontResource(), nullptr);
        EXPECT_STREQ(it.GetFont()->GetFontResource()->GetName(), "Runs");
        EXPECT_EQ(it.GetColor(), 0x80112233u);  // DefineText2 keeps the alpha
    }
    const GMvTextLineBuffer::GlyphEntry* g = lines.GetLine(0)->GetGlyphs();
    EXPECT_EQ(g[0].GetIndex(), 0);
    EXPECT_EQ(g[0].GetAdvance(), 200);
    EXPECT_EQ(g[1].GetIndex(), 1);
    EXPECT_EQ(g[1].GetAdvance(), -40);
    // A negative advance is stored with its own flag so that -40 reads back signed.
    EXPECT_TRUE(g[1].Has(GMvTextLineBuffer::GlyphEntry::Flag_NegativeAdvance));
    EXPECT_EQ(lines.GetLine(2)->GetGlyphs()[254].GetIndex(), 0);
    EXPECT_FALSE(Log->Contains("Error")) << Log->All();

    // Frame advancing is remembered for the next display.
    ch->AdvanceFrame(true, 0);
    EXPECT_TRUE(ch->GetTextFlags() & GMvStaticTextCharacter::Flag_FrameAdvanced);
    ch->AdvanceFrame(false, 0);
    EXPECT_FALSE(ch->GetTextFlags() & GMvStaticTextCharacter::Flag_FrameAdvanced);
}

// Run 0 becomes a line, font 9 is reported and ends the building, so run 2 never becomes a line.
TEST_F(StaticTextTest, AnUndefinedFontStopsTheBuildingAfterTheRunsMade)
{
    std::vector<tags::TextRecord> records = {
        GlyphRun(true, 1, 240, true, 0, 400, {{0, 200}}),
        GlyphRun(true, 9, 240, true, 0, 800, {{1, 90}}),   // font 9 does not exist
        GlyphRun(true, 1, 240, true, 0, 1200, {{1, 90}}),  // not reached
    };
    Bytes text = tags::DefineText(2, {0, 4000, 0, 1600}, Matrix(), records);
    GMvStaticTextCharacter* ch = Place("nofont.swf", text, false, false, {{kDefineFont2, tags::DefineFontFull(1, TwoGlyphFont())}});
    ASSERT_NE(ch, nullptr) << Log->All();
    EXPECT_EQ(ch->GetLineBuffer().GetLineCount(), 1u);
    EXPECT_TRUE(Log->Contains("Error: text style with undefined font; FontId = 9")) << Log->All();
    GMvTextLineBuffer::GlyphIterator it(*ch->GetLineBuffer().GetLine(0));
    // DefineText (not DefineText2) drops the record's 0x80 alpha and the colour becomes opaque.
    EXPECT_EQ(it.GetColor(), 0xFF112233u);  // DefineText colours are opaque
}

TEST_F(StaticTextTest, AnImportedFontIsWarnedAboutOncePerDefinition)
{
    // The library exports font 3 as RunsFont, which the main movie imports as font 1.
    MovieWriter lib = Movie(1);
    lib.Add(kDefineFont2, tags::DefineFontFull(3, TwoGlyphFont())).Add(kExportAssets, tags::ExportAssets({{3, "RunsFont"}}));
    lib.ShowFrame().End();
    ASSERT_TRUE(WriteFile(Dir + "/fontlib.swf", lib.Build()));

    Bytes text = tags::DefineText(2, {0, 4000, 0, 1600}, Matrix(), {GlyphRun(true, 1, 240, true, 0, 400, {{0, 200}})});
    // twice places the same text at a second depth, so the definition is built from twice while
    // the warning is logged once.
    GMvStaticTextCharacter* ch = Place("imports.swf", text, false, true,
                                       {{kImportAssets2, tags::ImportAssets2("fontlib.swf", {{1, "RunsFont"}})}});
    ASSERT_NE(ch, nullptr) << Log->All();
    EXPECT_EQ(ch->GetLineBuffer().GetLineCount(), 1u);
    unsigned warnings = 0;
    for (const auto& msg : Log->Messages)
        if (msg.second.find("Warning: static text uses imported font! FontId = 1, import name = RunsFont") !=
            std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1u) << Log->All();  // the second placement does not warn again
}

// Building stops at font 9 before the import check is finished, so each of the two placements
// repeats both the error and the warning.
TEST_F(StaticTextTest, ATextWhoseBuildingStoppedChecksItsImportedFontsInEveryInstance)
{
    MovieWriter lib = Movie(1);
    lib.Add(kDefineFont2, tags::DefineFontFull(3, TwoGlyphFont())).Add(kExportAssets, tags::ExportAssets({{3, "RunsFont"}}));
    lib.ShowFrame().End();
    ASSERT_TRUE(WriteFile(Dir + "/fontlib.swf", lib.Build()));

    // The imported font's run is made, the undefined font 9 stops the building.
    Bytes text = tags::DefineText(2, {0, 4000, 0, 1600}, Matrix(),
                                  {GlyphRun(true, 1, 240, true, 0, 400, {{0, 200}}),
                                   GlyphRun(true, 9, 240, true, 0, 800, {{1, 90}})});
    GMvStaticTextCharacter* ch = Place("importsstop.swf", text, false, true,
                                       {{kImportAssets2, tags::ImportAssets2("fontlib.swf", {{1, "RunsFont"}})}});
    ASSERT_NE(ch, nullptr) << Log->All();
    EXPECT_EQ(ch->GetLineBuffer().GetLineCount(), 1u);
    unsigned warnings = 0, errors = 0;
    for (const auto& msg : Log->Messages) {
        warnings += msg.second.find("Warning: static text uses imported font! FontId = 1, import name = RunsFont") !=
                    std::string::npos;
        errors += msg.second.find("Error: text style with undefined font; FontId = 9") != std::string::npos;
    }
    EXPECT_EQ(errors, 2u) << Log->All();
    EXPECT_EQ(warnings, 2u) << Log->All();  // the check was never finished: each placement makes it
}

TEST_F(StaticTextTest, TextIsDrawnFromTheGlyphCacheAtItsPlace)
{
    // Two red glyphs of 20 pixels at (100, 400) twips in glyph space, the
    // text placed 1000 twips right by its own matrix.
    Matrix m;
    m.translateX = 1000;
    // A height of 400 twips is 20 pixels. The two glyphs start at x 100 and x 400, 300 twips
    // apart.
    tags::TextRecord run = GlyphRun(true, 1, 400, true, 100, 400, {{0, 300}, {1, 300}});
    run.r = 0xFF;
    run.g = run.b = 0;
    run.a = 0xFF;
    Bytes text = tags::DefineText(2, {0, 2000, 0, 600}, m, {run}, true);
    GMvStaticTextCharacter* ch = Place("drawn.swf", text, true, false, {{kDefineFont2, tags::DefineFontFull(1, TwoGlyphFont())}});
    ASSERT_NE(ch, nullptr) << Log->All();

    GPtr<TextTest::FakeRenderer> renderer = GPtr<TextTest::FakeRenderer>::Adopt(new TextTest::FakeRenderer());
    GPtr<GMvFontCacheManager> cache = Loader->GetState<GMvFontCacheManager>(GMvState::State_FontCacheManager);
    ASSERT_TRUE(cache);  // the text library's, made through the hooks
    GMvTextDisplayEnv env;
    env.pRenderer = renderer;
    env.pFontCache = cache;
    // A scale of 0.05 maps twips to pixels, 20 twips to one pixel.
    env.ViewportMatrix = GMatrix2D::Scaling(0.05f, 0.05f);
    ch->DisplayText(env, GRectF(0, 0, 2000, 2000));
    ASSERT_EQ(renderer->Bitmaps.size(), 1u);
    const auto& call = renderer->Bitmaps[0];
    ASSERT_EQ(call.Quads.size(), 2u);
    // The world matrix carries the text matrix; quads are in glyph space.
    EXPECT_FLOAT_EQ(call.Matrix.M[0][2], 1000);
    for (const auto& q : call.Quads)
        EXPECT_EQ(q.Color.Raw, 0xFFFF0000u);
    // Glyph 0 is 500 x 700 glyph units: about 195 x 273 twips at 20 px, from x 100 up from y 400.
    GRectF a = call.Quads[0].Coords, b = call.Quads[1].Coords;
    if (a.Left > b.Left)
        std::swap(a, b);
    EXPECT_LE(a.Left, 100);
    EXPECT_GE(a.Right, 100 + 195);
    EXPECT_LE(a.Top, 400 - 273);
    EXPECT_GE(a.Bottom, 400);
    EXPECT_NEAR(b.Left - a.Left, 300, 0.5);

    // Outside the visible frame nothing is drawn, unless the pass asks for it.
    renderer->Bitmaps.clear();
    // A frame far right of the text's 2000 x 600 twips rectangle culls it; Render_NoCulling draws
    // it anyway.
    ch->DisplayText(env, GRectF(5000, 5000, 6000, 6000));
    EXPECT_TRUE(renderer->Bitmaps.empty());
    env.RenderFlags = GMvTextDisplayEnv::Render_NoCulling;
    ch->DisplayText(env, GRectF(5000, 5000, 6000, 6000));
    EXPECT_EQ(renderer->Bitmaps.size(), 1u);
}

TEST_F(StaticTextTest, TextHasTheSizeAndHitAreaOfItsRectangle)
{
    // The rectangle is given as (xmin, xmax, ymin, ymax): x from 200 to 4000, y from -100 to 1600.
    Bytes text = tags::DefineText(2, {200, 4000, -100, 1600}, Matrix(),
                                  {GlyphRun(true, 1, 240, true, 0, 400, {{0, 200}})});
    GMvStaticTextCharacter* ch = Place("size.swf", text, false, false, {{kDefineFont2, tags::DefineFontFull(1, TwoGlyphFont())}});
    ASSERT_NE(ch, nullptr) << Log->All();
    GMatrix2D moved;
    moved.M[0][2] = 1000;
    moved.M[1][2] = 20;
    // Adding the (1000, 20) translation gives left 200 + 1000 = 1200, right 5000, top -100 + 20 =
    // -80 and bottom 1620.
    GRectF b = ch->GetBounds(moved);
    EXPECT_FLOAT_EQ(b.Left, 1200);
    EXPECT_FLOAT_EQ(b.Right, 5000);
    EXPECT_FLOAT_EQ(b.Top, -80);
    EXPECT_FLOAT_EQ(b.Bottom, 1620);
    // The clip holding the text takes its size from it.
    GRectF clip = Root->GetLevel0Movie()->GetBounds(GMatrix2D());
    // The clip's size is the text's: 4000 - 200 = 3800 wide and 1600 - (-100) = 1700 high.
    EXPECT_FLOAT_EQ(clip.Right - clip.Left, 3800);
    EXPECT_FLOAT_EQ(clip.Bottom - clip.Top, 1700);
    // Edges included, with or without the shape flag.
    EXPECT_TRUE(ch->PointTestLocal(GPointF(200, -100), GMvCharacter::PointTest_Shape));
    EXPECT_TRUE(ch->PointTestLocal(GPointF(4000, 1600), 0));
    EXPECT_FALSE(ch->PointTestLocal(GPointF(199, 800), GMvCharacter::PointTest_Shape));
    EXPECT_FALSE(ch->PointTestLocal(GPointF(1000, 1601), 0));
}
