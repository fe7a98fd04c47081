// Text fields placed from DefineEditText: the default formats taken from the
// definition (and kept over HTML assignments only for createTextField's
// built-in field), text bound to variables, onChanged to script listeners,
// the geometry of the text rectangle, font errors, and drawing (background,
// border, shadow copies).
#include "gmv_script/ScriptFixture.h"
#include "gmv_text/TextRenderFakes.h"

#include "Gmv/Kernel/GMvTranslator.h"
#include "Gmv/Kernel/GMvWStringBuffer.h"
#include "Gmv/Kernel/GUTF8Util.h"
#include "Gmv/Player/GMvIMEMessageHandler.h"
#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Loader/GMvFontResource.h"
#include "Gmv/Text/GMvFontHandle.h"
#include "Gmv/Text/GMvFontManager.h"
#include "Gmv/Text/GMvGlyphParams.h"
#include "Gmv/Text/GMvTextClipboard.h"
#include "Gmv/Text/GMvTextEditorKit.h"
#include "Platform/Ime/Imm32.h"

#include <climits>
#include <cmath>

using namespace qv::swf;
using script::Script;

namespace {

// Two box glyphs, for 'a' and 'b', in a bold font with advances of 560 and 460 in the 1024-unit em
// the tests reckon with. At the fields' 400-twip size, 'a' is 560 / 1024 × 400 = 218.75 twips wide
// and 'b' is 460 / 1024 × 400 = 179.6875 twips, the widths the mouse positions below are worked
// from.
FontDesc BoxFont()
{
    FontDesc font;
    font.name = "Fields";
    font.bold = true;
    font.glyphs.resize(2);
    font.glyphs[0].Box(0, -700, 500, 0);
    font.glyphs[1].Box(0, -600, 400, 0);
    font.codes = {'a', 'b'};
    font.advances = {560, 460};
    font.ascent = 800;
    font.descent = 200;
    return font;
}

// The field's rectangle is given in twips, left 40 to right 4040 and top 60 to bottom 1060, so it
// is 4000 × 1000 twips, or 200 × 50 pixels at 20 twips a pixel. Its 400-twip (20-pixel) font is
// character 1, the font BoxFont defines, and its colour is 0xCC1122. Tests that need an editable
// field start from InputDesc, which builds on this.
tags::EditTextDesc FieldDesc()
{
    tags::EditTextDesc d;
    d.bounds = {40, 4040, 60, 1060};
    d.hasFont = true;
    d.fontId = 1;
    d.fontHeight = 400;
    d.hasColor = true;
    d.r = 0xCC;
    d.g = 0x11;
    d.b = 0x22;
    return d;
}

// Keeps the raw value of each line colour set, in order, so a test can tell the border's colour
// apart from the fill colours the fake already records.
class RecordingRenderer : public TextTest::FakeRenderer
{
public:
    void LineStyleColor(GColor c) override { LineColors.push_back(c.Raw); }
    std::vector<UInt32> LineColors;
};

// Records one entry per glyph drawn as a shape: the x translation of its matrix, and the colour
// transform's M[0][1] term, which the shadow test reads as the red added. Images and decorations
// are ignored, so only glyphs are counted.
class CountingDrawer : public GMvTextShapeDrawer
{
public:
    void DrawGlyphShape(GMvShapeBase*, const GMatrix2D& m, const GCxform& cx) override
    {
        Offsets.push_back(m.GetX());
        Reds.push_back(cx.M[0][1]);
    }
    void DrawImageShape(GMvShapeBase*, const GMatrix2D&, const GCxform&) override {}
    void DrawDecorations(GMvDrawingContext*, const GMatrix2D&, const GCxform&) override {}
    std::vector<float> Offsets, Reds;
};

// Answers "<i>" + what it got + "</i>" (or plain text without ReturnHtml),
// keeping what it was given.
class EchoTranslator : public GMvTranslator
{
public:
    // Caps is what GetCaps reports. From it the field decides whether to send HTML or plain text,
    // and whether to read the answer as HTML.
    explicit EchoTranslator(unsigned caps) : Caps(caps) {}
    unsigned GetCaps() const override { return Caps; }
    // Converts each UTF-16 unit to UTF-8 one at a time and records the result. For "keep" it
    // returns false, and the field then shows the text it was given. Otherwise it fills the result
    // buffer with the wrapped text and returns whatever SetString returns.
    bool Translate(GMvWStringBuffer* result, const wchar16* text) override
    {
        std::string utf8;
        for (const wchar16* c = text; *c; ++c) {
            char buf[8];
            SPInt n = 0;
            GUTF8Util::EncodeChar(buf, &n, *c);
            utf8.append(buf, (size_t)n);
        }
        Received.push_back(utf8);
        if (utf8 == "keep")
            return false;
        const std::string out = (Caps & Cap_ReturnHtml) ? "<i>" + utf8 + "</i>" : "[" + utf8 + "]";
        return result->SetString(out.c_str());
    }
    unsigned Caps;
    std::vector<std::string> Received;
};

class EditTextTest : public ScriptTest
{
protected:
    // A movie whose frames are given as tag lists; the field is character 2
    // named "tf", the font character 1.
    GPtr<GMvMovieRoot> PlayFrames(const std::vector<std::vector<std::pair<uint16_t, Bytes>>>& frames)
    {
        // Each movie is 8000 × 6000 twips (400 × 300 pixels) and runs at 12 frames a second, the
        // rate written in 8.8 fixed point as 12 << 8. The frame count comes from the list, and
        // ShowFrame closes each frame's tags in turn.
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 8000, 0, 6000}).SetFrameRate(12 << 8).SetFrameCount(uint16_t(frames.size()));
        for (const auto& frame : frames) {
            for (const auto& tag : frame)
                m.Add(tag.first, tag.second);
            m.ShowFrame();
        }
        m.End();
        // The counter gives each movie its own file name, so a test that plays several movies
        // loads each under a name of its own. If loading fails, the log is printed and nullptr is
        // returned, which the callers' ASSERT_TRUE stops on.
        GPtr<GMvMovieDefImpl> def = Load("field" + std::to_string(++MovieCount) + ".swf", m.Build());
        EXPECT_TRUE(def) << Log->All();
        if (!def)
            return nullptr;
        // Assigning Root replaces any movie played before. Advance(0, 0) runs the first frame
        // without moving time, so its tags are placed and its actions have run before the test
        // looks at the stage.
        Root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
        Root->SetClock(Clock);
        Root->Advance(0, 0);
        return Root;
    }
    // The builders match the names the scripts use: the font as character 1, the field as
    // character 2, and a PlaceObject2 that puts character 2 on stage as "tf".
    static std::pair<uint16_t, Bytes> Font() { return {kDefineFont2, tags::DefineFontFull(1, BoxFont())}; }
    static std::pair<uint16_t, Bytes> Field(const tags::EditTextDesc& d) { return {kDefineEditText, tags::DefineEditText(2, d)}; }
    static std::pair<uint16_t, Bytes> Place() { return {kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "tf")}; }
    // The script's finished bytes become one DoAction tag, so a Script must be complete before it
    // is passed here.
    static std::pair<uint16_t, Bytes> Action(Script& s) { return {kDoAction, tags::DoAction(s.Finish())}; }

    // Walks level 0's display list and returns the first text field that dynamic_cast finds. It
    // returns nullptr when no field is placed, which the tests check before using the result.
    GMvEditTextCharacter* FieldOnStage()
    {
        const GMvDisplayList& list = Root->GetLevel0Movie()->GetDisplayList();
        for (unsigned i = 0; i < list.GetCount(); ++i)
            if (auto* f = dynamic_cast<GMvEditTextCharacter*>(list.GetCharacter(i)))
                return f;
        return nullptr;
    }
    // A press and a release at (x, y) pixels within one frame.
    void Click(float x, float y)
    {
        // Press and release are both handled before Advance(0, 0), so whatever they queued runs in
        // the same frame, without stepping to the next one.
        Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, x, y));
        Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, x, y));
        Root->Advance(0, 0);
    }
    // A field made from the movie's built-in empty text definition, as createTextField makes one.
    GPtr<GMvEditTextCharacter> FieldFromEmptyDefinition()
    {
        // Builds a field directly from the CharId_EmptyTextField definition in the movie's
        // resources, without placing it in any display list. It returns nullptr when the movie has
        // no such definition.
        GMvMovieDefImpl* def = Root->GetLevel0Movie()->GetResourceMovieDef();
        auto* emptyDef =
            static_cast<GMvEditTextCharacterDef*>(def->GetCharacterDef(GMvCharacterDef::CharId_EmptyTextField));
        if (!emptyDef)
            return nullptr;
        return GPtr<GMvEditTextCharacter>::Adopt(new GMvEditTextCharacter(emptyDef, def, Root->GetLevel0Movie(), 99));
    }
    static std::string Text(GMvEditTextCharacter* f)
    {
        // GetText fills a GString, which is copied into a std::string so tests can compare it
        // directly.
        GString s;
        f->GetText(&s);
        return s.ToCStr();
    }
    std::string Variable(const char* name)
    {
        GASEnvironment* env = Root->GetLevel0Movie()->GetASEnvironment();
        GASValue v;
        if (!env->GetVariable(env->CreateString(name), &v))
            return "<none>";
        return v.ToString(env).ToCStr();
    }
    // Moves time forward by one twelfth of a second, one frame at the movies' 12 frames a second,
    // so each frame's actions and variable reads run.
    void NextFrame() { Root->Advance(1.0f / 12, 0); }
    // ss = new TextField.StyleSheet(), links blue and red under the mouse; tf.styleSheet = ss.
    static void AssignLinkStyleSheet(Script& s)
    {
        // The order matters: the style sheet object must exist before parseCSS is called on it,
        // and must be parsed before it is given to tf.
        s.Push("ss").Push(0).GetVar("TextField").Push("StyleSheet").Op(0x53).Op(0x3C);
        s.CallMethodOn("ss", "parseCSS", "a { color: #0000FF; } a:hover { color: #FF0000; }").Op(0x17);
        s.GetVar("tf").Push("styleSheet").GetVar("ss").Op(0x4F);
    }
    // The colour (RGB) of a character of the field's text.
    static UInt32 ColorAt(GMvEditTextCharacter* f, UPInt pos)
    {
        // Reads the format of one character through the view's document. The alpha byte is masked
        // off so results compare as 0xRRGGBB, and 0 stands for no format found.
        GMvTextFormat* fmt = nullptr;
        f->GetDocument()->GetDocument()->GetFormatPtrs(&fmt, nullptr, pos);
        return fmt ? fmt->GetColor32() & 0xFFFFFF : 0;
    }
};

}  // namespace

TEST_F(EditTextTest, TheDefinitionGivesTheDefaultFormats)
{
    // The layout values are in twips and the paragraph format reports pixels at 20 twips a pixel:
    // 100 becomes 5, 200 becomes 10, -40 becomes -2 and 60 becomes 3. An align value of 2 reads as
    // Align_Center.
    tags::EditTextDesc d = FieldDesc();
    d.hasLayout = true;
    d.align = 2;
    d.leftMargin = 100;
    d.rightMargin = 200;
    d.indent = -40;
    d.leading = 60;
    d.hasText = true;
    d.initialText = "ab";
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr) << Log->All();
    EXPECT_EQ(Text(f), "ab");

    const GMvTextFormat* text = f->GetDocument()->GetDocument()->GetDefaultTextFormat();
    const GMvTextParagraphFormat* para = f->GetDocument()->GetDocument()->GetDefaultParagraphFormat();
    ASSERT_TRUE(text && para);
    EXPECT_STREQ(text->GetFontList().ToCStr(), "Fields");
    EXPECT_TRUE(text->IsBold()) << "a plain field takes the font's style";
    ASSERT_NE(text->GetFontHandle(), nullptr) << "embedded fonts are used without a search by name";
    EXPECT_EQ(text->GetFontSizeInTwips(), 400u);
    // The definition's RGB is taken with full alpha, 0xFF in the top byte.
    EXPECT_EQ(text->GetColor32(), 0xFFCC1122u);
    EXPECT_EQ(para->GetAlignment(), GMvTextParagraphFormat::Align_Center);
    EXPECT_EQ(para->GetLeftMargin(), 5u);
    EXPECT_EQ(para->GetRightMargin(), 10u);
    EXPECT_EQ(para->GetIndent(), -2);
    EXPECT_EQ(para->GetLeading(), 3);
    // The text is laid out with the embedded font.
    ASSERT_GE(f->GetDocument()->GetLinesCount(), 1u);
    EXPECT_GT(f->GetDocument()->GetTextWidth(), 0u);
}

TEST_F(EditTextTest, HtmlStartsAgainFromTheDefinitionExceptInCreatedFields)
{
    // The field placed from the tag and the one createTextField would make both get a 720-twip
    // default and then HTML text. Only the placed field goes back to its definition's 400; the
    // created one keeps 720.
    tags::EditTextDesc d = FieldDesc();
    d.html = true;
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place()}}));
    GMvEditTextCharacter* placed = FieldOnStage();
    ASSERT_NE(placed, nullptr);

    // The built-in field of createTextField, made from the movie's empty text definition.
    GPtr<GMvEditTextCharacter> created = FieldFromEmptyDefinition();
    ASSERT_TRUE(created);
    const GMvTextFormat* builtIn = created->GetDocument()->GetDocument()->GetDefaultTextFormat();
    EXPECT_STREQ(builtIn->GetFontList().ToCStr(), "Times New Roman");
    EXPECT_EQ(builtIn->GetFontSizeInTwips(), 240u);
    EXPECT_TRUE(created->IsReadOnly() && created->IsSelectable());

    struct Case { const char* what; GMvEditTextCharacter* field; unsigned sizeAfterHtml; } cases[] = {
        {"placed from the tag", placed, 400},
        {"made by createTextField", created, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the current default, changes only its size, and sets it back, so the size is the
        // only thing the HTML assignment could undo.
        GMvTextFormat bigger = *c.field->GetDocument()->GetDocument()->GetDefaultTextFormat();
        bigger.SetFontSizeInTwips(720);
        c.field->GetDocument()->SetDefaultTextFormat(bigger);
        c.field->SetTextValue("<p>ab</p>", true);
        EXPECT_EQ(c.field->GetDocument()->GetDocument()->GetDefaultTextFormat()->GetFontSizeInTwips(), c.sizeAfterHtml);
        EXPECT_EQ(Text(c.field), "ab");
    }
}

TEST_F(EditTextTest, FieldsOfOneMovieInternTheirFormatsInTheRootsAllocator)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(FieldDesc()), Place()}}));
    GMvEditTextCharacter* placed = FieldOnStage();
    ASSERT_NE(placed, nullptr);
    GPtr<GMvEditTextCharacter> created = FieldFromEmptyDefinition();
    ASSERT_TRUE(created);

    // Both fields' documents report the root's text allocator. The pointer comparison at the end
    // shows that equal formats given to the two fields are stored as one object.
    GMvTextAllocator* shared = Root->GetTextAllocator();
    EXPECT_EQ(placed->GetDocument()->GetDocument()->GetAllocator(), shared);
    EXPECT_EQ(created->GetDocument()->GetDocument()->GetAllocator(), shared);

    // The same format given to both fields is one object.
    GMvTextFormat format = *placed->GetDocument()->GetDocument()->GetDefaultTextFormat();
    format.SetFontSizeInTwips(500);
    placed->GetDocument()->SetDefaultTextFormat(format);
    created->GetDocument()->SetDefaultTextFormat(format);
    EXPECT_EQ(placed->GetDocument()->GetDocument()->GetDefaultTextFormat(),
              created->GetDocument()->GetDocument()->GetDefaultTextFormat());
}

TEST_F(EditTextTest, BoundVariablesFeedTheTextAndTakeItsDefault)
{
    // No variable yet: the default text shows and creates it.
    tags::EditTextDesc d = FieldDesc();
    // With no "v" yet, the field shows its default text and the variable is created from it.
    d.variableName = "v";
    d.hasText = true;
    d.initialText = "start";
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place()}}));
    EXPECT_EQ(Text(FieldOnStage()), "start");
    EXPECT_EQ(Variable("v"), "start");

    // A variable that exists before the field is placed wins over the default text.
    Script preset;
    preset.SetVar("v", "preset");
    // The preset script runs on frame 1 and the field is placed on frame 2, so NextFrame must run
    // before the field exists. The preset value then replaces the default text.
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Action(preset)}, {Place()}}));
    NextFrame();
    ASSERT_NE(FieldOnStage(), nullptr);
    EXPECT_EQ(Text(FieldOnStage()), "preset");

    // Each new frame reads the variable; an equal value (by ==) leaves the text alone.
    Script five, sameFive, six;
    five.SetVar("v", "5");
    sameFive.SetVar("v", 5);
    six.SetVar("v", 6);
    // Frame 1 sets the string "5", frame 2 the number 5 and frame 3 the number 6. The field reads
    // the variable on each new frame and compares with ==.
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place(), Action(five)}, {Action(sameFive)}, {Action(six)}}));
    GMvEditTextCharacter* f = FieldOnStage();
    NextFrame();  // frame 2 sets 5 after frame 1 set "5"; the field reads it on frame 3
    EXPECT_EQ(Text(f), "5");
    // Changes the text directly; the variable stays 5. The next read finds 5, equal by == to the
    // "5" shown before, so the edit survives until 6 arrives.
    f->SetTextValue("edited", false);
    NextFrame();
    EXPECT_EQ(Text(f), "edited") << "5 == \"5\": nothing to show";
    NextFrame();
    EXPECT_EQ(Text(f), "6");
}

TEST_F(EditTextTest, VariablesGivePlainTextEvenToHtmlFields)
{
    tags::EditTextDesc d = FieldDesc();
    d.html = true;
    d.variableName = "v";
    Script s;
    s.SetVar("v", "<b>bold</b>");
    // The second, empty frame lets the field read "v" after frame 1's action has set it. The tags
    // arrive as plain characters even though the field is HTML.
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place(), Action(s)}, {}}));
    NextFrame();
    EXPECT_EQ(Text(FieldOnStage()), "<b>bold</b>");
}

TEST_F(EditTextTest, ChangesAndScrollingAreBroadcastToTheFieldsHandlers)
{
    // tf.onChanged = tf.onScroller = function (field) { trace(event + field._name) }
    Script s;
    // Each handler traces its event name followed by the field's _name, so "onChanged tf" tells
    // both which handler ran and for which field.
    for (const char* handler : {"onChanged", "onScroller"}) {
        s.Push("tf").Op(0x1C).Push(handler);
        const std::string word = std::string(handler) + " ";
        s.Function("", {"field"}, [word](Script& b) { b.Push(word).GetVar("field").GetMember("_name").Op(0x47).Trace(); });
        s.Op(0x4F);
    }
    tags::EditTextDesc d = FieldDesc();
    d.variableName = "w";
    d.multiline = true;
    d.wordWrap = true;
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place(), Action(s)}, {}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    ClearLog();
    // Changes the text through the document view, then calls NotifyChanged. This raises onChanged
    // and copies the new text into the bound variable "w".
    f->GetDocument()->SetText("typed");
    f->NotifyChanged();
    EXPECT_EQ(Traces(), "onChanged tf");
    EXPECT_EQ(Variable("w"), "typed") << "the bound variable follows the change";

    // Text that overflows the field changes its maximal scroll, twice in this
    // frame: the next run of the frame's actions calls onScroller once.
    ClearLog();
    // At 200 pixels wide and 50 high, twenty "ab" words wrap onto more lines than fit, so the
    // maximal scroll is above 0; thirty words raise it further. Format() lays each text out at
    // once. Neither change calls onScroller in this frame; the next frame calls it once for both.
    f->SetTextValue("ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab", false);
    f->GetDocument()->Format();
    const UInt32 firstMax = f->GetDocument()->GetMaxVScroll();
    f->SetTextValue("ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab", false);
    f->GetDocument()->Format();
    EXPECT_GT(firstMax, 0u);
    EXPECT_GT(f->GetDocument()->GetMaxVScroll(), firstMax);
    EXPECT_EQ(Traces(), "");
    NextFrame();
    EXPECT_EQ(Traces(), "onScroller tf");
}

TEST_F(EditTextTest, PositionIsTheTextRectanglesCorner)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(FieldDesc()), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    GASValue v;
    // Member 0 reads the rectangle's left corner in pixels: 40 twips is 2 pixels. Member 1 reads
    // the top: 60 twips is 3 pixels.
    ASSERT_TRUE(f->GetStandardMember(0, &v, false));
    EXPECT_DOUBLE_EQ(v.ToNumber(nullptr), 2.0) << "the rectangle starts 40 twips right of the origin";
    ASSERT_TRUE(f->GetStandardMember(1, &v, false));
    EXPECT_DOUBLE_EQ(v.ToNumber(nullptr), 3.0);

    // Setting member 0 to 10 pixels puts the rectangle's left edge at 200 twips. The matrix
    // therefore moves by 200 − 40 = 160 twips, and the world transform of the rectangle's left
    // edge (40) gives 200.
    f->SetStandardMember(0, GASValue(10.0), false);
    EXPECT_FLOAT_EQ(f->GetMatrix().GetX(), 160.0f);
    EXPECT_FLOAT_EQ(f->GetWorldMatrix().Transform(GPointF(f->GetTextRect().Left, 0)).x, 200.0f);
    f->GetStandardMember(0, &v, false);
    EXPECT_DOUBLE_EQ(v.ToNumber(nullptr), 10.0);

    // _width moves the rectangle's right edge and leaves the matrix alone.
    const GMatrix2D before = f->GetMatrix();
    // 100 pixels is 2000 twips, so the right edge becomes the left edge, 40, plus 2000.
    f->SetStandardMember(8, GASValue(100.0), false);
    EXPECT_FLOAT_EQ(f->GetTextRect().Right, 40.0f + 2000.0f);
    EXPECT_TRUE(f->GetMatrix() == before);
    f->GetStandardMember(8, &v, false);
    EXPECT_DOUBLE_EQ(v.ToNumber(nullptr), 100.0);
}

TEST_F(EditTextTest, AScriptMaySizeAFieldBeyondTheIntegersAndBack)
{
    // _width and _height come from script numbers: a size whose twips pass
    // the integers' range is laid out and compared without overflowing.
    tags::EditTextDesc d = FieldDesc();
    d.wordWrap = d.multiline = true;
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    const char* text = "ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab";
    f->SetTextValue(text, false);
    const UPInt narrowLines = f->GetDocument()->GetLinesCount();
    ASSERT_GT(narrowLines, 1u) << "200 pixels wrap the text";

    // 1e9 pixels is 2e10 twips, well past INT_MAX (about 2.1e9). The layout still sees a single
    // line, and _width reads back within 1e3 of what was set.
    f->SetStandardMember(8, GASValue(1e9), false);
    f->SetStandardMember(9, GASValue(2e9), false);
    EXPECT_EQ(f->GetDocument()->GetLinesCount(), 1u) << "nothing wraps in the widest field";
    GASValue v;
    ASSERT_TRUE(f->GetStandardMember(8, &v, false));
    EXPECT_NEAR(v.ToNumber(nullptr), 1e9, 1e3);
    NextFrame();

    // Back to 200 × 50 pixels: the right edge is 40 + 4000 twips, the text wraps into the same
    // number of lines as before, and it comes back unchanged.
    f->SetStandardMember(8, GASValue(200.0), false);
    f->SetStandardMember(9, GASValue(50.0), false);
    EXPECT_FLOAT_EQ(f->GetTextRect().Right, 40.0f + 4000.0f);
    EXPECT_EQ(f->GetDocument()->GetLinesCount(), narrowLines);
    GString back;
    f->GetText(&back);
    EXPECT_STREQ(back.ToCStr(), text);
}

TEST_F(EditTextTest, AMissingFontIsLoggedOncePerFieldAndTheFieldStillWorks)
{
    tags::EditTextDesc d = FieldDesc();
    // Font 7 is never defined. The error names the font id, field id 2 and the default text. The
    // HTML assignment below rebuilds the formats, yet the message is still counted only once.
    d.fontId = 7;
    d.hasText = true;
    d.initialText = "ab";
    d.html = true;
    ASSERT_TRUE(PlayFrames({{Field(d), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    f->SetTextValue("<i>ab</i>", true);  // rebuilds the formats from the definition
    unsigned errors = 0;
    for (const auto& m : Log->Messages)
        errors += m.second == "Error: Resource for font id = 7 is not found in text field id = 2, def text = 'ab'\n";
    EXPECT_EQ(errors, 1u) << Log->All();
    EXPECT_EQ(Text(f), "ab");
}

TEST_F(EditTextTest, AFontDefinedAfterItsFieldIsNotFoundAndTheDefaultFontIsUsed)
{
    // The definition looks its font up while it is read: a font tag that
    // comes later is not the field's font, even once it is loaded.
    tags::EditTextDesc d = FieldDesc();
    d.hasText = true;
    d.initialText = "ab";
    // The field tag comes before the font tag in the same frame. The field falls back to Times New
    // Roman with no font handle, but keeps the definition's 400-twip size.
    ASSERT_TRUE(PlayFrames({{Field(d), Font(), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr) << Log->All();
    unsigned errors = 0;
    for (const auto& m : Log->Messages)
        errors += m.second == "Error: Resource for font id = 1 is not found in text field id = 2, def text = 'ab'\n";
    EXPECT_EQ(errors, 1u) << Log->All();
    const GMvTextFormat* text = f->GetDocument()->GetDocument()->GetDefaultTextFormat();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->GetFontList().ToCStr(), "Times New Roman");
    EXPECT_EQ(text->GetFontHandle(), nullptr);
    EXPECT_FALSE(text->IsBold()) << "the later font's style is not taken either";
    EXPECT_EQ(text->GetFontSizeInTwips(), 400u) << "the rest of the definition still applies";
    EXPECT_EQ(Text(f), "ab");
}

TEST_F(EditTextTest, BackgroundBorderAndShadowCopiesAreDrawn)
{
    tags::EditTextDesc d = FieldDesc();
    // Setting border alone gives both the white background and the black border checked below.
    d.border = true;
    d.hasText = true;
    d.initialText = "ab";
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);

    GPtr<RecordingRenderer> renderer = GPtr<RecordingRenderer>::Adopt(new RecordingRenderer());
    CountingDrawer drawer;
    GMvTextDisplayEnv env;
    env.pRenderer = renderer;
    env.pShapeDrawer = &drawer;  // no font cache: every glyph is a shape
    // The visible frame, 0 to 8000 by 0 to 6000, covers the whole movie, so the whole field is
    // drawn.
    f->DisplayField(env, GRectF(0, 0, 8000, 6000));
    ASSERT_FALSE(renderer->FillColors.empty());
    EXPECT_EQ(renderer->FillColors.front(), 0xFFFFFFFFu) << "white background";
    // The background is filled as one rectangle of two triangles, and the border is drawn as a
    // strip of 4 points.
    EXPECT_EQ(renderer->Triangles, 2);
    ASSERT_FALSE(renderer->LineColors.empty());
    EXPECT_EQ(renderer->LineColors.front(), 0xFF000000u) << "black border";
    EXPECT_EQ(renderer->LineStrips.front(), 4);
    EXPECT_EQ(drawer.Offsets.size(), 2u) << "two glyphs once";

    // Two shadow offsets and no text offsets: twice in the shadow colour, then once as it is.
    drawer.Offsets.clear();
    drawer.Reds.clear();
    // Two shadow offsets give 2 glyphs × (2 shadow copies + 1 text pass) = 6 drawn glyphs. Entries
    // 0–1 are the first shadow, 2–3 the second and 4–5 the text itself. Reds[0] is 64, the red
    // byte 0x40 of the shadow colour, and the x differences from the text pass are the offsets' 20
    // and −20.
    GMvEditTextCharacter::ShadowStyle& shadow = f->EnsureShadowStyle();
    shadow.Color = 0xFF400000u;
    shadow.ShadowOffsets = {GPointF(20, 20), GPointF(-20, 0)};
    f->DisplayField(env, GRectF(0, 0, 8000, 6000));
    ASSERT_EQ(drawer.Offsets.size(), 6u);
    EXPECT_FLOAT_EQ(drawer.Reds[0], 64.0f) << "shadow copies add the shadow colour";
    EXPECT_FLOAT_EQ(drawer.Reds[4], 0.0f);
    EXPECT_FLOAT_EQ(drawer.Offsets[0] - drawer.Offsets[4], 20.0f);
    EXPECT_FLOAT_EQ(drawer.Offsets[2] - drawer.Offsets[4], -20.0f);

    // Outside the visible frame nothing is drawn.
    const size_t fills = renderer->FillColors.size();
    drawer.Offsets.clear();
    f->DisplayField(env, GRectF(20000, 20000, 30000, 30000));
    EXPECT_EQ(renderer->FillColors.size(), fills);
    EXPECT_TRUE(drawer.Offsets.empty());
}

TEST_F(EditTextTest, TheMoviesTranslatorGetsTheTextInTheFormItAsksFor)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(FieldDesc()), Place()}}));
    // Cases, in order. Plain text arrives as it is and comes back in brackets. With
    // StripTrailingNewLines, "<p>hi</p>" arrives as "hi". With ReceiveHtml and ReturnHtml, HTML
    // passes both ways, and "<i><b>hi</b></i>" shows as "hi" in italic. For "keep", Translate
    // returns false and the field shows "keep".
    GMvEditTextCharacterDef* def = FieldOnStage()->GetEditTextDef();
    struct Case {
        const char* what;
        unsigned caps;
        const char* text;
        bool html;
        const char* received;
        const char* shown;
        bool italic;
    } cases[] = {
        {"plain text", 0, "hello", false, "hello", "[hello]", false},
        {"HTML as its plain text, trailing breaks dropped", GMvTranslator::Cap_StripTrailingNewLines, "<p>hi</p>", true,
         "hi", "[hi]", false},
        {"HTML in and out", GMvTranslator::Cap_ReceiveHtml | GMvTranslator::Cap_ReturnHtml, "<b>hi</b>", true,
         "<b>hi</b>", "hi", true},
        {"a text the translator keeps", 0, "keep", false, "keep", "keep", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its translator in the root's state bag before making a new field from the
        // placed field's definition. It then clears whatever the field's construction sent, so
        // Received holds only the text SetTextValue passes.
        GPtr<EchoTranslator> translator = GPtr<EchoTranslator>::Adopt(new EchoTranslator(c.caps));
        Root->GetStateBag()->SetState(GMvState::State_Translator, translator);
        GPtr<GMvEditTextCharacter> f = GPtr<GMvEditTextCharacter>::Adopt(
            new GMvEditTextCharacter(def, Root->GetLevel0Movie()->GetResourceMovieDef(), Root->GetLevel0Movie(), 5));
        translator->Received.clear();
        f->SetTextValue(c.text, c.html);
        ASSERT_EQ(translator->Received.size(), 1u);
        EXPECT_EQ(translator->Received[0], c.received);
        EXPECT_EQ(Text(f), c.shown);
        GMvTextFormat* first = nullptr;
        GMvTextParagraphFormat* para = nullptr;
        // Position 0 gives the first character's format, which is italic only when "<i>" came back
        // read as HTML.
        ASSERT_TRUE(f->GetDocument()->GetDocument()->GetFormatPtrs(&first, &para, 0));
        EXPECT_EQ(first && first->IsItalic(), c.italic);
    }
    // A field that asks for no translation keeps its text.
    GPtr<EchoTranslator> translator = GPtr<EchoTranslator>::Adopt(new EchoTranslator(0));
    Root->GetStateBag()->SetState(GMvState::State_Translator, translator);
    // With Flag_NoTranslate set on the placed field, the translator receives nothing and the text
    // stays as given.
    FieldOnStage()->SetTextFlag(GMvEditTextCharacter::Flag_NoTranslate, true);
    FieldOnStage()->SetTextValue("hello", false);
    EXPECT_TRUE(translator->Received.empty());
    EXPECT_EQ(Text(FieldOnStage()), "hello");
}

// ---- input: keys, focus, limits, links and the input method ----------------------------

namespace {

tags::EditTextDesc InputDesc(const char* text)
{
    // An editable version of FieldDesc with the given initial text; readOnly is switched off so an
    // editor kit is made.
    tags::EditTextDesc d = FieldDesc();
    d.readOnly = false;
    d.hasText = true;
    d.initialText = text;
    return d;
}

std::string Utf8Of(const std::u16string& s)
{
    // Appends the UTF-16 string unit by unit to a GString and returns its UTF-8 text, for
    // comparison with Text().
    GString out;
    out.AppendString((const wchar16*)s.c_str(), (SPInt)s.size());
    return out.ToCStr();
}

}  // namespace

TEST_F(EditTextTest, KeysAndCharactersTakeEffectAfterTheFramesScripts)
{
    Script s;
    s.Push("tf").Op(0x1C).Push("onChanged");
    s.Function("", {"field"}, [](Script& b) { b.Push("changed").Trace(); });
    s.Op(0x4F);
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("ab")), Place(), Action(s)}, {}, {}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->GetEditorKit(), nullptr) << "an input field edits";
    f->OnFocusChange(true, nullptr, 0);  // by Tab: all of the text is selected
    EXPECT_EQ(f->GetSelectionBeginIndex(), 0);
    EXPECT_EQ(f->GetSelectionEndIndex(), 2);

    ClearLog();
    int handled = 0;
    // Character and key events are only queued at this point; the return values say whether the
    // field took them. The second Left is refused because handled already carries the bit the test
    // checks, set by the first call.
    EXPECT_TRUE(f->OnCharEvent('x'));
    EXPECT_TRUE(f->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, 37), &handled));  // Left
    EXPECT_EQ(handled & 0x20, 0x20) << "the key counts as handled";
    EXPECT_FALSE(f->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, 37), &handled)) << "handled elsewhere";
    f->OnCharEvent('y');
    EXPECT_EQ(Text(f), "ab") << "nothing is applied before the frame's scripts ran";
    // The queued events apply in order. 'x' replaces the selected "ab", leaving "x" with the caret
    // at 1; Left moves the caret to 0; 'y' gives "yx" with the caret at 1. That is two text
    // changes, so two onChanged calls.
    NextFrame();
    EXPECT_EQ(Text(f), "yx") << "in the order they came: x over the selection, left, y";
    EXPECT_EQ(f->GetCaretIndex(), 1);
    EXPECT_EQ(Traces(), "changed|changed") << "one onChanged per edit";

    // Without the focus nothing is taken.
    f->OnFocusChange(false, nullptr, 0);
    // After the focus is lost, even a key down with code 8 is refused.
    EXPECT_FALSE(f->OnKeyEvent(GMvEventId(GMvEventId::Event_KeyDown, 8), nullptr));
}

TEST_F(EditTextTest, KeysAndCharactersOfSeveralFieldsRunInTheOrderTheyCame)
{
    // Two input fields, each tracing its name from onChanged.
    Script s;
    for (const char* name : {"tf", "tf2"}) {
        s.Push(name).Op(0x1C).Push("onChanged");
        s.Function("", {"field"}, [](Script& b) { b.GetVar("field").GetMember("_name").Trace(); });
        s.Op(0x4F);
    }
    // A second field, made from the same character 2, is placed under the name "tf2", so both
    // fields share one definition.
    const std::pair<uint16_t, Bytes> second = {kPlaceObject2, tags::PlaceObject2(2, 2, nullptr, "tf2")};
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("")), Place(), second, Action(s)}, {}}));
    auto field = [&](const char* name) {
        GMvCharacter* ch = Root->GetLevel0Movie()->GetDisplayList().GetCharacterByName(name, true);
        return ch && ch->GetObjectType() == GMvCharacter::Object_TextField ? static_cast<GMvEditTextCharacter*>(ch)
                                                                          : nullptr;
    };
    GMvEditTextCharacter* f1 = field("tf");
    GMvEditTextCharacter* f2 = field("tf2");
    ASSERT_TRUE(f1 && f2);

    ClearLog();
    // Each character event adds one frame-priority entry to the action queue. NextFrame runs them
    // in the order they came: tf, tf2, tf.
    const unsigned queued = Root->GetActionQueue().GetEntryCount(GMvActionPriority::AP_Frame);
    f1->OnCharEvent('a');
    f2->OnCharEvent('b');
    f1->OnCharEvent('a');
    EXPECT_EQ(Root->GetActionQueue().GetEntryCount(GMvActionPriority::AP_Frame), queued + 3) << "an entry per event";
    NextFrame();
    EXPECT_EQ(Traces(), "tf|tf2|tf");
    EXPECT_EQ(Text(f1), "aa");
    EXPECT_EQ(Text(f2), "b");
}

TEST_F(EditTextTest, EditsToAFieldBoundToAMissingVariableAreEmptiedOnTheNextFrame)
{
    // "ab" comes into a field bound to nope.x (there is no nope) in each of
    // the ways a user or a script edits; the next frame's reading of the
    // variable empties the field and creates nothing.
    struct Case
    {
        const char* Way;
        std::function<void(Script&)> Edit;  // frame 2's script
        bool Typed;
    } cases[] = {
        {"typing", [](Script&) {}, true},
        {"replaceText", [](Script& e) { script::CallOn(e, "tf", "replaceText", 0, 0, "ab").Op(0x17); }, false},
        {"replaceSel", [](Script& e) { script::CallOn(e, "tf", "replaceSel", "ab").Op(0x17); }, false},
        {"appendText", [](Script& e) { script::CallOn(e, "tf", "appendText", "ab").Op(0x17); }, false},
        {"paste", [](Script& e) { script::CallOn(e, "tf", "pasteFromClipboard").Op(0x17); }, false},
    };
    tags::EditTextDesc d = InputDesc("");
    // No object "nope" exists, so the path nope.x names nothing, and neither editing nor reading
    // creates it.
    d.variableName = "nope.x";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Way);
        Script edit;
        c.Edit(edit);
        ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place()}, {Action(edit)}, {}}));
        GMvEditTextCharacter* f = FieldOnStage();
        ASSERT_TRUE(f && f->GetEditorKit() && f->GetEditorKit()->GetClipboard());
        // The clipboard holds "ab" for the paste case; the other cases ignore it.
        f->GetEditorKit()->GetClipboard()->SetText(u"ab", 2);
        // Typed characters run on Advance(0, 0) before any variable read. Script edits run after
        // NextFrame's read of the variable. Either way "ab" shows, and only the next frame's read
        // empties the field.
        if (c.Typed) {
            f->OnCharEvent('a');
            f->OnCharEvent('b');
            Root->Advance(0, 0);  // no new frame: the keys run, the variable is not read
        } else {
            NextFrame();  // the variable is read, then the frame's script edits
        }
        EXPECT_EQ(Text(f), "ab");
        NextFrame();
        EXPECT_EQ(Text(f), "");
        EXPECT_EQ(Variable("nope.x"), "<none>");
        EXPECT_FALSE(f->UpdateTextFromVariable());
    }
}

TEST_F(EditTextTest, FocusSelectsAllOnlyWhenTabbedAndAllowed)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("abc")), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    // moveKind 0 is a Tab move, which selects all three characters. 1 is a mouse press, which
    // selects nothing. Flag_NoAutoSelection stops even Tab from selecting.
    struct Case { const char* what; int moveKind; bool noAutoSelection; SPInt end; } cases[] = {
        {"tab", 0, false, 3}, {"mouse press", 1, false, 0}, {"noAutoSelection", 0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is reset before each case, so each case's result comes from the focus
        // change alone.
        f->SetSelection(0, 0);
        f->SetTextFlag(GMvEditTextCharacter::Flag_NoAutoSelection, c.noAutoSelection);
        f->OnFocusChange(true, nullptr, c.moveKind);
        EXPECT_EQ(f->GetSelectionEndIndex(), c.end);
        f->OnFocusChange(false, nullptr, 0);
        EXPECT_EQ(f->GetSelectionEndIndex(), 0) << "losing the focus drops the selection";
    }
    // The input field takes Tab. The read-only field played next does not, and it reports no input
    // method either.
    EXPECT_TRUE(f->IsTabable());
    tags::EditTextDesc dynamic = FieldDesc();  // read-only, selectable
    ASSERT_TRUE(PlayFrames({{Font(), Field(dynamic), Place()}}));
    EXPECT_FALSE(FieldOnStage()->IsTabable()) << "dynamic fields are skipped even when selectable";
    EXPECT_FALSE(FieldOnStage()->IsIMEEnabled());
}

namespace {

// The first text field of a clip's display list.
GMvEditTextCharacter* FieldOf(GMvSprite* clip)
{
    // Same search as FieldOnStage, but in any clip's display list, such as a loaded level.
    const GMvDisplayList& list = clip->GetDisplayList();
    for (unsigned i = 0; i < list.GetCount(); ++i)
        if (auto* f = dynamic_cast<GMvEditTextCharacter*>(list.GetCharacter(i)))
            return f;
    return nullptr;
}

// Field text "abab": 'a' is 560/1024 of the 20-pixel size wide (218.75
// twips) and the text starts 80 twips from the movie's left, so a point at
// x pixels lies in the character (x * 20 - 80) / 218.75.
const float LineY = 15;

}  // namespace

TEST_F(EditTextTest, FieldsOfLoadedLevelsTakeTheMouseOverTheLevelsBelow)
{
    // Level 1 holds the same input field as level 0, right over it.
    MovieWriter upper(Signature::Fws, 8);
    upper.SetFrameRect({0, 8000, 0, 6000}).SetFrameRate(12 << 8).SetFrameCount(1);
    for (const auto& tag : {Font(), Field(InputDesc("abab")), Place()})
        upper.Add(tag.first, tag.second);
    upper.ShowFrame().End();
    // upper.swf is written into the fixture's folder so the load queue can find it under that
    // relative name. NextFrame then carries out the queued load into _level1.
    ASSERT_TRUE(WriteFile(Dir + "/upper.swf", upper.Build()));
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("abab")), Place()}}));
    Root->AddLoadQueueEntryByPath("_level1", "upper.swf", nullptr, 0);
    NextFrame();
    ASSERT_NE(Root->GetLevelMovie(1), nullptr) << Log->All();
    GMvEditTextCharacter* below = FieldOnStage();
    GMvEditTextCharacter* above = FieldOf(Root->GetLevelMovie(1));
    ASSERT_TRUE(below && above);
    ASSERT_TRUE(below->GetEditorKit() && above->GetEditorKit());

    auto mouse = [&](UInt32 type, float x) {
        Root->HandleEvent(GMvEvent::Mouse(type, x, LineY));
        Root->Advance(0, 0);
    };
    // A click in the third character, short of its middle.
    mouse(GMvEvent::MouseMove, 27);
    mouse(GMvEvent::MouseDown, 27);
    mouse(GMvEvent::MouseUp, 27);
    EXPECT_EQ(Root->GetFocusedCharacter(), above);
    EXPECT_EQ(above->GetCaretIndex(), 2);
    EXPECT_EQ(below->GetCaretIndex(), 0) << "the covered field takes no click";
    // A drag from the first character's middle into the last one's second half.
    mouse(GMvEvent::MouseDown, 11);
    mouse(GMvEvent::MouseMove, 47);
    mouse(GMvEvent::MouseUp, 47);
    EXPECT_EQ(above->GetSelectionBeginIndex(), 1);
    EXPECT_EQ(above->GetSelectionEndIndex(), 4);
    EXPECT_EQ(below->GetSelectionEndIndex(), 0);
}

TEST_F(EditTextTest, AClickPlacesTheCaretWhileTabAndScriptSelectAll)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("abab")), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    // Press and release within one frame: the focus moves after both, still by the mouse.
    Click(27, LineY);
    ASSERT_EQ(Root->GetFocusedCharacter(), f);
    EXPECT_EQ(f->GetSelectionBeginIndex(), 2);
    EXPECT_EQ(f->GetSelectionEndIndex(), 2);
    // A press away from it takes the focus; Tab brings it back with all selected.
    Click(300, 200);
    ASSERT_EQ(Root->GetFocusedCharacter(), nullptr);
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, 9, 0, 0, 0));
    Root->Advance(0, 0);
    ASSERT_EQ(Root->GetFocusedCharacter(), f);
    EXPECT_EQ(f->GetSelectionBeginIndex(), 0);
    EXPECT_EQ(f->GetSelectionEndIndex(), 4);

    // Selection.setFocus while the button is held (a mouse listener's
    // onMouseDown) is a script's move: all is selected.
    Script s;
    s.Push("l").Push(0, "Object").Op(0x40).Op(0x1D);
    s.GetVar("l").Push("onMouseDown");
    s.Function("", {}, [](Script& b) {
        b.Push("tf", 1).GetVar("Selection").Push("setFocus").Op(0x52).Op(0x17);
        b.Push(0).GetVar("Selection").Push("getBeginIndex").Op(0x52).Push("-").Op(0x47);
        b.Push(0).GetVar("Selection").Push("getEndIndex").Op(0x52).Op(0x47).Trace();
    });
    s.Op(0x4F);
    s.GetVar("l").Push(1).GetVar("Mouse").Push("addListener").Op(0x52).Op(0x17);
    // The listener traces "begin-end" right after setFocus during the press away from the field.
    // "0-4" shows that all of "abab" was selected even though the mouse started the move.
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("abab")), Place(), Action(s)}}));
    ClearLog();
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 300, 200));
    Root->Advance(0, 0);
    EXPECT_EQ(Traces(), "0-4");
}

// A field made wider than the twips an int holds and scaled back down to
// 100 pixels: a click lies far right of its text (5e10 twips into the
// field) and puts the caret at the end.
TEST_F(EditTextTest, AClickFarPastTheTwipsPutsTheCaretAtTheEnd)
{
    Script s;
    // 1e10 pixels scaled by 1e-6 percent is 1e10 × 1e-6 / 100 = 100 pixels on screen, while the
    // field's own width in twips stays far past an int's range.
    s.GetVar("tf").Push("_width", 1e10).Op(0x4F);
    s.GetVar("tf").Push("_xscale", 1e-6).Op(0x4F);
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("abab")), Place(), Action(s)}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    Click(27, LineY);
    ASSERT_EQ(Root->GetFocusedCharacter(), f);
    // The click at 27 pixels lands past all the text, so the caret goes to 4, the end of "abab".
    EXPECT_EQ(f->GetCaretIndex(), 4);
}

// Selection.setSelection truncates its indices as other integer arguments
// are: beyond 32 bits gives -2147483648 (so 0 here), not the low 32 bits
// (2^32 + 2 is not 2, 5e9 is not 705032704).
TEST_F(EditTextTest, SetSelectionTruncatesIndicesBeyondThirtyTwoBitsToTheMinimum)
{
    Script s;
    s.Push("tf", 1).GetVar("Selection").Push("setFocus").Op(0x52).Op(0x17);
    // Each round focuses tf, sets the selection from 1 to end, and traces "begin-end". 3 gives
    // "1-3". Both 4294967298 and 5e9 become −2147483648, and the selection then reads "0-1".
    for (double end : {3.0, 4294967298.0, 5e9}) {
        s.Push(end, 1, 2).GetVar("Selection").Push("setSelection").Op(0x52).Op(0x17);
        s.Push(0).GetVar("Selection").Push("getBeginIndex").Op(0x52).Push("-").Op(0x47);
        s.Push(0).GetVar("Selection").Push("getEndIndex").Op(0x52).Op(0x47).Trace();
    }
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("abab")), Place(), Action(s)}}));
    EXPECT_EQ(Traces(), "1-3|0-1|0-1");
}

TEST_F(EditTextTest, TheViewsOptionsChooseSnappingAndFittingToPixels)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("ab")), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    typedef GMvGlyphFilterParams P;
    // A new view fits to pixels (option 0x80); advanced anti-aliasing (0x40) snaps.
    EXPECT_EQ(f->MakeDisplayParams().Text.Flags, P::Flag_FineBlur | P::Flag_FitToPixels);
    f->GetDocument()->SetOptions(f->GetDocument()->GetOptions() | GMvTextDocView::Option_AdvancedAA);
    EXPECT_EQ(f->MakeDisplayParams().Text.Flags, P::Flag_FineBlur | P::Flag_FitToPixels | P::Flag_ExactSize);
    f->GetDocument()->SetOptions(GMvTextDocView::Option_AdvancedAA);
    EXPECT_EQ(f->MakeDisplayParams().Text.Flags, P::Flag_FineBlur | P::Flag_ExactSize);
}

TEST_F(EditTextTest, MaxCharsAndRestrictHoldForTypingAndComposition)
{
    tags::EditTextDesc d = InputDesc("abcdefgh");
    d.hasMaxLength = true;
    d.maxLength = 10;
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place()}, {}, {}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    // The focus comes by mouse press (1), so nothing is selected; the caret is then put at the end
    // of the eight characters.
    f->OnFocusChange(true, nullptr, 1);
    f->SetSelection(8, 8);
    // Five committed characters into a field of ten holding eight: two go in.
    f->CreateCompositionString();
    // Ten minus eight leaves room for two characters, so "12" goes in and the caret moves to 10.
    f->CommitCompositionString(u"12345", -1);
    EXPECT_EQ(Text(f), "abcdefgh12");
    EXPECT_EQ(f->GetCaretIndex(), 10);
    // The 'z' is queued and refused on the next frame because the field is full.
    f->OnCharEvent('z');
    NextFrame();
    EXPECT_EQ(Text(f), "abcdefgh12") << "a full field takes no typing";

    const GString lettersOnly("a-z");
    // A limit of 0 lifts the cap, since the text grows to 12 characters. The restriction keeps
    // only 'a' to 'z': '3' is dropped and 'q' goes in, and from the composition "4r5" only "r" is
    // kept.
    f->SetMaxChars(0);
    f->SetRestrict(&lettersOnly);
    f->OnCharEvent('3');
    f->OnCharEvent('q');
    NextFrame();
    f->CreateCompositionString();  // a new composition starts at the cursor
    f->CommitCompositionString(u"4r5", -1);
    EXPECT_EQ(Text(f), "abcdefgh12qr");
}

TEST_F(EditTextTest, KoreanCompositionBuildsSyllablesInTheFocusedField)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("xy")), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    f->OnFocusChange(true, nullptr, 0);  // "xy" is selected: the composition replaces it
    // The variable's own address serves as a distinct, non-null window handle.
    void* window = &window;

    // Another input language keeps every message for the host.
    Imm32::SetKeyboardLayout(Imm32::LANG_ENGLISH_US);
    Imm32::KoreanInputMethod other(window);
    for (const Imm32::WindowMessage& m : other.Key(0x314E))
        EXPECT_EQ(GMv_HandleIMEMessage(Root, f, {0, m.Message, m.WParam, m.LParam, m.Window}), 0u);
    other.Cancel();

    Imm32::SetKeyboardLayout(Imm32::LANG_KOREAN);
    Imm32::KoreanInputMethod ime(window);
    auto feed = [&](const std::vector<Imm32::WindowMessage>& messages) {
        // With the Korean layout, each message returns 2, meaning the field took it.
        for (const Imm32::WindowMessage& m : messages)
            EXPECT_EQ(GMv_HandleIMEMessage(Root, f, {0, m.Message, m.WParam, m.LParam, m.Window}), 2u);
    };
    // ㅎ ㅏ ㄴ ㄱ ㅜ ㄱ: "한" is done when ㄱ cannot join its final; "국" while composing.
    const char16_t keys[] = {0x314E, 0x314F, 0x3134, 0x3131, 0x315C, 0x3131};
    for (char16_t k : keys)
        feed(ime.Key(k));
    EXPECT_EQ(Text(f), Utf8Of(u"한")) << "the selection went first, the first syllable is committed";
    EXPECT_EQ(f->GetCompositionStringLength(), 1u) << "the syllable under construction";
    EXPECT_EQ(f->GetCompositionStringPosition(), 1);
    ASSERT_NE(f->GetEditorKit(), nullptr);
    EXPECT_TRUE(f->GetEditorKit()->IsWideCursor()) << "shown as a block at the cursor";
    feed(ime.Finish());
    EXPECT_EQ(Text(f), Utf8Of(u"한국"));
    EXPECT_EQ(f->GetCaretIndex(), 2);
    EXPECT_FALSE(f->GetEditorKit()->IsWideCursor());
    EXPECT_EQ(f->GetCompositionStringLength(), 0u);

    // The same through the movie's event handling: the focused field, and the
    // composition of the event's window (another window's result stays there).
    f->OnFocusChange(false, nullptr, 0);
    // The focus now comes through the root, so HandleEvent has to find the field itself. The
    // sessions for another window and for no window leave their results "X" and "Y" out of this
    // field.
    Root->SetMovieFocus(true);
    Root->SetKeyboardFocusTo(f, 0);
    void* otherWindow = &otherWindow;
    Imm32::Session elsewhere(otherWindow);
    elsewhere.Result(u"X");
    Imm32::Session noWindow(nullptr);
    noWindow.Result(u"Y");
    Imm32::KoreanInputMethod viaRoot(window);
    std::vector<Imm32::WindowMessage> messages = viaRoot.Key(0x3131);
    for (const Imm32::WindowMessage& m : viaRoot.Key(0x314F))
        messages.push_back(m);
    for (const Imm32::WindowMessage& m : viaRoot.Finish())
        messages.push_back(m);
    for (const Imm32::WindowMessage& m : messages)
        EXPECT_EQ(Root->HandleEvent(GMvEvent::InputMethod(m.Message, m.WParam, m.LParam, m.Window)), 2u);
    EXPECT_EQ(Text(f), Utf8Of(u"가")) << "focused again, all was selected and composed over";
    // Messages the host marks as its own (sub-kind 1) are left to it.
    const GMvEvent own = GMvEvent::InputMethod(Imm32::WM_IME_STARTCOMPOSITION, 0, 0, window, 1);
    EXPECT_EQ(Root->HandleEvent(own), 0u);
    // The layout is set through a static call, so it is put back to English before the test ends.
    Imm32::SetKeyboardLayout(Imm32::LANG_ENGLISH_US);
}

TEST_F(EditTextTest, StartingACompositionReportsTheChangeWithOrWithoutASelection)
{
    Script s;
    s.Push("tf").Op(0x1C).Push("onChanged");
    s.Function("", {"field"}, [](Script& b) { b.Push("changed").Trace(); });
    s.Op(0x4F);
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("xy")), Place(), Action(s)}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    f->OnFocusChange(true, nullptr, 0);
    Imm32::SetKeyboardLayout(Imm32::LANG_KOREAN);
    void* window = &window;
    // The cases run in order on the same field. The first removes the selected "x", leaving "y".
    // The second starts at the caret after "y", removes nothing, and still raises onChanged.
    struct Case { const char* what; UPInt begin, end; const char* text; } cases[] = {
        {"over a selection", 0, 1, "y"},
        {"at a caret", 1, 1, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f->SetSelection(c.begin, c.end);
        ClearLog();
        EXPECT_EQ(GMv_HandleIMEMessage(Root, f, {0, Imm32::WM_IME_STARTCOMPOSITION, 0, 0, window}), 2u);
        EXPECT_EQ(Text(f), c.text);
        EXPECT_EQ(Traces(), "changed");
    }
    Imm32::SetKeyboardLayout(Imm32::LANG_ENGLISH_US);
}

TEST_F(EditTextTest, AnOverLongInputMethodResultIsCutWholeAndSaidOnce)
{
    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("")), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    f->OnFocusChange(true, nullptr, 0);
    Imm32::SetKeyboardLayout(Imm32::LANG_KOREAN);
    void* window = &window;
    Imm32::Session ime(window);
    // 4,095 units, then a pair that the limit of 4,096 would split, then more.
    const std::u16string result = std::u16string(4095, u'a') + u"\U0001F600bc";
    ClearLog();
    for (int round = 0; round < 2; ++round) {
        for (const Imm32::WindowMessage& m : ime.Result(result))
            EXPECT_EQ(GMv_HandleIMEMessage(Root, f, {0, m.Message, m.WParam, m.LParam, m.Window}), 2u);
        EXPECT_EQ(f->GetDocument()->GetDocument()->GetLength(), 4095u * (round + 1)) << "no half pair kept";
        EXPECT_EQ(Text(f), std::string(4095 * (round + 1), 'a')) << round;
    }
    Imm32::SetKeyboardLayout(Imm32::LANG_ENGLISH_US);
    int lines = 0;
    for (const auto& m : Log->Messages)
        if (m.second == "Warning: an input method result of 4099 UTF-16 units was cut to 4095\n")
            ++lines;
    EXPECT_EQ(lines, 1) << Log->All();
}

// A movie made while the input-method layer cannot be reached keeps every
// message for the host and says why once, with the load's error code.
TEST_F(EditTextTest, WithoutTheInputMethodLayerMessagesStayWithTheHost)
{
    // The load error is set only while the movie is made, so the movie is built without the
    // input-method layer. The code given is passed into the log message as it is.
    Imm32::SetLoadError(0x7E);
    const bool played = PlayFrames({{Font(), Field(InputDesc("xy")), Place()}}) != nullptr;
    Imm32::SetLoadError(0);
    ASSERT_TRUE(played);
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    f->OnFocusChange(true, nullptr, 0);
    Imm32::SetKeyboardLayout(Imm32::LANG_KOREAN);
    void* window = &window;
    Imm32::KoreanInputMethod ime(window);
    auto lines = [this]() {
        int n = 0;
        for (const auto& m : Log->Messages)
            n += m.second == "Error: IMM32.DLL is not available, error code = 0x7E\n";
        return n;
    };
    // The first event says it, even one of the host's own kind (1).
    EXPECT_EQ(GMv_HandleIMEMessage(Root, f, {1, 0, 0, 0, nullptr}), 0u);
    EXPECT_EQ(lines(), 1) << Log->All();
    for (int round = 0; round < 2; ++round)
        for (const Imm32::WindowMessage& m : ime.Key(0x314E))
            EXPECT_EQ(GMv_HandleIMEMessage(Root, f, {0, m.Message, m.WParam, m.LParam, m.Window}), 0u);
    ime.Cancel();
    Imm32::SetKeyboardLayout(Imm32::LANG_ENGLISH_US);
    EXPECT_EQ(lines(), 1) << Log->All();
    EXPECT_EQ(Text(f), "xy");
}

TEST_F(EditTextTest, AsfunctionLinksCallTheMovie)
{
    Script s;
    s.Function("greet", {"w"}, [](Script& b) { b.Push("hi ").GetVar("w").Op(0x47).Trace(); });
    tags::EditTextDesc d = FieldDesc();
    d.html = true;
    // noSelect makes the field unselectable, so it takes the mouse only over a link, as the last
    // check of each case shows.
    d.noSelect = true;
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place(), Action(s)}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    struct Case { const char* what; const char* html; const char* trace; } cases[] = {
        {"a function with its word", "<a href=\"asfunction:greet,world\">ab</a>", "hi world"},
        {"the prefix in capitals, no argument", "<a href=\"ASFUNCTION:greet\">ab</a>", "hi undefined"},
        {"a web address does nothing", "<a href=\"http://example.com\">ab</a>", ""},
        {"plain text does nothing", "ab", ""},
    };
    // Over the first character: the text starts 40 twips into the field's rectangle.
    Root->SetMousePosition(0, GPointF(40 + 40 + 50, 60 + 40 + 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "asfunction:greet,world" calls greet with "world". The prefix is accepted in capitals,
        // and with no argument w is undefined. OnButtonEvent returns true in every case, including
        // those that call nothing.
        f->SetTextValue(c.html, true);
        ClearLog();
        GMvEventId release(GMvEventId::Event_Release);
        release.MouseIndex = 0;
        EXPECT_TRUE(f->OnButtonEvent(release));
        EXPECT_EQ(Traces(), c.trace);
        // A field that cannot be selected takes the mouse only over a link.
        const bool link = std::string(c.html).find("href") != std::string::npos;
        EXPECT_EQ(f->GetTopMostMouseEntity(Root->GetMousePosition(0), false, nullptr) == f, link);
    }
}

namespace {

// A host's manager that remembers what scripts asked of it.
class RecordingIMEManager : public GMvIMEManager
{
public:
    // Fixed answers ("ko", "KOREAN"). Each setter records its argument and returns true, so tests
    // can see what reached the host.
    void HandleCommand(GMvMovieRoot*, const char*, const char*) override {}
    GString GetInputLanguage() override { return GString("ko"); }
    bool SetEnabled(bool on) override { Enabled = on; return true; }
    bool GetEnabled() override { return Enabled; }
    const char* GetConversionMode() override { return "KOREAN"; }
    bool SetConversionMode(int mode) override { Mode = mode; return true; }
    bool SetCompositionString(const char* text) override { Composition = text; return true; }
    bool Enabled = false;
    int Mode = -1;
    std::string Composition;
};

// trace(System.IME.<name>(args...))
void TraceIme(Script& s, const char* name, std::function<void(Script&)> args, int count)
{
    // The arguments are pushed first, then their count, then System.IME and the method name; the
    // call's result is traced.
    args(s);
    s.Push(count).GetVar("System").Push("IME").Op(0x4E).Push(name).Op(0x52).Trace();
}

}  // namespace

TEST_F(EditTextTest, SystemImeTalksToTheHostsManager)
{
    Script s;
    // The KOREAN constant reads 50, and assigning 1 to it leaves 50. Without a manager, getEnabled
    // gives undefined, setEnabled false, getConversionMode "UNKNOWN" and setConversionMode false.
    s.GetVar("System").Push("IME").Op(0x4E).Push("KOREAN").Op(0x4E).Trace();
    s.GetVar("System").Push("IME").Op(0x4E).Push("KOREAN", 1).Op(0x4F);  // fixed: not overwritten
    s.GetVar("System").Push("IME").Op(0x4E).Push("KOREAN").Op(0x4E).Trace();
    TraceIme(s, "getEnabled", [](Script&) {}, 0);
    TraceIme(s, "setEnabled", [](Script& b) { b.Push(true); }, 1);
    TraceIme(s, "getConversionMode", [](Script&) {}, 0);
    TraceIme(s, "setConversionMode", [](Script& b) { b.Push(8.6); }, 1);
    EXPECT_EQ(Run(s), "50|50|undefined|false|UNKNOWN|false") << "without a manager";

    GPtr<RecordingIMEManager> ime = GPtr<RecordingIMEManager>::Adopt(new RecordingIMEManager());
    // The manager set on the loader reaches the movies Run plays. With it, the same calls give
    // true, true, KOREAN and true, and 8.6 arrives as 9.
    Loader->SetState(GMvState::State_IMEManager, ime);
    ClearLog();
    Script t;
    TraceIme(t, "setEnabled", [](Script& b) { b.Push(true); }, 1);
    TraceIme(t, "getEnabled", [](Script&) {}, 0);
    TraceIme(t, "getConversionMode", [](Script&) {}, 0);
    TraceIme(t, "setConversionMode", [](Script& b) { b.Push(8.6); }, 1);
    EXPECT_EQ(Run(t), "true|true|KOREAN|true");
    EXPECT_EQ(ime->Mode, 9) << "rounded";
    Loader->SetState(GMvState::State_IMEManager, nullptr);
}

TEST_F(EditTextTest, SystemImeSettersPassTheirConvertedArgumentEvenWhenItIsMissing)
{
    GPtr<RecordingIMEManager> ime = GPtr<RecordingIMEManager>::Adopt(new RecordingIMEManager());
    Loader->SetState(GMvState::State_IMEManager, ime);
    struct Case { const char* what; std::function<void(Script&)> args; int count; int mode; } cases[] = {
        {"no argument is undefined: 0", [](Script&) {}, 0, 0},
        {"a word is NaN: 0", [](Script& b) { b.Push("x"); }, 1, 0},
        {"a half goes up", [](Script& b) { b.Push(2.5); }, 1, 3},
        {"a negative half goes up too", [](Script& b) { b.Push(-2.5); }, 1, -2},
        {"beyond the integers: the nearest end", [](Script& b) { b.Push(3e9); }, 1, INT_MAX},
        {"infinity: the nearest end", [](Script& b) { b.Push(-HUGE_VAL); }, 1, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Mode is reset to 12345 before each case, so a call that never reached the manager would
        // show as 12345.
        ime->Mode = 12345;
        ClearLog();
        Script s;
        TraceIme(s, "setConversionMode", c.args, c.count);
        EXPECT_EQ(Run(s), "true");
        EXPECT_EQ(ime->Mode, c.mode);
    }
    ime->Enabled = true;
    ClearLog();
    Script s;
    // Called with no argument, setEnabled passes false, which turns off the Enabled set just
    // before, and setCompositionString passes the string "undefined".
    TraceIme(s, "setEnabled", [](Script&) {}, 0);
    TraceIme(s, "setCompositionString", [](Script&) {}, 0);
    EXPECT_EQ(Run(s), "true|true") << "both reach the manager";
    EXPECT_FALSE(ime->Enabled);
    EXPECT_EQ(ime->Composition, "undefined");
    Loader->SetState(GMvState::State_IMEManager, nullptr);
}

TEST_F(EditTextTest, TheCandidateListCountsAsLoadedWhenItsStateEqualsTwo)
{
    MovieWriter list(Signature::Fws, 8);
    list.SetFrameRect({0, 8000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    list.ShowFrame().End();
    GPtr<GMvMovieDefImpl> listDef = Load("candidates.swf", list.Build());
    ASSERT_TRUE(listDef) << Log->All();
    ASSERT_TRUE(PlayFrames({{Font(), Field(FieldDesc()), Place()}}));
    GPtr<RecordingIMEManager> ime = GPtr<RecordingIMEManager>::Adopt(new RecordingIMEManager());
    // Ties the manager to this root, so it can look for the candidate list at level 9999.
    ime->SetMovie(Root);
    GPtr<GMvSprite> listMovie = GPtr<GMvSprite>::Adopt(
        new GMvSprite(listDef->GetDataDef(), listDef, Root, nullptr, GMvCharacterDef::CharId_Invalid, true));
    ASSERT_TRUE(Root->SetLevelMovie(9999, listMovie));
    // The values 2, "2" and "2.0" all equal 2 and count as loaded. 3, "two" and true, which is 1,
    // do not.
    struct Case { const char* what; GMvValue state; bool loaded; } cases[] = {
        {"the number 2", GMvValue(2.0), true},
        {"the string \"2\" equals 2 too", GMvValue("2"), true},
        {"the string \"2.0\"", GMvValue("2.0"), true},
        {"another number", GMvValue(3.0), false},
        {"another string", GMvValue("two"), false},
        {"true is 1", GMvValue(true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Root->SetVariable("_global.gmv_ime_candidate_list_state", c.state));
        EXPECT_EQ(ime->IsCandidateListLoaded(), c.loaded);
    }
}

TEST_F(EditTextTest, LinksTakeTheStyleSheetsHoverLookWhileAMouseIsOverThem)
{
    // ss = new TextField.StyleSheet(); ss.parseCSS(...); tf.styleSheet = ss; tf.htmlText = ...
    Script s;
    AssignLinkStyleSheet(s);
    s.GetVar("tf").Push("htmlText", "<a href=\"x\">ab</a>cd").Op(0x4F);
    tags::EditTextDesc d = FieldDesc();
    d.html = true;
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place(), Action(s)}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    auto color = [&](UPInt pos) { return ColorAt(f, pos); };
    // The link "ab" starts blue from the style sheet, while "cd" after it keeps the field's
    // 0xCC1122.
    ASSERT_EQ(color(0), 0x0000FFu) << Log->All();
    EXPECT_EQ(color(3), 0xCC1122u) << "text outside the link keeps its look";
    // The overLink point lies 50 twips into the first glyph. The away point, 3000 twips into the
    // rectangle, lies right of all of "abcd".
    const GPointF overLink(40 + 40 + 50, 60 + 40 + 100), away(40 + 3000, 60 + 40 + 100);
    // Sets the given mouse's position and sends the field a mouse move from that mouse, so each
    // mouse's hovering is followed on its own.
    auto move = [&](unsigned mouse, const GPointF& p) {
        Root->SetMousePosition(mouse, p);
        GMvEventId e(GMvEventId::Event_MouseMove);
        e.MouseIndex = (SByte)mouse;
        f->PropagateMouseEvent(e);
    };
    move(0, overLink);
    EXPECT_EQ(color(0), 0xFF0000u);
    EXPECT_EQ(f->GetCursorType(), 1u) << "the hand over a link";
    // The hover look stays while either mouse is over the link and goes only when both have left.
    // The cursor is 1 over the link and 2 once away.
    move(1, overLink);
    move(0, away);
    EXPECT_EQ(color(0), 0xFF0000u) << "the second mouse is still over it";
    move(1, away);
    EXPECT_EQ(color(0), 0x0000FFu) << "both left: the link look is back";
    EXPECT_EQ(f->GetCursorType(), 2u);
}

TEST_F(EditTextTest, TextReadAsHtmlForAStyleSheetFindsItsLinksWhileHtmlIsOff)
{
    // The style sheet makes `text` HTML although `html` is false; the links
    // of that text are the ones the mouse meets once `html` is turned on.
    Script s;
    AssignLinkStyleSheet(s);
    s.GetVar("tf").Push("text", "ba<a href=\"x\">ab</a>").Op(0x4F);
    s.GetVar("tf").Push("html", true).Op(0x4F);
    ASSERT_TRUE(PlayFrames({{Font(), Field(FieldDesc()), Place(), Action(s)}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    auto color = [&](UPInt pos) { return ColorAt(f, pos); };
    ASSERT_EQ(Text(f), "baab");
    ASSERT_EQ(color(2), 0x0000FFu) << Log->All();
    // The link starts after "ba": (460 + 560) / 1024 of the 400-twip size.
    Root->SetMousePosition(0, GPointF(40 + 40 + 398 + 100, 60 + 40 + 100));
    f->PropagateMouseEvent(GMvEventId(GMvEventId::Event_MouseMove));
    EXPECT_EQ(color(2), 0xFF0000u) << "the link under the mouse takes the hover look";
    EXPECT_EQ(color(0), 0xCC1122u);
    EXPECT_EQ(f->GetCursorType(), 1u);
}

namespace {

// The cursor shapes a movie asks its host for, as "shape|" each.
class CursorRecorder : public GMvUserEventHandler
{
public:
    void HandleEvent(GMvMovieRoot*, const GMvUserEvent& e) override
    {
        // Only cursor requests are recorded; any other user event is ignored.
        if (e.Type == GMvUserEvent::SetCursorType)
            Shapes += std::to_string(e.CursorShape) + "|";
    }
    std::string Shapes;
};

}  // namespace

TEST_F(EditTextTest, TheCursorTurnsToTheHandOverALinkInsideTheField)
{
    // No style sheet: the link has no looks, yet the hand shows over it.
    Script s;
    // The text starts at 80 twips, which is 4 pixels. The link "ab", 398.4 twips or about 19.9
    // pixels, covers 4 to 24. The plain "aa", 437.5 twips or about 21.9 pixels, covers 24 to 46.
    s.GetVar("tf").Push("htmlText", "<a href=\"x\">ab</a>aa").Op(0x4F);
    tags::EditTextDesc d = FieldDesc();
    d.html = true;
    ASSERT_TRUE(PlayFrames({{Font(), Field(d), Place(), Action(s)}}));
    GPtr<CursorRecorder> cursors = GPtr<CursorRecorder>::Adopt(new CursorRecorder());
    Root->GetStateBag()->SetState(GMvState::State_UserEventHandler, cursors);
    auto move = [&](float x, float y) {
        Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, x, y));
        Root->Advance(0, 0);
    };
    // Off the field, on its plain text, over the link, back, off again
    // (pixels; the link covers 4 to 24, the plain text 24 to 46).
    move(300, 200);
    move(30, 10);
    move(10, 10);
    move(30, 10);
    move(300, 200);
    // The first move, off the field, records nothing. The moves after it give 2, 1, 2 and 0 in
    // turn.
    EXPECT_EQ(cursors->Shapes, "2|1|2|0|") << "text beam, hand, text beam, arrow";
}

TEST_F(EditTextTest, TheCandidateListShowsInTheFontOfTheFocusedField)
{
    // The candidate list: a movie at level 9999 whose field "cand" is set in
    // "$IMECandidateListFont", imported from gmvfontlib.swf (never loaded).
    MovieWriter list(Signature::Fws, 8);
    list.SetFrameRect({0, 8000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    // The font is imported from a file that is never loaded, so "cand" has no font of its own to
    // start with.
    list.Add(kImportAssets, tags::ImportAssets("gmvfontlib.swf", {{1, "$IMECandidateListFont"}}));
    list.Add(kDefineEditText, tags::DefineEditText(2, FieldDesc()));
    list.Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "cand")).ShowFrame().End();
    GPtr<GMvMovieDefImpl> listDef = Load("candidates.swf", list.Build());
    ASSERT_TRUE(listDef) << Log->All();

    ASSERT_TRUE(PlayFrames({{Font(), Field(InputDesc("ab")), Place()}}));
    GMvEditTextCharacter* f = FieldOnStage();
    ASSERT_NE(f, nullptr);
    GPtr<RecordingIMEManager> ime = GPtr<RecordingIMEManager>::Adopt(new RecordingIMEManager());
    ime->SetMovie(Root);
    Root->GetStateBag()->SetState(GMvState::State_IMEManager, ime);
    // The candidate list becomes level 9999, where the manager looks for it.
    GPtr<GMvSprite> listMovie = GPtr<GMvSprite>::Adopt(
        new GMvSprite(listDef->GetDataDef(), listDef, Root, nullptr, GMvCharacterDef::CharId_Invalid, true));
    ASSERT_TRUE(Root->SetLevelMovie(9999, listMovie));
    Root->Advance(0, 0);

    // The width of "ab" in the candidate field, and in the focused field's own font.
    auto width = [&](const char* field) {
        // Sets the named field's text to "ab" and reads back its textWidth, so the widths of the
        // two fields can be compared.
        EXPECT_TRUE(Root->SetVariable((std::string(field) + ".text").c_str(), GMvValue("ab")));
        GMvValue v;
        EXPECT_TRUE(Root->GetVariable(&v, (std::string(field) + ".textWidth").c_str()));
        return v.NValue;
    };
    const double own = width("_level0.tf");
    ASSERT_GT(own, 0);
    // Until the list says it is loaded (state 2), focus leaves its font alone.
    Root->SetFocusTo(f);
    EXPECT_NE(width("_level9999.cand"), own);
    Root->SetFocusTo(nullptr);
    ASSERT_TRUE(Root->SetVariable("_global.gmv_ime_candidate_list_state", GMvValue(2.0)));
    // Once the state is 2, focusing the field gives the candidate field the same width as the
    // focused field. The list's font manager then resolves "$IMECandidateListFont" to "Fields".
    Root->SetFocusTo(f);
    EXPECT_EQ(width("_level9999.cand"), own) << "the candidates show in the field's font";
    GMvFontManager* listFonts = listMovie->GetFontManager();
    ASSERT_NE(listFonts, nullptr);
    GMvFontHandle* shown = listFonts->CreateFontHandle("$IMECandidateListFont", 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->GetFontResource()->GetName(), "Fields");
    shown->Release();
    // Only the candidate list's movie takes it.
    GMvFontResource* font = f->GetFontResource();
    ASSERT_NE(font, nullptr);
    // Level 0 is not the candidate list's movie, so it gets no font under that name, or gets one
    // that is not "Fields".
    Root->GetLevel0Movie()->SetIMECandidateListFont(font);
    font->Release();
    GMvFontHandle* level0 = Root->GetLevel0Movie()->GetFontManager()->CreateFontHandle("$IMECandidateListFont", 0);
    EXPECT_TRUE(!level0 || std::string(level0->GetFontResource()->GetName()) != "Fields");
    if (level0)
        level0->Release();
}
