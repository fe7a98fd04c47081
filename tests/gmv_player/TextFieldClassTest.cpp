// The TextField script class on fields made by createTextField: properties
// written and read back in script units (a table, with the player's
// extensions on and off), formats read and applied over ranges through
// TextFormat objects, text replaced and appended, the shadow style string,
// and placement filters reaching the text filter.
#include "gmv_script/ScriptFixture.h"

#include "Gmv/Loader/GMvFilters.h"
#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GMvEditTextCharacter.h"
#include "Gmv/Text/GMvTextEditorKit.h"

#include <functional>

using script::Script;

namespace {

// Describes one round trip. Name is both written and read, Value pushes what is written, and
// ReadBack is the single trace expected.
struct PropertyCase
{
    const char* Name;
    std::function<void(Script&)> Value;  // pushes the value
    const char* ReadBack;
};

// tf = createTextField("tf", 1, 10, 20, 200, 100) on _root.
void MakeField(Script& s, bool extensions = false)
{
    // The extension switch is stored on _global before createTextField. The extension properties
    // act only in the cases that pass true here.
    if (extensions)
        s.Push("_global").Op(0x1C).Push("gmvExtensions", true).Op(0x4F);
    s.Push(100, 200, 20, 10, 1, "tf", 6).Push("_root").Op(0x1C).Push("createTextField").Op(0x52).Op(0x17);
    // Stores _root.tf in the variable tf, which SetMember and the cases use.
    s.Push("tf").Push("_root").Op(0x1C).Push("tf").Op(0x4E).Op(0x1D);
}

// Writes tf[name] = value. The value callback must push exactly one value between the name and the
// assignment.
void SetMember(Script& s, const char* name, const std::function<void(Script&)>& value)
{
    s.GetVar("tf").Push(name);
    value(s);
    s.Op(0x4F);
}

}  // namespace

class TextFieldClassTest : public ScriptTest
{
protected:
    // Looks up member "tf" on the level-0 movie after a script has run. Gives null when the member
    // is absent or is not a text field, for example after removeTextField.
    GMvEditTextCharacter* Field()
    {
        GASEnvironment* env = Root->GetLevel0Movie()->GetASEnvironment();
        GASValue v;
        if (!Root->GetLevel0Movie()->GetMember(env, env->CreateString("tf"), &v))
            return nullptr;
        // A value that is not a character gives null here. The type check keeps the static_cast
        // limited to text fields.
        GMvASCharacter* ch = v.ToASCharacter(env);
        return ch && ch->GetObjectType() == GMvCharacter::Object_TextField ? static_cast<GMvEditTextCharacter*>(ch)
                                                                          : nullptr;
    }

    // An input field made by createTextField, with its editor kit.
    GMvEditTextCharacter* InputField()
    {
        // Runs a script of its own that makes tf and sets its type to input, then looks the field
        // up.
        Script s;
        MakeField(s);
        SetMember(s, "type", [](Script& v) { v.Push("input"); });
        Run(s);
        return Field();
    }

    void CheckProperties(const std::vector<PropertyCase>& cases, bool extensions)
    {
        // Each case gets a fresh script, a fresh field and a cleared log, so writes from one case
        // cannot reach the next.
        for (const PropertyCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " -> " + c.ReadBack + (extensions ? " (extensions)" : ""));
            ClearLog();
            Script s;
            MakeField(s, extensions);
            SetMember(s, c.Name, c.Value);
            // The single trace is the read-back, and Run's output is compared as a whole.
            s.GetVar("tf").GetMember(c.Name).Trace();
            EXPECT_EQ(Run(s), c.ReadBack) << Log->All();
        }
    }
};

TEST_F(TextFieldClassTest, PropertiesRoundTripInScriptUnits)
{
    // textColor keeps the low 24 bits, so 0x1FF8040 reads 0xFF8040, which is 16744512. borderColor
    // 0x12345678 reads 0x345678, which is 3430008. scroll 0 reads 1, hscroll -4 reads 0, maxChars
    // -1 reads null, and length ignores writes.
    const std::vector<PropertyCase> cases = {
        {"text", [](Script& s) { s.Push("hello"); }, "hello"},
        {"html", [](Script& s) { s.Push(1); }, "true"},
        {"textColor", [](Script& s) { s.Push(0x1FF8040); }, "16744512"},
        {"autoSize", [](Script& s) { s.Push(true); }, "left"},
        {"autoSize", [](Script& s) { s.Push("center"); }, "center"},
        {"autoSize", [](Script& s) { s.Push("Center"); }, "left"},  // on, alignment unchanged
        {"autoSize", [](Script& s) { s.Push("none"); }, "none"},
        {"wordWrap", [](Script& s) { s.Push(true); }, "true"},
        {"multiline", [](Script& s) { s.Push(true); }, "true"},
        {"border", [](Script& s) { s.Push(true); }, "true"},
        {"background", [](Script& s) { s.Push(true); }, "true"},
        {"borderColor", [](Script& s) { s.Push(0x12345678); }, "3430008"},
        {"backgroundColor", [](Script& s) { s.Push(0xFF00); }, "65280"},
        {"variable", [](Script& s) { s.Push(nullptr); }, "null"},
        {"variable", [](Script& s) { s.Push("v"); }, "v"},
        {"embedFonts", [](Script& s) { s.Push(true); }, "true"},
        {"antiAliasType", [](Script& s) { s.Push("advanced"); }, "advanced"},
        {"antiAliasType", [](Script& s) { s.Push("normal"); }, "normal"},
        {"scroll", [](Script& s) { s.Push(0); }, "1"},
        {"hscroll", [](Script& s) { s.Push(-4); }, "0"},
        {"maxChars", [](Script& s) { s.Push(3); }, "3"},
        {"maxChars", [](Script& s) { s.Push(-1); }, "null"},
        {"condenseWhite", [](Script& s) { s.Push(true); }, "true"},
        {"mouseWheelEnabled", [](Script& s) { s.Push(false); }, "false"},
        {"password", [](Script& s) { s.Push(true); }, "true"},
        {"length", [](Script& s) { s.Push(9); }, "0"},     // read-only
        // Extension names are ordinary members while the extensions are off.
        {"caretIndex", [](Script& s) { s.Push("x"); }, "x"},
        {"blurX", [](Script& s) { s.Push(99); }, "99"},
    };
    CheckProperties(cases, false);
}

TEST_F(TextFieldClassTest, ExtensionPropertiesRoundTrip)
{
    // The read-backs show the limits. blurY -1 and blurStrength 16 both read 15.9375 (255/16),
    // shadowAlpha 0.5 reads 127/255, shadowAngle 400 reads 40, and fontScaleFactor 1000 reads 1.
    // Keyword values match by exact case, so "Bottom" reads none. caretIndex, numLines and
    // selectionBeginIndex ignore writes.
    const std::vector<PropertyCase> cases = {
        // A created field can be selected: its editor kit answers (read-only).
        {"caretIndex", [](Script& s) { s.Push(5); }, "0"},
        {"numLines", [](Script& s) { s.Push(5); }, "1"},
        {"blurX", [](Script& s) { s.Push(2.5); }, "2.5"},
        {"blurY", [](Script& s) { s.Push(-1); }, "15.9375"},
        {"blurY", [](Script& s) { s.Push(-0.04); }, "0"},  // -0.14 truncates to 0
        {"blurStrength", [](Script& s) { s.Push(16); }, "15.9375"},
        {"shadowAlpha", [](Script& s) { s.Push(0.5); }, "0.49803921568627"},
        {"shadowAngle", [](Script& s) { s.Push(400); }, "40"},
        {"shadowDistance", [](Script& s) { s.Push(3.33); }, "3.3"},
        {"shadowQuality", [](Script& s) { s.Push(1); }, "1"},
        {"shadowKnockOut", [](Script& s) { s.Push(true); }, "true"},
        {"shadowColor", [](Script& s) { s.Push(0xABCDEF); }, "11259375"},
        {"verticalAlign", [](Script& s) { s.Push("bottom"); }, "bottom"},
        {"verticalAlign", [](Script& s) { s.Push("Bottom"); }, "none"},
        {"verticalAutoSize", [](Script& s) { s.Push("center"); }, "center"},
        {"textAutoSize", [](Script& s) { s.Push("shrink"); }, "shrink"},
        {"fontScaleFactor", [](Script& s) { s.Push(1.5); }, "1.5"},
        {"fontScaleFactor", [](Script& s) { s.Push(1000); }, "1"},
        {"hitTestDisable", [](Script& s) { s.Push(true); }, "true"},
        {"noTranslate", [](Script& s) { s.Push(true); }, "true"},
        {"disableIME", [](Script& s) { s.Push(true); }, "true"},
        {"shadowStyle", [](Script& s) { s.Push("s{1,1}t{0,0}"); }, "s{1,1}t{0,0}"},
        {"selectionBeginIndex", [](Script& s) { s.Push(3); }, "0"},
        {"selectionBkgColor", [](Script& s) { s.Push(0x123456); }, "1193046"},
        // the colours take all 32 bits: a red without alpha is invisible
        {"selectionTextColor", [](Script& s) { s.Push(4294901760.0); }, "4294901760"},
        {"inactiveSelectionBkgColor", [](Script& s) { s.Push(0xFF0000); }, "16711680"},
        {"outline", [](Script& s) { s.Push(3); }, "3"},  // an ordinary member of text fields
    };
    CheckProperties(cases, true);
}

TEST_F(TextFieldClassTest, SelectionIndexPropertiesNeedASelectableField)
{
    // An input field that cannot be selected keeps its editor kit, yet the
    // selection properties read -1.
    Script s;
    MakeField(s, true);
    SetMember(s, "text", [](Script& v) { v.Push("abc"); });
    SetMember(s, "type", [](Script& v) { v.Push("input"); });
    // While the field is still selectable, the end index reads 0.
    s.GetVar("tf").GetMember("selectionEndIndex").Trace();
    SetMember(s, "selectable", [](Script& v) { v.Push(false); });
    s.GetVar("tf").GetMember("selectionBeginIndex").Trace();
    s.GetVar("tf").GetMember("selectionEndIndex").Trace();
    EXPECT_EQ(Run(s), "0|-1|-1") << Log->All();
}

TEST_F(TextFieldClassTest, CaretIndexIsTheKitsCaretEvenWhenTheFieldCannotBeSelected)
{
    // An input field whose caret replaceSel put after "xy", then made
    // dynamic and unselectable: caretIndex still reads the kit's caret.
    Script s;
    MakeField(s, true);
    SetMember(s, "text", [](Script& v) { v.Push("abc"); });
    SetMember(s, "type", [](Script& v) { v.Push("input"); });
    // replaceSel("xy") on "abc" inserts at the caret at 0, which leaves the caret at 2.
    s.Push("xy", 1).GetVar("tf").Push("replaceSel").Op(0x52).Op(0x17);
    SetMember(s, "type", [](Script& v) { v.Push("dynamic"); });
    SetMember(s, "selectable", [](Script& v) { v.Push(false); });
    s.GetVar("tf").GetMember("caretIndex").Trace();
    EXPECT_EQ(Run(s), "2") << Log->All();
}

TEST_F(TextFieldClassTest, TextFormatsOverRanges)
{
    Script s;
    MakeField(s);
    SetMember(s, "text", [](Script& v) { v.Push("abcdef"); });
    s.Push("bold").New("TextFormat").Op(0x1D);
    s.GetVar("bold").Push("bold", true).Op(0x4F);
    // setTextFormat(2, fmt): exactly one character
    s.GetVar("bold").Push(2, 2).GetVar("tf").Push("setTextFormat").Op(0x52).Op(0x17);
    // Character 2 is c, so b, c and d read false, true and false.
    for (int i : {1, 2, 3})
        s.Push(i, 1).GetVar("tf").Push("getTextFormat").Op(0x52).GetMember("bold").Trace();
    // the whole text mixes bold and plain: no common value
    s.Push(0).GetVar("tf").Push("getTextFormat").Op(0x52).GetMember("bold").Trace();
    // setTextFormat(4, 99, fmt): from 4 to the end
    s.Push("size").New("TextFormat").Op(0x1D);
    s.GetVar("size").Push("size", 30).Op(0x4F);
    s.GetVar("size").Push(99, 4, 3).GetVar("tf").Push("setTextFormat").Op(0x52).Op(0x17);
    // getTextFormat(4, 6) covers only the range sized to 30 and reads 30.
    s.Push(6, 4, 2).GetVar("tf").Push("getTextFormat").Op(0x52).GetMember("size").Trace();
    // end below begin: undefined; negative begin counts as 0
    s.Push(1, 3, 2).GetVar("tf").Push("getTextFormat").Op(0x52).Trace();
    // getTextFormat(-5, 1) covers character 0, a, which is not bold.
    s.Push(1, -5, 2).GetVar("tf").Push("getTextFormat").Op(0x52).GetMember("bold").Trace();
    // one negative argument reads the first character, not an empty range
    s.Push(-5, 1).GetVar("tf").Push("getTextFormat").Op(0x52).GetMember("bold").Trace();
    // a format that is not a TextFormat changes nothing
    s.Push("x", 0, 2).GetVar("tf").Push("setTextFormat").Op(0x52).Op(0x17);
    EXPECT_EQ(Run(s), "false|true|false|null|30|undefined|false|false") << Log->All();
}

TEST_F(TextFieldClassTest, NewTextFormatAppliesToLaterText)
{
    Script s;
    MakeField(s);
    s.Push("f").New("TextFormat").Op(0x1D);
    s.GetVar("f").Push("italic", true).Op(0x4F);
    s.GetVar("f").Push("align", "right").Op(0x4F);
    s.GetVar("f").Push(1).GetVar("tf").Push("setNewTextFormat").Op(0x52).Op(0x17);
    s.Push(0).GetVar("tf").Push("getNewTextFormat").Op(0x52).GetMember("italic").Trace();
    s.Push(0).GetVar("tf").Push("getNewTextFormat").Op(0x52).GetMember("align").Trace();
    // the size of the built-in default stays
    s.Push(0).GetVar("tf").Push("getNewTextFormat").Op(0x52).GetMember("size").Trace();
    // Text written after setNewTextFormat takes italic from it, as the last trace shows.
    SetMember(s, "text", [](Script& v) { v.Push("xy"); });
    s.Push(0, 1).GetVar("tf").Push("getTextFormat").Op(0x52).GetMember("italic").Trace();
    EXPECT_EQ(Run(s), "true|right|12|true") << Log->All();
}

TEST_F(TextFieldClassTest, ReplaceAndAppendText)
{
    Script s;
    MakeField(s);
    SetMember(s, "text", [](Script& v) { v.Push("hello world"); });
    s.Push("u").New("TextFormat").Op(0x1D);
    s.GetVar("u").Push("underline", true).Op(0x4F);
    // setTextFormat(0, 5, u) underlines "hello".
    s.GetVar("u").Push(5, 0, 3).GetVar("tf").Push("setTextFormat").Op(0x52).Op(0x17);
    // replaced text takes the format of the character at begin
    s.Push("HEL", 3, 0, 3).GetVar("tf").Push("replaceText").Op(0x52).Op(0x17);
    s.GetVar("tf").GetMember("text").Trace();
    s.Push(1, 1).GetVar("tf").Push("getTextFormat").Op(0x52).GetMember("underline").Trace();
    // begin above end does nothing
    s.Push("zz", 2, 5, 3).GetVar("tf").Push("replaceText").Op(0x52).Op(0x17);
    // appendText and appendHtml both add at the end. The HTML adds only the character B, which
    // gives "HELlo world!B", 13 characters.
    s.Push("!", 1).GetVar("tf").Push("appendText").Op(0x52).Op(0x17);
    s.Push("<b>B</b>", 1).GetVar("tf").Push("appendHtml").Op(0x52).Op(0x17);
    s.GetVar("tf").GetMember("text").Trace();
    s.GetVar("tf").GetMember("length").Trace();
    EXPECT_EQ(Run(s), "HELlo world|true|HELlo world!B|13") << Log->All();
}

TEST_F(TextFieldClassTest, MethodsOnOtherObjectsDoNothing)
{
    Script s;
    MakeField(s);
    s.Push("o").Push(0, "Object").Op(0x40).Op(0x1D);
    // o.g is the field's getTextFormat; called through o it gives undefined.
    s.GetVar("o").Push("g").GetVar("tf").GetMember("getTextFormat").Op(0x4F);
    s.Push(0).GetVar("o").Push("g").Op(0x52).Trace();
    s.Push(0).GetVar("tf").Push("getDepth").Op(0x52).Trace();
    // After removeTextField the variable tf traces as empty.
    s.Push(0).GetVar("tf").Push("removeTextField").Op(0x52).Op(0x17);
    s.GetVar("tf").Trace();
    EXPECT_EQ(Run(s), "undefined|1|") << Log->All();
}

TEST_F(TextFieldClassTest, ShadowStyleKeepsThePreviousStyleOnError)
{
    Script s;
    MakeField(s, true);
    SetMember(s, "shadowStyle", [](Script& v) { v.Push("s{1,1}"); });
    // "s{2, 2}" contains a space and is rejected, so s{1,1} stays. The empty string also reads
    // back s{1,1}.
    SetMember(s, "shadowStyle", [](Script& v) { v.Push("s{2, 2}"); });
    s.GetVar("tf").GetMember("shadowStyle").Trace();
    SetMember(s, "shadowStyle", [](Script& v) { v.Push(""); });
    s.GetVar("tf").GetMember("shadowStyle").Trace();
    EXPECT_EQ(Run(s), "s{1,1}|s{1,1}");
    GMvEditTextCharacter* field = Field();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->GetShadowStyle(), nullptr);
    // The empty string clears the offsets, the text stays.
    EXPECT_TRUE(field->GetShadowStyle()->ShadowOffsets.empty());

    Script again;
    MakeField(again, true);
    // Two shadow offsets and one text offset. They are kept in twentieths, so -2 becomes -40 and
    // 3.5 becomes 70.
    SetMember(again, "shadowStyle", [](Script& v) { v.Push("S{1,1}{-2,3.5}T{0,0}"); });
    SetMember(again, "shadowStyle", [](Script& v) { v.Push("{1,1}"); });  // no array selected
    Run(again);
    field = Field();
    ASSERT_NE(field, nullptr);
    const GMvEditTextCharacter::ShadowStyle* style = field->GetShadowStyle();
    ASSERT_EQ(style->ShadowOffsets.size(), 2u);
    EXPECT_EQ(style->ShadowOffsets[1].x, -40);
    EXPECT_EQ(style->ShadowOffsets[1].y, 70);
    ASSERT_EQ(style->TextOffsets.size(), 1u);
    EXPECT_TRUE(field->GetDocument()->GetFilter().ShadowFlags & GMvTextFilter::Shadow_NotUsed);
}

TEST_F(TextFieldClassTest, PlacementFiltersReachTheTextFilter)
{
    Script s;
    MakeField(s);
    Run(s);
    GMvEditTextCharacter* field = Field();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetStandardMemberBitMask(), 0x627DAFCFu);
    GPtr<GMvFilterList> list = GPtr<GMvFilterList>::Adopt(new GMvFilterList());
    list->Count = 2;
    list->Filters[0].Flags = GMvFilterDesc::Filter_Blur;
    list->Filters[0].BlurX = 32;
    list->Filters[0].BlurY = 48;
    list->Filters[0].Strength = 8;
    // With Angle 900 and Distance 100 the offsets come out as 0 and 100, the same as a 90-degree
    // shadow of 5 pixels in the next test.
    list->Filters[1].Flags = GMvFilterDesc::Filter_DropShadow | GMvFilterDesc::Flag_Knockout;
    list->Filters[1].BlurX = 16;
    list->Filters[1].Angle = 900;
    list->Filters[1].Distance = 100;
    list->Filters[1].Color = GColor(0x80112233u);
    // The blur and the drop shadow are copied into the document's text filter; knockout is the
    // only shadow flag expected.
    field->SetFilters(list);
    const GMvTextFilter& f = field->GetDocument()->GetFilter();
    EXPECT_EQ(f.BlurX, 32);
    EXPECT_EQ(f.BlurY, 48);
    EXPECT_EQ(f.BlurStrength, 8);
    EXPECT_EQ(f.ShadowFlags, GMvTextFilter::Shadow_Knockout);
    EXPECT_EQ(f.ShadowBlurX, 16);
    // Alpha is taken from the colour's top byte, 0x80.
    EXPECT_EQ(f.ShadowAlpha, 0x80);
    EXPECT_EQ(f.ShadowColor, 0x80112233u);
    EXPECT_EQ(f.ShadowOffsetX, 0);
    EXPECT_EQ(f.ShadowOffsetY, 100);
}

TEST_F(TextFieldClassTest, ShadowOffsetsAreWorkedOutInFloat)
{
    // 60 degrees over one pixel: cos is just under a half in float (9 twips),
    // just over in double (10); 30 degrees the other way round.
    struct Case { int degrees; double pixels; int x, y; } cases[] = {{60, 1, 9, 17}, {30, 1, 17, 10}, {90, 5, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        ClearLog();
        Script s;
        MakeField(s, true);
        SetMember(s, "shadowAngle", [&](Script& v) { v.Push(c.degrees); });
        SetMember(s, "shadowDistance", [&](Script& v) { v.Push(c.pixels); });
        Run(s);
        GMvEditTextCharacter* field = Field();
        ASSERT_NE(field, nullptr);
        const GMvTextFilter& f = field->GetDocument()->GetFilter();
        // 20 twips times cos 60 in float falls just under 10 and truncates to 9; times sin 60 it
        // is about 17.3 and truncates to 17.
        EXPECT_EQ(f.ShadowOffsetX, c.x);
        EXPECT_EQ(f.ShadowOffsetY, c.y);
    }
}

TEST_F(TextFieldClassTest, WatchPointsSeeAssignmentsToTheFieldsProperties)
{
    Script s;
    MakeField(s);
    // tf.watch("text", function (name, old, now) { trace(name); return now + "!"; })
    s.Function("", {"name", "old", "now"}, [](Script& f) {
        f.GetVar("name").Trace();
        // The watcher's return value, now + "!", is what gets stored, so text reads "a!".
        f.GetVar("now").Push("!").Op(0x47).Op(0x3E);
    });
    // watch("text", fn), with the function pushed first as the last argument.
    s.Push("text", 2).GetVar("tf").Push("watch").Op(0x52).Op(0x17);
    SetMember(s, "text", [](Script& v) { v.Push("a"); });
    s.GetVar("tf").GetMember("text").Trace();
    // an ordinary member is watched once
    s.Function("", {"name", "old", "now"}, [](Script& f) { f.GetVar("name").Trace(); f.GetVar("now").Op(0x3E); });
    s.Push("plain", 2).GetVar("tf").Push("watch").Op(0x52).Op(0x17);
    SetMember(s, "plain", [](Script& v) { v.Push(1); });
    EXPECT_EQ(Run(s), "text|a!|plain") << Log->All();
}

TEST_F(TextFieldClassTest, LineAndCharacterQueries)
{
    Script s;
    MakeField(s);
    SetMember(s, "multiline", [](Script& v) { v.Push(true); });
    SetMember(s, "text", [](Script& v) { v.Push("ab\rcde\rf"); });
    auto call = [&s](const char* method, double arg) {
        s.Push(arg, 1).GetVar("tf").Push(method).Op(0x52).Trace();
    };
    call("getLineOffset", 1);
    call("getLineLength", 1);
    call("getLineIndexOfChar", 4);
    call("getFirstCharInParagraph", 5);
    // the line's characters with the field's end character (13)
    s.Push(3, 1).Push(1, 1).GetVar("tf").Push("getLineText").Op(0x52).Push("charCodeAt").Op(0x52).Trace();
    call("getLineText", 99);
    call("getLineText", -1);
    call("getLineOffset", -1);
    call("getLineIndexOfChar", 99);
    call("getCharBoundaries", 99);
    s.Push(0, 1).GetVar("tf").Push("getCharBoundaries").Op(0x52).Push("flash.geom.Rectangle").Op(0x1C).Op(0x54).Trace();
    s.Push(0, 1).GetVar("tf").Push("getLineMetrics").Op(0x52).GetMember("height").Push(0).Op(0x67).Trace();
    call("getLineMetrics", 9);
    // A point far outside the field gives -1.
    s.Push(-1000, -1000, 2).GetVar("tf").Push("getCharIndexAtPoint").Op(0x52).Trace();
    // one argument: the line query finds no line, the character query answers nothing
    call("getLineIndexAtPoint", 5);
    call("getCharIndexAtPoint", 5);
    EXPECT_EQ(Run(s), "3|4|1|3|13||undefined|-1|-1|null|true|true|undefined|-1|-1|undefined") << Log->All();
}

// Index arguments are truncated toward zero before their sign is tested:
// -0.5 asks for index 0, -1 for a negative one.
TEST_F(TextFieldClassTest, QueryIndicesAreTruncatedBeforeTheirSignIsTested)
{
    // Negative is the answer each method gives for a negative index. Member, when set, is read
    // from the result before tracing.
    const struct { const char* Method; const char* Member; const char* Negative; } cases[] = {
        {"getLineText", nullptr, "undefined"},
        {"getLineOffset", nullptr, "-1"},
        {"getLineLength", nullptr, "-1"},
        {"getLineIndexOfChar", nullptr, "-1"},
        {"getFirstCharInParagraph", nullptr, "-1"},
        {"getCharBoundaries", nullptr, "null"},
        {"getExactCharBoundaries", nullptr, "null"},
        {"getLineMetrics", "height", "undefined"},
    };
    for (const auto& c : cases) {
        ClearLog();
        Script s;
        MakeField(s);
        SetMember(s, "multiline", [](Script& v) { v.Push(true); });
        SetMember(s, "text", [](Script& v) { v.Push("ab\rcde\rf"); });
        for (double index : {0.0, -0.5, -1.0}) {
            s.Push(index, 1).GetVar("tf").Push(c.Method).Op(0x52);
            if (c.Member)
                s.GetMember(c.Member);
            s.Trace();
        }
        // out holds three traces, for 0, -0.5 and -1. -0.5 must match the answer at 0, -1 must
        // match Negative, and the answer at 0 must differ from Negative.
        const std::string out = Run(s);
        // Splits at the first and last "|"; equal positions would mean fewer than three traces.
        const size_t first = out.find('|'), second = out.rfind('|');
        ASSERT_NE(first, second) << c.Method << ": " << out;
        const std::string atZero = out.substr(0, first);
        EXPECT_NE(atZero, c.Negative) << c.Method;
        EXPECT_EQ(out.substr(first + 1, second - first - 1), atZero) << c.Method << " of -0.5";
        EXPECT_EQ(out.substr(second + 1), c.Negative) << c.Method << " of -1";
    }
}

TEST_F(TextFieldClassTest, SelectionReplacementAndClipboard)
{
    Script s;
    MakeField(s);
    SetMember(s, "type", [](Script& v) { v.Push("input"); });
    SetMember(s, "text", [](Script& v) { v.Push("hello world"); });
    // Selection.setSelection is not needed: the clipboard methods take a range.
    s.Push(5, 0, true, 3).GetVar("tf").Push("copyToClipboard").Op(0x52).Op(0x17);
    s.Push(11, 11, false, 3).GetVar("tf").Push("pasteFromClipboard").Op(0x52).Op(0x17);
    s.GetVar("tf").GetMember("text").Trace();
    s.Push(11, 5, false, 3).GetVar("tf").Push("cutToClipboard").Op(0x52).Op(0x17);
    s.GetVar("tf").GetMember("text").Trace();
    // replaceSel replaces the (empty) selection at the caret
    s.Push("X", 1).GetVar("tf").Push("replaceSel").Op(0x52).Op(0x17);
    s.GetVar("tf").GetMember("text").Trace();
    // maxChars cuts what replaceSel inserts to "ab": the caret goes after
    // what was inserted (a "|" put there next shows it), not 6 further on.
    SetMember(s, "maxChars", [](Script& v) { v.Push(13); });
    s.Push("abcdef", 1).GetVar("tf").Push("replaceSel").Op(0x52).Op(0x17);
    SetMember(s, "maxChars", [](Script& v) { v.Push(0); });
    s.Push("|", 1).GetVar("tf").Push("replaceSel").Op(0x52).Op(0x17);
    s.GetVar("tf").GetMember("text").Trace();
    EXPECT_EQ(Run(s), "hello worldhello|hellohello|Xhellohello|Xab|hellohello") << Log->All();
}

// Before SWF 7 the keyword values of "type" and "antiAliasType" compare
// without case; from SWF 7 only the exact lower-case word counts.
TEST_F(TextFieldClassTest, KeywordValuesIgnoreCaseBeforeSwf7)
{
    struct Case
    {
        uint8_t Version;
        const char* Name;
        const char* Value;
        const char* ReadBack;
    };
    const Case cases[] = {
        {6, "type", "INPUT", "input"},       {7, "type", "INPUT", "dynamic"},
        {6, "type", "input", "input"},       {7, "type", "input", "input"},
        {6, "antiAliasType", "NORMAL", "normal"}, {7, "antiAliasType", "NORMAL", "advanced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " = " + c.Value + " in SWF " + std::to_string(c.Version));
        ClearLog();
        Script s;
        MakeField(s);
        // antiAliasType starts as advanced, so a rejected NORMAL leaves advanced visible.
        SetMember(s, "antiAliasType", [](Script& v) { v.Push("advanced"); });
        const char* value = c.Value;
        SetMember(s, c.Name, [value](Script& v) { v.Push(value); });
        s.GetVar("tf").GetMember(c.Name).Trace();
        // Runs the script as the case's SWF version.
        EXPECT_EQ(Run(s, c.Version), c.ReadBack) << Log->All();
    }
}

TEST_F(TextFieldClassTest, UndefinedTextIsEmptyBeforeSwf7)
{
    for (uint8_t version : {6, 7}) {
        ClearLog();
        Script s;
        MakeField(s);
        SetMember(s, "text", [](Script& v) { v.Push(script::Undef{}); });
        s.GetVar("tf").GetMember("length").Trace();
        // Before SWF 7, undefined becomes empty text of length 0; from 7 on it becomes the
        // 9-character text "undefined".
        EXPECT_EQ(Run(s, version), version < 7 ? "0" : "9") << int(version);
    }
}

TEST_F(TextFieldClassTest, WritingTextShowsTheCaretOfAnInputField)
{
    GMvEditTextCharacter* field = InputField();
    ASSERT_TRUE(field && field->GetEditorKit());
    GMvTextEditorKit* kit = field->GetEditorKit();
    // The caret is hidden first, so the check shows that writing text turned it back on.
    kit->ShowCaret(false, false);
    GASEnvironment* env = Root->GetLevel0Movie()->GetASEnvironment();
    field->SetMember(env, env->CreateString("text"), GASValue(env->CreateString("new")));
    EXPECT_TRUE(kit->IsCaretPhaseOn());
}

TEST_F(TextFieldClassTest, OverwriteModeAsksForARedraw)
{
    GMvEditTextCharacter* field = InputField();
    ASSERT_TRUE(field && field->GetEditorKit());
    Root->GetDirtyFlag(true);
    field->SetTypeOverMode(true);
    EXPECT_TRUE(Root->GetDirtyFlag());
}

TEST_F(TextFieldClassTest, NewTextKeepsTheCaretUnlessItEndsBeforeIt)
{
    // replaceSel puts the caret after "xy"; a new text, plain or HTML,
    // keeps it there, or pulls it back to its own end.
    struct Case { const char* Member; const char* Text; const char* Caret; };
    // The caret after "xy" is 2. Texts of 7 or 4 characters keep it there, "A" pulls it back to 1,
    // and an empty HTML text pulls it back to 0.
    const Case cases[] = {
        {"text", "ABCDEFG", "2"},
        {"htmlText", "<b>ABCDEFG</b>", "2"},
        {"text", "ABCD", "2"},
        {"text", "A", "1"},
        {"htmlText", "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Member) + " = " + c.Text);
        ClearLog();
        Script s;
        MakeField(s, true);
        SetMember(s, "text", [](Script& v) { v.Push("abc"); });
        SetMember(s, "type", [](Script& v) { v.Push("input"); });
        SetMember(s, "html", [](Script& v) { v.Push(true); });
        s.Push("xy", 1).GetVar("tf").Push("replaceSel").Op(0x52).Op(0x17);
        SetMember(s, c.Member, [&](Script& v) { v.Push(c.Text); });
        s.GetVar("tf").GetMember("caretIndex").Trace();
        EXPECT_EQ(Run(s), c.Caret) << Log->All();
    }
}

TEST_F(TextFieldClassTest, CompositionStylesRoundTripThroughThePrototype)
{
    Script s;
    MakeField(s);
    auto get = [&s](const char* target, const char* kind, const char* member) {
        s.Push(kind, 1).GetVar(target).Push("getIMECompositionStringStyle").Op(0x52).GetMember(member).Trace();
    };
    // proto is TextField.prototype. Defaults read through it and through tf alike until tf sets
    // its own record.
    s.Push("proto").GetVar("TextField").GetMember("prototype").Op(0x1D);
    get("proto", "compositionSegment", "underlineStyle");
    get("tf", "lowConfSegment", "underlineColor");
    // set on the field: its own record, the prototype keeps the defaults
    s.Push("st").Push("underlineStyle", "thick", "textColor", 0x123456, "backgroundColor", "none", 3).Op(0x43).Op(0x1D);
    s.GetVar("st").Push("phraseLengthAdj", 2).GetVar("tf").Push("setIMECompositionStringStyle").Op(0x52).Op(0x17);
    get("tf", "phraseLengthAdj", "underlineStyle");
    get("tf", "phraseLengthAdj", "textColor");
    get("tf", "phraseLengthAdj", "backgroundColor");
    get("proto", "phraseLengthAdj", "textColor");
    // An unknown kind traces undefined.
    s.Push("nonsense", 1).GetVar("tf").Push("getIMECompositionStringStyle").Op(0x52).Trace();
    EXPECT_EQ(Run(s), "dotted|65280|thick|1193046|undefined|16777215|undefined") << Log->All();
}

namespace {

// tf.<handler> = function (f) { trace("<handler>"); f.removeTextField(); }
void HandlerRemovingItsField(Script& s, const char* handler)
{
    s.GetVar("tf").Push(handler);
    // The handler traces its own name, then calls removeTextField on its argument f.
    s.Function("", {"f"}, [handler](Script& b) { b.Trace(handler).CallMethodOn("f", "removeTextField"); });
    s.Op(0x4F);
}

// Twenty lines, more than the field shows.
void OverflowingText(Script& s)
{
    std::string text;
    for (int i = 1; i <= 20; ++i)
        text += std::to_string(i) + "\n";
    // multiline is set before the text, with lines "1\n" through "20\n".
    SetMember(s, "multiline", [](Script& v) { v.Push(true); });
    SetMember(s, "text", [text](Script& v) { v.Push(text); });
}

}  // namespace

TEST_F(TextFieldClassTest, HandlerRemovingItsOwnFieldEndsTheQueuedNotification)
{
    // The queued notification runs the handler, which lets go of the field's
    // last reference while the queue still works on the entry.
    struct Case
    {
        const char* Handler;
        std::function<void(Script&)> Setup;
        bool Typed;
    };
    // onScroller is queued by scrolling a field that has more lines than it shows. onChanged is
    // queued by typing into an input field, so only that case needs OnCharEvent and a frame.
    const Case cases[] = {
        {"onScroller", [](Script& s) { OverflowingText(s); SetMember(s, "scroll", [](Script& v) { v.Push(5); }); },
         false},
        {"onChanged", [](Script& s) { SetMember(s, "type", [](Script& v) { v.Push("input"); }); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Handler);
        ClearLog();
        Script s;
        MakeField(s);
        HandlerRemovingItsField(s, c.Handler);
        c.Setup(s);
        Run(s);
        if (c.Typed) {
            ASSERT_NE(Field(), nullptr);
            // Typing 'x' queues onChanged, and the frame advance then runs the handler.
            EXPECT_TRUE(Field()->OnCharEvent('x'));
            AdvanceBy(1, 100);
        }
        EXPECT_EQ(Traces(), c.Handler) << Log->All();
        EXPECT_EQ(Field(), nullptr) << "the handler removed the field";
        // A further advance runs with the field already gone.
        AdvanceBy(2, 100);
    }
}

TEST_F(TextFieldClassTest, NotificationsOfARemovedFieldAreDropped)
{
    // The host still holds the field when it leaves the stage with its
    // onScroller queued: the handler of a field that is gone does not run.
    Script s;
    MakeField(s);
    s.GetVar("tf").Push("onScroller");
    s.Function("", {"f"}, [](Script& b) { b.Trace("onScroller"); });
    s.Op(0x4F);
    OverflowingText(s);
    Run(s);
    AdvanceBy(1, 100);
    // The held reference keeps the field alive after it leaves the stage.
    GPtr<GMvEditTextCharacter> held(Field());
    ASSERT_TRUE(held);
    ClearLog();
    GASEnvironment* env = Root->GetLevel0Movie()->GetASEnvironment();
    // Scrolling to 3 queues onScroller, which is heard after one frame.
    held->SetMember(env, env->CreateString("scroll"), GASValue(3));
    AdvanceBy(1, 100);
    EXPECT_EQ(Traces(), "onScroller") << "a field on the stage hears of its scrolling";

    ClearLog();
    held->SetMember(env, env->CreateString("scroll"), GASValue(1));
    // Scrolling back and then leaving the stage before the frame: the queued onScroller must not
    // run, so nothing is traced.
    held->RemoveDisplayObject();
    AdvanceBy(1, 100);
    EXPECT_EQ(Traces(), "");
}
