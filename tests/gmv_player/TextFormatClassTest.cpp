// The TextFormat script class: each property's conversion into the formats
// next to the value it reads back (a table), the constructor's arguments,
// the version- and extension-dependent properties, writing formats back to
// properties, and getTextExtent's measures.
#include "gmv_script/ScriptFixture.h"

#include "Gmv/Player/GMvSprite.h"
#include "Gmv/Player/Text/GASTextFormatObject.h"

#include <functional>

using script::Script;

namespace {

typedef GMvTextFormat TF;
typedef GMvTextParagraphFormat PF;

// One row of the property table: the script assigns Value to property Name on a fresh TextFormat
// and traces the property, then Check inspects the native formats that assignment produced.
struct PropertyCase
{
    const char* Name;
    std::function<void(Script&)> Value;  // pushes the value
    // Expected trace text, also used to label the row in failure output; it can differ from what
    // Value pushed, as with color 0x1FF0000 tracing 33488896.
    const char* ReadBack;                // trace of the property afterwards
    std::function<void(const GASTextFormatObject&)> Check;
};

}  // namespace

class TextFormatClassTest : public ScriptTest
{
protected:
    // The TextFormat object held by a variable of _root.
    GASTextFormatObject* Object(const char* var)
    {
        // Looks the variable up on the level-0 movie through its script environment; a missing
        // variable returns null instead of failing here, so callers ASSERT_NE on the result.
        GASEnvironment* env = Root->GetLevel0Movie()->GetASEnvironment();
        GASValue v;
        if (!Root->GetLevel0Movie()->GetMember(env, env->CreateString(var), &v))
            return nullptr;
        GASObject* obj = v.ToObject(env);
        // The static_cast below relies on this type check; a variable holding any other kind of
        // object also yields null.
        if (!obj || obj->GetObjectType() != GASObjectInterface::ObjectType_TextFormat)
            return nullptr;
        return static_cast<GASTextFormatObject*>(obj);
    }
};

TEST_F(TextFormatClassTest, PropertiesConvertIntoTheFormatsAndReadBackAsGiven)
{
    // Expected conversions: sizes become twips at 20 per point (12 → 240), fractions truncate
    // (12.9 → 240) and 200 is limited to 127 points. A size or color of -1 leaves the property
    // absent. blockIndent 1000 and indent -1000 stop at ±720, and leftMargin -5 becomes 0.
    // letterSpacing 900 stops at 720 points. Color keeps its low 24 bits with alpha 0xFF. align is
    // accepted only in lowercase. target, a string tabStops and an unknown name read back but set
    // no format bit.
    const PropertyCase cases[] = {
        {"size", [](Script& s) { s.Push("12"); }, "12",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.TextFormat.GetFontSizeInTwips(), 240); }},
        {"size", [](Script& s) { s.Push(200); }, "200",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.TextFormat.GetFontSizeInTwips(), 127 * 20); }},
        {"size", [](Script& s) { s.Push(12.9); }, "12.9",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.TextFormat.GetFontSizeInTwips(), 240); }},
        {"size", [](Script& s) { s.Push(-1); }, "-1",
         [](const GASTextFormatObject& o) { EXPECT_FALSE(o.TextFormat.IsFontSizePresent()); }},
        {"align", [](Script& s) { s.Push("CENTER"); }, "null",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.ParagraphFormat.GetPresentMask(), 0); }},
        {"align", [](Script& s) { s.Push("center"); }, "center",
         [](const GASTextFormatObject& o) { EXPECT_TRUE(o.ParagraphFormat.IsCenterAlignment()); }},
        {"blockIndent", [](Script& s) { s.Push(1000); }, "1000",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.ParagraphFormat.GetBlockIndent(), 720); }},
        {"indent", [](Script& s) { s.Push(-1000); }, "-1000",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.ParagraphFormat.GetIndent(), -720); }},
        {"leading", [](Script& s) { s.Push(3.7); }, "3.7",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.ParagraphFormat.GetLeading(), 3); }},
        {"leftMargin", [](Script& s) { s.Push(-5); }, "-5",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.ParagraphFormat.GetLeftMargin(), 0); }},
        {"rightMargin", [](Script& s) { s.Push(9); }, "9",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.ParagraphFormat.GetRightMargin(), 9); }},
        {"color", [](Script& s) { s.Push(0x1FF0000); }, "33488896",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.TextFormat.GetColor32(), 0xFFFF0000u); }},
        {"color", [](Script& s) { s.Push(-1); }, "-1",
         [](const GASTextFormatObject& o) { EXPECT_FALSE(o.TextFormat.IsColorPresent()); }},
        {"bold", [](Script& s) { s.Push(1); }, "1",
         [](const GASTextFormatObject& o) { EXPECT_TRUE(o.TextFormat.IsBold()); }},
        {"italic", [](Script& s) { s.Push(true); }, "true",
         [](const GASTextFormatObject& o) { EXPECT_TRUE(o.TextFormat.IsItalic()); }},
        {"underline", [](Script& s) { s.Push(""); }, "",
         [](const GASTextFormatObject& o) {
             // An empty string still makes underline present, only as false, so presence and value
             // are checked separately.
             EXPECT_TRUE(o.TextFormat.IsUnderlinePresent());
             EXPECT_FALSE(o.TextFormat.IsUnderline());
         }},
        {"bullet", [](Script& s) { s.Push(true); }, "true",
         [](const GASTextFormatObject& o) { EXPECT_TRUE(o.ParagraphFormat.IsBullet()); }},
        {"font", [](Script& s) { s.Push("Arial,Verdana"); }, "Arial,Verdana",
         [](const GASTextFormatObject& o) { EXPECT_STREQ(o.TextFormat.GetFontList().ToCStr(), "Arial,Verdana"); }},
        {"url", [](Script& s) { s.Push("http://x"); }, "http://x",
         [](const GASTextFormatObject& o) { EXPECT_STREQ(o.TextFormat.GetUrl().ToCStr(), "http://x"); }},
        {"target", [](Script& s) { s.Push("_blank"); }, "_blank",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.TextFormat.GetPresentMask(), 0); }},
        {"letterSpacing", [](Script& s) { s.Push(900); }, "900",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.TextFormat.GetLetterSpacingInTwips(), 720 * 20); }},
        {"kerning", [](Script& s) { s.Push(true); }, "true",
         [](const GASTextFormatObject& o) { EXPECT_TRUE(o.TextFormat.IsKerning()); }},
        {"tabStops", [](Script& s) { s.Push(20, 10.7, 2).Op(0x42); }, "10,20",
         [](const GASTextFormatObject& o) {
             // GetTabStops stores the count through &n, and the ASSERT stops the test before stops
             // is indexed if fewer than two came back.
             UInt32 n = 0;
             const UInt32* stops = o.ParagraphFormat.GetTabStops(&n);
             ASSERT_EQ(n, 2u);
             // The array [20, 10.7] comes back sorted, with 10.7 truncated to 10.
             EXPECT_EQ(stops[0], 10u);
             EXPECT_EQ(stops[1], 20u);
         }},
        {"tabStops", [](Script& s) { s.Push(0).Op(0x42); }, "",
         [](const GASTextFormatObject& o) { EXPECT_TRUE(o.ParagraphFormat.IsPresent(PF::Present_TabStops)); }},
        {"tabStops", [](Script& s) { s.Push("10,20"); }, "10,20",
         [](const GASTextFormatObject& o) { EXPECT_EQ(o.ParagraphFormat.GetPresentMask(), 0); }},
        {"other", [](Script& s) { s.Push(5); }, "5",
         [](const GASTextFormatObject& o) {
             // A name that is not a format property is kept as a plain member: it reads back 5 and
             // neither present mask gains a bit.
             EXPECT_EQ(o.TextFormat.GetPresentMask(), 0);
             EXPECT_EQ(o.ParagraphFormat.GetPresentMask(), 0);
         }},
    };
    // Each row gets its own Script, its own TextFormat and a cleared log, so the masks start empty
    // and a failure shows only that row's log.
    for (const PropertyCase& c : cases) {
        // Several rows share a property name, so the label adds the expected read-back to tell
        // them apart.
        SCOPED_TRACE(std::string(c.Name) + " = " + c.ReadBack);
        ClearLog();
        Script s;
        s.SetVar("tf", 0).Push("tf").New("TextFormat").Op(0x1D);
        s.GetVar("tf").Push(c.Name);
        c.Value(s);
        s.Op(0x4F);
        s.GetVar("tf").GetMember(c.Name).Trace();
        EXPECT_EQ(Run(s), c.ReadBack) << Log->All();
        // The object is fetched from _root after the run, so Check sees the formats the assignment
        // left behind.
        GASTextFormatObject* tf = Object("tf");
        ASSERT_NE(tf, nullptr);
        c.Check(*tf);
    }
}

TEST_F(TextFormatClassTest, ConstructorAssignsItsArgumentsInOrder)
{
    Script s;
    // The thirteen arguments fill font, size, color, bold, italic, underline, url, target, align,
    // leftMargin, rightMargin, indent and leading in that order, the same order the traces below
    // read them.
    s.Push("tf").New("TextFormat", "Courier", 14, 0xFF, true, false, true, "u", "t", "right", 1, 2, 3, 4).Op(0x1D);
    for (const char* name : {"font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
                             "leftMargin", "rightMargin", "indent", "leading"})
        s.GetVar("tf").GetMember(name).Trace();
    // A TextFormat built with no arguments sets nothing: its properties read null and both present
    // masks stay 0.
    s.Push("empty").New("TextFormat").Op(0x1D);
    s.GetVar("empty").GetMember("font").Trace();
    s.GetVar("empty").GetMember("kerning").Trace();
    EXPECT_EQ(Run(s), "Courier|14|255|true|false|true|u|t|right|1|2|3|4|null|null");
    GASTextFormatObject* tf = Object("tf");
    ASSERT_NE(tf, nullptr);
    // 14 points is 280 twips at 20 per point.
    EXPECT_EQ(tf->TextFormat.GetFontSizeInTwips(), 280);
    EXPECT_TRUE(tf->ParagraphFormat.IsRightAlignment());
    EXPECT_EQ(tf->ParagraphFormat.GetLeading(), 4);
    GASTextFormatObject* empty = Object("empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->TextFormat.GetPresentMask(), 0);
    EXPECT_EQ(empty->ParagraphFormat.GetPresentMask(), 0);
}

TEST_F(TextFormatClassTest, LetterSpacingNeedsSwf8AndAlphaNeedsTheExtensions)
{
    Script s;
    s.Push("tf").New("TextFormat").Op(0x1D);
    s.GetVar("tf").Push("letterSpacing", 3).Op(0x4F);
    s.GetVar("tf").Push("alpha", 50).Op(0x4F);
    s.GetVar("tf").GetMember("letterSpacing").Trace();
    // Run with 7: letterSpacing still traces 3 as a plain member, but neither letterSpacing nor
    // alpha reaches the native format.
    Run(s, 7);
    GASTextFormatObject* tf = Object("tf");
    ASSERT_NE(tf, nullptr);
    EXPECT_FALSE(tf->TextFormat.IsLetterSpacingPresent());
    EXPECT_FALSE(tf->TextFormat.IsAlphaPresent());
    EXPECT_EQ(Traces(), "3");

    Script ext;
    // _global.gmvExtensions is set to true before the object is made and alpha is assigned.
    ext.Push("_global").Op(0x1C).Push("gmvExtensions", true).Op(0x4F);
    ext.Push("tf").New("TextFormat").Op(0x1D);
    ext.GetVar("tf").Push("alpha", 50).Op(0x4F);
    Run(ext, 8);
    tf = Object("tf");
    ASSERT_NE(tf, nullptr);
    // The expected 127 is 50 / 100 * 255 truncated.
    EXPECT_EQ(tf->TextFormat.GetAlpha(), 127);
}

TEST_F(TextFormatClassTest, FormatsWriteTheirPropertiesBack)
{
    Script s;
    s.Push("tf").New("TextFormat").Op(0x1D);
    Run(s);
    GASTextFormatObject* tf = Object("tf");
    ASSERT_NE(tf, nullptr);
    GASEnvironment* env = Root->GetLevel0Movie()->GetASEnvironment();
    // The formats are built natively and pushed into the object, the reverse of the property
    // table: the script properties must then read back from these formats.
    GMvTextFormat text;
    text.SetBold(true);
    text.SetFontSizeInTwips(310);
    // 0x80123456 reads back as color 1193046, which is 0x123456, so the alpha byte is not part of
    // color; 310 twips reads back as size 15.5.
    text.SetColor32(0x80123456);
    // An empty url is expected to read back null, like the properties never set (italic, font,
    // leftMargin).
    text.SetUrl("");
    GMvTextParagraphFormat para;
    para.SetAlignment(PF::Align_Justify);
    para.SetIndent(-4);
    const UInt32 stops[] = {5, 15};
    para.SetTabStops(stops, 2);
    tf->SetTextFormat(env, text);
    tf->SetParagraphFormat(env, para);
    const struct { const char* Name; const char* Value; } expected[] = {
        {"bold", "true"}, {"italic", "null"}, {"size", "15.5"}, {"color", "1193046"}, {"url", "null"},
        {"font", "null"}, {"align", "justify"}, {"indent", "-4"}, {"leftMargin", "null"}, {"tabStops", "5,15"}};
    for (const auto& e : expected) {
        GASValue v;
        ASSERT_TRUE(tf->GetMember(env, env->CreateString(e.Name), &v)) << e.Name;
        EXPECT_STREQ(v.ToString(env).ToCStr(), e.Value) << e.Name;
    }
    // Writing the properties back leaves the stored formats equal to the ones passed in.
    EXPECT_TRUE(tf->TextFormat == text);
    EXPECT_TRUE(tf->ParagraphFormat == para);
}

TEST_F(TextFormatClassTest, TextExtentMeasuresWithTheObjectsFormat)
{
    Script s;
    // NoSuchFont matches no device font, so the measures below use the fallback metrics at size
    // 20.
    s.Push("tf").New("TextFormat", "NoSuchFont", 20).Op(0x1D);
    // getTextExtent is called with the one argument "abc", and its result is stored in m.
    s.Push("m").Push("abc", 1).GetVar("tf").Push("getTextExtent").Op(0x52).Op(0x1D);
    // Each of the first two traces pairs a textField measure with its plain counterpart; the
    // expected 4 and 4 come from these pairs.
    s.GetVar("m").GetMember("textFieldWidth").GetVar("m").GetMember("width").Op(0x0B).Trace();
    s.GetVar("m").GetMember("textFieldHeight").GetVar("m").GetMember("height").Op(0x0B).Trace();
    // The expected ascent 18 is 18.75 truncated.
    s.GetVar("m").GetMember("ascent").Trace();
    s.GetVar("m").GetMember("descent").Trace();
    // Called with an argument count of 0, the method gets no text and traces undefined.
    s.Push(0).GetVar("tf").Push("getTextExtent").Op(0x52).Trace();
    // A method borrowed by another object does nothing.
    s.Push("o").Push(0, "Object").Op(0x40).Op(0x1D);
    // o.f holds tf's getTextExtent, so the call on the next line is made through o rather than
    // through a TextFormat.
    s.GetVar("o").Push("f").GetVar("tf").GetMember("getTextExtent").Op(0x4F);
    s.Push("x", 1).GetVar("o").Push("f").Op(0x52).Trace();
    // Without a device font the ascent is 960 of 1024 units: 20 px * 960 / 1024.
    EXPECT_EQ(Run(s), "4|4|18|1|undefined|undefined") << Log->All();
}
