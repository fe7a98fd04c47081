// Fonts read from movies written by the SWF writer: DefineFont 1/2/3 with
// font info, compacted fonts, and malformed font tags.
#include "gmv_loader/LoaderFixture.h"

#include "Gmv/Text/GMvFontData.h"
#include "Gmv/Text/GMvFontDataCompacted.h"
#include "Gmv/Text/GMvFontParams.h"
#include "Gmv/Text/GMvTextTagLoaders.h"
#include "Gmv/Shapes/GMvCompoundShape.h"
#include "Gmv/Shapes/GMvShape.h"

using namespace qv::swf;

namespace {

class FontDataTest : public LoaderTest
{
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        ASSERT_TRUE(GMv_RegisterTextTagLoaders());
    }

    // Loads a one-frame movie of the given tags and answers the font of an id.
    GMvFont* LoadFont(const std::vector<std::pair<uint16_t, Bytes>>& tags, int id, Signature sig = Signature::Fws)
    {
        MovieWriter m(sig, 8);
        m.SetFrameCount(1);
        for (const auto& t : tags)
            m.Add(t.first, t.second);
        // A new file each time: the loader shares movies by file.
        std::string name = "font" + std::to_string(++Loads) + ".swf";
        Def = Load(Write(name, m.ShowFrame().End().Build()));
        EXPECT_TRUE(Def) << Log->All();
        return Def ? Def->GetDataDef()->GetLoadTaskData()->GetFontById(id) : nullptr;
    }

    static FontDesc ThreeGlyphs()
    {
        FontDesc d;
        d.name = "Serif";
        d.bold = true;
        d.glyphs.resize(3);
        d.glyphs[0].Box(0, -700, 500, 0);
        d.glyphs[1].Box(0, -500, 400, 0);
        d.glyphs[2].Box(0, -700, 600, 200);
        d.codes = {'A', 'B', 'A'};  // 'A' twice: the later glyph wins
        d.ascent = 900;
        d.descent = 200;
        d.leading = 40;
        d.advances = {600, 40000, 700};
        d.kerning = {{'A', 'B', -50}, {'B', 'A', 30}};
        return d;
    }

    GPtr<GMvMovieDefImpl> Def;
    int Loads = 0;
};

TEST_F(FontDataTest, DefineFont2And3ReadEveryTable)
{
    struct Case { uint16_t tag; float scale; } cases[] = {{kDefineFont2, 1.0f}, {kDefineFont3, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        GMvFont* font = LoadFont({{c.tag, tags::DefineFontFull(1, ThreeGlyphs())}}, 1);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), "Serif");
        EXPECT_TRUE(font->IsBold());
        EXPECT_FALSE(font->IsItalic());
        EXPECT_TRUE(font->AreWideCodes() && font->HasLayout());
        EXPECT_EQ(font->GetGlyphShapeCount(), 3u);
        EXPECT_EQ(font->GetGlyphIndex('A'), 2);
        EXPECT_EQ(font->GetGlyphIndex('B'), 1);
        EXPECT_EQ(font->GetGlyphIndex('C'), -1);
        EXPECT_FLOAT_EQ(font->GetAscent(), 900 * c.scale);
        EXPECT_FLOAT_EQ(font->GetLeading(), 40 * c.scale);
        EXPECT_FLOAT_EQ(font->GetAdvance(1), 40000 * c.scale);  // unsigned, not negative
        EXPECT_FLOAT_EQ(font->GetAdvance(5), 0);
        EXPECT_FLOAT_EQ(font->GetKerningAdjustment('A', 'B'), -50 * c.scale);
        EXPECT_FLOAT_EQ(font->GetKerningAdjustment('A' + 0x10000, 'B'), -50 * c.scale);  // low 16 bits
        EXPECT_FLOAT_EQ(font->GetKerningAdjustment('B', 'B'), 0);
        EXPECT_STREQ(font->GetCharRanges().ToCStr(), "0x41-0x42");
        EXPECT_TRUE(font->HasVectorOrRasterGlyphs());
        EXPECT_FALSE(Log->Contains("Error")) << Log->All();
    }
}

// A code table out of ascending order: the compacted font searched its
// glyph table as if sorted and lost glyphs the plain font draws.
TEST_F(FontDataTest, CodeTablesOutOfOrderFindEveryGlyphCompactedToo)
{
    FontDesc d = ThreeGlyphs();
    const GlyphOutline box = d.glyphs[0];
    d.glyphs.resize(6, box);
    d.codes = {'D', 'A', 'F', 'B', 'A', 'C'};  // 'A' twice: the later glyph wins
    d.advances.resize(6, 500);
    struct Case { UInt16 code; int index; } lookups[] = {
        {'A', 4}, {'B', 3}, {'C', 5}, {'D', 0}, {'F', 2}, {'E', -1}, {'@', -1}, {'G', -1}};
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        Loader->SetState(GMvState::State_FontCompactorParams,
                         compact ? GPtr<GMvState>::Adopt(new GMvFontCompactorParams(2048)) : GPtr<GMvState>());
        GMvFont* font = LoadFont({{kDefineFont2, tags::DefineFontFull(1, d)}}, 1);
        ASSERT_NE(font, nullptr);
        for (const Case& c : lookups)
            EXPECT_EQ(font->GetGlyphIndex(c.code), c.index) << char(c.code);
        EXPECT_STREQ(font->GetCharRanges().ToCStr(), "0x41-0x44, 0x46");
    }
    Loader->SetState(GMvState::State_FontCompactorParams, nullptr);
}

TEST_F(FontDataTest, GlyphOutlinesComeBackInGlyphUnits)
{
    // Glyph 2 of ThreeGlyphs is the box (0, -700) - (600, 200) in glyph units.
    struct Case { const char* what; uint16_t tag; int scale; bool compact; } cases[] = {
        {"DefineFont2", kDefineFont2, 1, false},
        {"DefineFont3", kDefineFont3, 20, false},  // 20480 units an em
        {"DefineFont2 compacted", kDefineFont2, 1, true},
        {"DefineFont3 compacted", kDefineFont3, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loader->SetState(GMvState::State_FontCompactorParams,
                         c.compact ? GPtr<GMvState>::Adopt(new GMvFontCompactorParams(2048)) : GPtr<GMvState>());
        FontDesc d = ThreeGlyphs();
        for (GlyphOutline& g : d.glyphs)
            for (GlyphOutline::Contour& contour : g.contours) {
                contour.startX *= c.scale;
                contour.startY *= c.scale;
                for (GlyphOutline::Segment& seg : contour.segments) {
                    seg.x *= c.scale;
                    seg.y *= c.scale;
                }
            }
        GMvFont* font = LoadFont({{c.tag, tags::DefineFontFull(1, d)}}, 1);
        ASSERT_NE(font, nullptr);
        GPtr<GMvShapeBase> shape = GPtr<GMvShapeBase>::Adopt(font->GetGlyphShape(2, 0));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->ComputeBound(), GRectF(0, -700, 600, 200));
        GMvCompoundShape outline;
        shape->MakeCompoundShape(&outline, 1.0f);
        EXPECT_TRUE(outline.HitTest(300, 100, true));
        EXPECT_FALSE(outline.HitTest(700, 100, true));
        GRectF r;
        font->GetGlyphBounds(2, &r);
        EXPECT_EQ(r, GRectF(0, -700, 600, 200));
        EXPECT_EQ(font->GetGlyphShape(3, 0), nullptr);
        EXPECT_EQ(font->GetGlyphShape(-1, 0), nullptr);
        EXPECT_FALSE(Log->Contains("rror")) << Log->All();
    }
    Loader->SetState(GMvState::State_FontCompactorParams, nullptr);

    // DefineFont: glyph spans up to the next offset, the last to the tag end.
    std::vector<GlyphOutline> glyphs(2);
    glyphs[0].Box(0, -600, 400, 0);
    glyphs[1].Box(10, -300, 300, 0);
    GMvFont* font = LoadFont({{kDefineFont, tags::DefineFont1(4, glyphs)}}, 4);
    ASSERT_NE(font, nullptr);
    for (int i = 0; i < 2; ++i) {
        GPtr<GMvShapeBase> shape = GPtr<GMvShapeBase>::Adopt(font->GetGlyphShape(i, 0));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->ComputeBound(), i == 0 ? GRectF(0, -600, 400, 0) : GRectF(10, -300, 300, 0));
    }
}

TEST_F(FontDataTest, FontWithoutLayoutAnswersDefaults)
{
    FontDesc d = ThreeGlyphs();
    d.hasLayout = false;
    d.wideCodes = false;
    GMvFont* font = LoadFont({{kDefineFont2, tags::DefineFontFull(2, d)}}, 2);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->AreWideCodes());
    EXPECT_EQ(font->GetGlyphIndex('B'), 1);
    EXPECT_FLOAT_EQ(font->GetAdvance(0), 512);
    EXPECT_FLOAT_EQ(font->GetGlyphHeight(0), 1024);
    GRectF r;
    font->GetGlyphBounds(-1, &r);
    EXPECT_EQ(r, GRectF(0, 0, 512, 1024));

    // No glyphs at all: the code table offset is still read.
    FontDesc empty;
    empty.name = "Empty";
    empty.ascent = 800;
    GMvFont* none = LoadFont({{kDefineFont2, tags::DefineFontFull(3, empty)}}, 3);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetGlyphShapeCount(), 0u);
    EXPECT_FLOAT_EQ(none->GetAscent(), 800);
    EXPECT_FALSE(none->HasVectorOrRasterGlyphs());
}

TEST_F(FontDataTest, DefineFontTakesItsCodesFromFontInfo)
{
    std::vector<GlyphOutline> glyphs(2);
    glyphs[0].Box(0, -600, 400, 0);
    glyphs[1].Box(0, -300, 300, 0);
    for (bool info2 : {false, true}) {
        GMvFont* font = LoadFont({{kDefineFont, tags::DefineFont1(4, glyphs)},
                                  {info2 ? uint16_t(kDefineFontInfo2) : uint16_t(kDefineFontInfo),
                                   tags::DefineFontInfo(4, "Mono", 0x04 /* italic */, {'x', 'y'}, true, info2, 1)},
                                  {kDefineFontInfo, tags::DefineFontInfo(99, "Nobody", 0, {}, false)}},
                                 4);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), "Mono");
        EXPECT_TRUE(font->IsItalic());
        EXPECT_EQ(font->GetGlyphShapeCount(), 2u);
        EXPECT_EQ(font->GetGlyphIndex('y'), 1);
        EXPECT_TRUE(Log->Contains("can't find GMvFontResource w/ id 99"));
    }
}

TEST_F(FontDataTest, MalformedFontTagsAreCutWithAnError)
{
    struct Case { const char* what; Bytes body; const char* error; int indexOfB; bool layout; };
    FontDesc good = ThreeGlyphs();
    Bytes full = tags::DefineFontFull(5, good);

    // Three glyphs announced, but the offsets lead past the code table.
    Bytes badOffsets = full;
    // id(2) flags(1) lang(1) name(1+5) count(2): the offset table starts at 12.
    badOffsets[12 + 2] = 0xFF;
    badOffsets[12 + 3] = 0x7F;

    // Cut inside the code table, inside the kerning.
    std::vector<Case> cases = {
        {"offsets disagree", badOffsets, "glyph offsets disagree", -1, false},
        // The layout takes 29 bytes: 3 more cut the code table after its first code.
        {"code table cut", Bytes(full.begin(), full.end() - 32), "code table ends", -1, false},
        {"kerning cut", Bytes(full.begin(), full.end() - 3), "kerning table ends", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log->Messages.clear();
        GMvFont* font = LoadFont({{kDefineFont2, c.body}}, 5);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(Log->Contains(c.error)) << Log->All();
        EXPECT_EQ(font->GetGlyphIndex('B'), c.indexOfB);
        if (c.layout) {
            EXPECT_FLOAT_EQ(font->GetAdvance(1), 40000);
            EXPECT_FLOAT_EQ(font->GetKerningAdjustment('A', 'B'), -50);  // the whole first pair
            EXPECT_FLOAT_EQ(font->GetKerningAdjustment('B', 'A'), 0);    // the cut one
        }
    }

    // A DefineFont whose offset table claims more glyphs than the tag holds.
    Bytes claim = tags::DefineFont1(6, {});
    claim.push_back(0x00);
    claim.push_back(0x40);  // 0x4000 bytes of offsets: 8192 glyphs
    Log->Messages.clear();
    GMvFont* font = LoadFont({{kDefineFont, claim}}, 6);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->GetFontFlags() & GMvFont::FF_GlyphShapesStripped);
    EXPECT_TRUE(Log->Contains("offset table ends")) << Log->All();
}

TEST_F(FontDataTest, CompactedFontsScaleTheirNominalUnits)
{
    struct Case { UInt32 nominal; float advance; } cases[] = {{2048, 500}, {1024, 1000}};
    for (const Case& c : cases) {
        GMvCompactFontData block;
        GMvFontCompactor comp(&block);
        comp.StartFont("Packed", 0x2000, c.nominal, 1800, 400, 0);
        comp.StartGlyph();
        comp.MoveTo(0, 0);
        comp.LineTo(100, 0);
        comp.LineTo(100, -200);
        comp.EndGlyph(true);
        comp.StartGlyph();
        comp.EndGlyph(true);  // no outline: its advance is its width
        comp.SetGlyphCode(0, 'a');
        comp.SetGlyphCode(1, 'b');
        comp.SetGlyphAdvance(0, 1000);
        comp.SetGlyphAdvance(1, 1000);
        comp.AddKerningPair('a', 'b', -100);
        comp.EndFont();
        Bytes bytes;
        for (UPInt i = 0; i < block.GetSize(); ++i)
            bytes.push_back(block[i]);
        GMvFont* font = LoadFont({{kDefineCompactedFont, tags::DefineCompactedFont(7, bytes)}}, 7);
        ASSERT_NE(font, nullptr);
        EXPECT_STREQ(font->GetName(), "Packed");
        EXPECT_FLOAT_EQ(font->GetAdvance(0), c.advance);
        EXPECT_FLOAT_EQ(font->GetAscent(), 1800.0f * 1024 / c.nominal);
        EXPECT_FLOAT_EQ(font->GetKerningAdjustment('a', 'b'), -100.0f * 1024 / c.nominal);
        EXPECT_FLOAT_EQ(font->GetKerningAdjustment('b', 'a'), 0);  // order matters
        EXPECT_FLOAT_EQ(font->GetGlyphWidth(1), c.advance);
        EXPECT_FLOAT_EQ(font->GetGlyphHeight(1), 0);
        EXPECT_EQ(font->GetGlyphIndex('c'), -1);
        GRectF r;
        font->GetGlyphBounds(0, &r);
        EXPECT_FLOAT_EQ(r.Top, -200.0f * 1024 / c.nominal);

        // Cut short, the block keeps what it holds and the loss is logged.
        Log->Messages.clear();
        Bytes cut(bytes.begin(), bytes.end() - 5);
        font = LoadFont({{kDefineCompactedFont, tags::DefineCompactedFont(7, cut)}}, 7);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(Log->Contains("block is cut")) << Log->All();
        EXPECT_EQ(font->GetGlyphIndex('a'), 0);
    }

    // A nominal size of 0 is broken data: default metrics, no glyphs.
    GMvCompactFontData block;
    GMvFontCompactor comp(&block);
    comp.StartFont("Zero", 0, 0);
    comp.StartGlyph();
    comp.EndGlyph(false);
    comp.SetGlyphCode(0, 'a');
    comp.EndFont();
    Bytes bytes;
    for (UPInt i = 0; i < block.GetSize(); ++i)
        bytes.push_back(block[i]);
    GMvFont* zero = LoadFont({{kDefineCompactedFont, tags::DefineCompactedFont(8, bytes)}}, 8);
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(Log->Contains("Invalid nominal size for DefineCompactedFont, font Zero"));
    EXPECT_FLOAT_EQ(zero->GetAscent(), 960);
    EXPECT_EQ(zero->GetGlyphIndex('a'), -1);
}

// A DefineFont2 whose outlines were stripped (first offset 0): the code
// table follows the offset table, then the layout. Compacted, the codes are
// dropped with the glyphs, but the layout must still be read where it is:
// it was read from the code table's bytes.
TEST_F(FontDataTest, StrippedOutlinesKeepTheirLayoutCompactedToo)
{
    BitWriter w;
    w.U16(4);
    w.U8(0x80 | 0x04);  // has layout, wide codes
    w.U8(0);
    w.LengthString("Bare");
    w.U16(2);
    w.U16(0);  // first offset 0: no outlines
    w.U16(4);  // the code table, after these two offsets
    w.U16('A');
    w.U16('B');
    w.S16(900);
    w.S16(200);
    w.S16(40);
    w.U16(600);
    w.U16(700);
    for (int i = 0; i < 2; ++i) {
        w.Align();
        w.WriteRect(Rect{});
    }
    w.U16(0);  // no kerning
    const Bytes tag = w.Take();
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        Log->Messages.clear();
        Loader->SetState(GMvState::State_FontCompactorParams,
                         compact ? GPtr<GMvState>::Adopt(new GMvFontCompactorParams(2048)) : GPtr<GMvState>());
        GMvFont* font = LoadFont({{kDefineFont2, tag}}, 4);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(font->GetFontFlags() & GMvFont::FF_GlyphShapesStripped);
        EXPECT_EQ(font->GetGlyphShapeCount(), 2u);
        EXPECT_FLOAT_EQ(font->GetAscent(), 900);
        EXPECT_FLOAT_EQ(font->GetDescent(), 200);
        EXPECT_FLOAT_EQ(font->GetLeading(), 40);
        // Plain, the codes and advances stay; compacted they go with the glyphs.
        EXPECT_EQ(font->GetGlyphIndex('B'), compact ? -1 : 1);
        EXPECT_FALSE(Log->Contains("Error")) << Log->All();
    }
    Loader->SetState(GMvState::State_FontCompactorParams, nullptr);
}

TEST_F(FontDataTest, DefineFont2IsCompactedWhenTheLoaderAsks)
{
    GPtr<GMvFontCompactorParams> params = GPtr<GMvFontCompactorParams>::Adopt(new GMvFontCompactorParams(2048));
    Loader->SetState(GMvState::State_FontCompactorParams, params);
    GMvFont* font = LoadFont({{kDefineFont3, tags::DefineFontFull(9, ThreeGlyphs())}}, 9);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(dynamic_cast<GMvFontDataCompactedSwf*>(font), nullptr);
    EXPECT_EQ(font->GetGlyphShapeCount(), 3u);
    EXPECT_EQ(font->GetGlyphIndex('B'), 1);
    // 700 / 20 = 35 glyph units; 2048 * 35 / 1024 = 70 nominal units; back: 35.
    EXPECT_FLOAT_EQ(font->GetAdvance(2), 35);
    // -50 / 20 truncates to -2 glyph units: -4 nominal units, -2 again.
    EXPECT_FLOAT_EQ(font->GetKerningAdjustment('A', 'B'), -2);
    EXPECT_FLOAT_EQ(font->GetAscent(), 45);
}

} // namespace
