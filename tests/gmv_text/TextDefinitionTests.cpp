// Static text and text field definitions read from written movies.
#include "gmv_loader/LoaderFixture.h"

#include "Gmv/Loader/GMvEditTextCharacterDef.h"
#include "Gmv/Text/GMvStaticTextCharacterDef.h"
#include "Gmv/Text/GMvTextTagLoaders.h"

using namespace qv::swf;

namespace {

// Registers the text tag loaders before each test. LoadTags writes a one-frame movie holding the
// given tags and loads it, logging on failure.
class TextDefinitionTest : public LoaderTest
{
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // ASSERT in SetUp stops the test if the loaders cannot be registered.
        ASSERT_TRUE(GMv_RegisterTextTagLoaders());
    }
    GPtr<GMvMovieDefImpl> LoadTags(const std::vector<std::pair<uint16_t, Bytes>>& tags)
    {
        MovieWriter m = OneFrameMovie();
        for (const auto& t : tags)
            m.Add(t.first, t.second);
        // The counter gives each load in a test its own file name.
        GPtr<GMvMovieDefImpl> def = Load(Write("text" + std::to_string(++Loads) + ".swf", m.ShowFrame().End().Build()));
        EXPECT_TRUE(def) << Log->All();
        return def;
    }
    int Loads = 0;
};

// Builds a glyph record with font id 1, height 250, colour 0x10/0x20/0x30 and y 300. The font and
// x flags are optional so later records can rely on carry-over. The x offset is cast to int16_t.
tags::TextRecord GlyphRun(bool font, bool x, int32_t xOffset, std::vector<tags::TextGlyph> glyphs, uint8_t alpha = 255)
{
    tags::TextRecord r;
    r.hasFont = font;
    r.fontId = 1;
    r.height = 250;
    r.hasColor = true;
    r.r = 0x10;
    r.g = 0x20;
    r.b = 0x30;
    r.a = alpha;
    r.hasX = x;
    r.x = (int16_t)xOffset;
    r.hasY = true;
    r.y = 300;
    r.glyphs = glyphs;
    return r;
}

TEST_F(TextDefinitionTest, StaticTextRuns)
{
    FontDesc font;
    font.name = "F";
    font.glyphs.resize(2);
    font.codes = {'a', 'b'};
    // Runs once as DefineText and once as DefineText2 over the same records.
    for (bool v2 : {false, true}) {
        std::vector<tags::TextRecord> records = {
            GlyphRun(true, true, 100, {{0, 200}, {1, -40}}, 0x80),
            GlyphRun(false, false, 0, {{1, 100}}),  // continues where the first ended
        };
        Matrix m;
        m.translateX = 20;
        // The bounds are passed as xmin, xmax, ymin, ymax, which is why the rectangle checked
        // below reads GRectF(0, -400, 2000, 200).
        GPtr<GMvMovieDefImpl> def = LoadTags({{kDefineFont2, tags::DefineFontFull(1, font)},
                                              {v2 ? kDefineText2 : kDefineText,
                                               tags::DefineText(2, {0, 2000, -400, 200}, m, records, v2)}});
        auto* text = static_cast<GMvStaticTextCharacterDef*>(Resource(def, 2));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetResourceTypeCode() & 0xFF00, (unsigned)GMvResource::RT_TextDef);
        EXPECT_EQ(text->TextRect, GRectF(0, -400, 2000, 200));
        // translateX shows up in the matrix's M[0][2] entry.
        EXPECT_FLOAT_EQ(text->Matrix.M[0][2], 20);
        ASSERT_EQ(text->TextRecords.GetSize(), 2u);
        const GMvStaticTextRecord* a = text->TextRecords[0];
        const GMvStaticTextRecord* b = text->TextRecords[1];
        EXPECT_EQ(a->FontId, 1);
        EXPECT_FALSE(a->Font.IsNull());
        EXPECT_FLOAT_EQ(a->TextHeight, 250);
        EXPECT_EQ(a->Glyphs.GetSize(), 2u);
        EXPECT_FLOAT_EQ(a->Glyphs[1].Advance, -40);
        EXPECT_EQ(a->Color.GetAlpha(), v2 ? 0x80 : 255);  // DefineText has no alpha
        EXPECT_EQ(a->Color.GetRed(), 0x10);
        // The second record has no x, so it starts where the first ended: 100 plus advances 200
        // and -40 gives 260.
        EXPECT_FLOAT_EQ(b->OffsetX, 100 + 200 - 40);
        EXPECT_FLOAT_EQ(b->OffsetY, 300);
        EXPECT_FLOAT_EQ(b->TextHeight, 250);  // the style carries over
    }

    // A run of no glyphs ends the records; a font id not loaded leaves the run without one.
    std::vector<tags::TextRecord> records = {GlyphRun(true, true, 0, {{0, 10}}), GlyphRun(false, false, 0, {}),
                                             GlyphRun(false, false, 0, {{1, 10}})};
    // No font with id 77 is defined in this movie. The second record has no glyphs, so the third
    // record is never read and only one record remains.
    records[0].fontId = 77;
    GPtr<GMvMovieDefImpl> def = LoadTags({{kDefineText, tags::DefineText(3, {0, 100, 0, 100}, Matrix(), records)}});
    auto* text = static_cast<GMvStaticTextCharacterDef*>(Resource(def, 3));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->TextRecords.GetSize(), 1u);
    EXPECT_TRUE(text->TextRecords[0]->Font.IsNull());
}

TEST_F(TextDefinitionTest, EditTextFieldsAndTheirFlags)
{
    // hasFontClass is set with no class string; the load must still parse the fields that follow.
    tags::EditTextDesc d;
    d.bounds = {40, 1040, 60, 460};
    d.hasFontClass = true;  // no string follows the bit
    d.hasFont = true;
    d.fontId = 5;
    d.fontHeight = 300;
    d.hasColor = true;
    d.r = 0xFF;
    d.a = 0x7F;
    d.hasMaxLength = true;
    d.maxLength = 12;
    d.hasLayout = true;
    d.align = 2;
    d.leftMargin = 0xFFFF;
    d.indent = -1;
    d.leading = -1;
    d.noSelect = true;
    d.useOutlines = false;
    d.html = true;
    d.multiline = true;
    d.variableName = "_root.subtitle";
    d.hasText = true;
    d.initialText = "<b>hi</b>";
    GPtr<GMvMovieDefImpl> def = LoadTags({{kDefineEditText, tags::DefineEditText(4, d)}});
    auto* field = static_cast<GMvEditTextCharacterDef*>(Resource(def, 4));
    ASSERT_NE(field, nullptr);
    typedef GMvEditTextCharacterDef D;
    // Bounds {40, 1040, 60, 460} are xmin, xmax, ymin, ymax, giving GRectF(40, 60, 1040, 460).
    EXPECT_EQ(field->TextRect, GRectF(40, 60, 1040, 460));
    EXPECT_EQ(field->FontId, 5u);
    EXPECT_TRUE(field->FontResourceHandle.IsNull());  // font 5 is not loaded
    EXPECT_FLOAT_EQ(field->TextHeight, 300);
    // Red 0xFF with alpha 0x7F packs as 0x7FFF0000, alpha in the high byte.
    EXPECT_EQ(field->Color.Raw, 0x7FFF0000u);
    EXPECT_EQ(field->MaxLength, 12);
    EXPECT_EQ(field->Alignment, 2);
    // A margin of 0xFFFF is read unsigned as 65535, while indent and leading of -1 stay negative.
    EXPECT_FLOAT_EQ(field->LeftMargin, 65535);
    EXPECT_FLOAT_EQ(field->Indent, -1);
    EXPECT_FLOAT_EQ(field->Leading, -1);
    EXPECT_FALSE(field->Has(D::Flag_Selectable));
    // With useOutlines false, the field gets the device font flag; with noSelect set, Selectable
    // is cleared.
    EXPECT_TRUE(field->Has(D::Flag_UseDeviceFont));
    EXPECT_TRUE(field->Has(D::Flag_Html) && field->Has(D::Flag_Multiline) && field->Has(D::Flag_HasLayout));
    EXPECT_FALSE(field->Has(D::Flag_WordWrap));
    EXPECT_STREQ(field->VariableName.ToCStr(), "_root.subtitle");
    EXPECT_STREQ(field->DefaultText.ToCStr(), "<b>hi</b>");

    // Loading also yields a built-in empty text field under CharId_EmptyTextField: read-only,
    // selectable, device font, height 240 and opaque black.
    auto* empty = static_cast<GMvEditTextCharacterDef*>(Resource(def, GMvCharacterDef::CharId_EmptyTextField));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->IsEmptyTextDef());
    EXPECT_TRUE(empty->Has(D::Flag_ReadOnly) && empty->Has(D::Flag_Selectable) && empty->Has(D::Flag_UseDeviceFont));
    EXPECT_FLOAT_EQ(empty->TextHeight, 240);
    EXPECT_EQ(empty->Color.Raw, 0xFF000000u);
}

TEST_F(TextDefinitionTest, CsmSettingsAndSprites)
{
    tags::EditTextDesc d;
    d.bounds = {0, 100, 0, 100};
    TagList inner;
    inner.Add(kDefineEditText, tags::DefineEditText(9, d));
    inner.Add(kDefineText, tags::DefineText(10, {0, 10, 0, 10}, Matrix(), {}));
    inner.ShowFrame().End();
    // The settings reach field 6 and static text 7. Id 99 has no character, and the test checks
    // that it logs no error. Sprite 8 holds definitions 9 and 10.
    GPtr<GMvMovieDefImpl> def = LoadTags({
        {kDefineEditText, tags::DefineEditText(6, d)},
        {kDefineText, tags::DefineText(7, {0, 10, 0, 10}, Matrix(), {})},
        {kCSMTextSettings, tags::CSMTextSettings(6, 1, 1, 0.5f, 0.5f)},
        {kCSMTextSettings, tags::CSMTextSettings(7, 0, 2, 0, 0)},
        {kCSMTextSettings, tags::CSMTextSettings(99, 0, 0, 0, 0)},  // nothing there: ignored
        {kDefineSprite, tags::DefineSprite(8, 1, inner)},
    });
    auto* field = static_cast<GMvEditTextCharacterDef*>(Resource(def, 6));
    auto* text = static_cast<GMvStaticTextCharacterDef*>(Resource(def, 7));
    ASSERT_TRUE(field && text);
    EXPECT_TRUE(field->Has(GMvEditTextCharacterDef::Flag_AAForReadability));
    // The flag is compared against 1 after masking.
    EXPECT_EQ(text->Flags & GMvStaticTextCharacterDef::Flag_AAForReadability, 1);
    EXPECT_FALSE(Log->Contains("Error")) << Log->All();
    // Definitions inside a sprite are read and dropped.
    EXPECT_EQ(Resource(def, 9), nullptr);
    // Definitions inside the sprite, ids 9 and 10, are not found by id in the movie's resources.
    EXPECT_EQ(Resource(def, 10), nullptr);
}

} // namespace
